/*
 * Draws a background picture and two rows of elements as one image, and turns a press on that
 * image into a value and a highlighted element per row. A press goes from TScreene to ClickAt,
 * which writes both rows; each write corrects the number, calls Changed and asks for a repaint,
 * and the next paint of TScreene composes m_bitmap afresh. Corrections use the selector's size at
 * the time of the write, so size it before placing the rows. Likewise call setMax before setValue,
 * which places the highlight by the maximum then in force.
 */
#include "controls/ui/value_speed.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace tvx {

// The lowest byte is red: 0x00336699 gives red 153, green 102, blue 51. The top byte is ignored.
QColor colorOfValue(std::uint32_t color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

// --- TSizesIndicatori --------------------------------------------------------

TSizesIndicatori::TSizesIndicatori(TValueSpeed* owner) : PersistentObject(owner), m_owner(owner) {}

int TSizesIndicatori::getInteger(int index) const {
    return index >= 0 && index < 7 ? m_integers[index] : 0;
}

void TSizesIndicatori::setInteger(int index, int value) {
    if (index < 0 || index >= 7)
        return;
    int& v = m_integers[index];
    v = value;
    const int width = m_owner ? m_owner->width() : 0;
    const int height = m_owner ? m_owner->height() : 0;
    // With a height of 40, a VPosition of 60 is stored as 40 and one of -5 as 0. A later resize
    // does not correct stored numbers again.
    switch (index) {
    case VPositionIndex:
    case ElementHeightIndex:
        v = std::clamp(v, 0, std::max(0, height));
        break;
    case HPositionIndex:
    case ElementWidthIndex:
        v = std::clamp(v, 0, std::max(0, width));
        break;
    default: // counts and steps
        v = std::max(v, 1);
        break;
    }
    // Runs even when the number stays the same, and after the correction, so a handler reads the
    // final value. A handler that writes a number to the row re-enters setInteger.
    Changed();
    if (m_owner)
        m_owner->repaintSelector();
}

std::uint32_t TSizesIndicatori::getColor(int index) const {
    return index >= 0 && index < 4 ? m_colors[index] : 0;
}

void TSizesIndicatori::setColor(int index, std::uint32_t color) {
    if (index < 0 || index >= 4)
        return;
    m_colors[index] = color;
    if (m_owner)
        m_owner->repaintSelector();
}

void TSizesIndicatori::AssignTo(QObject* target) {
    if (qobject_cast<SizeConstraints*>(target))
        Changed();
    else
        PersistentObject::AssignTo(target);
}

void TSizesIndicatori::Changed() {
    if (OnChanged)
        OnChanged(*this);
}

// --- TScreene ----------------------------------------------------------------

TScreene::TScreene(TValueSpeed* owner) : QLabel(owner), m_owner(owner) {
    setObjectName(QStringLiteral("Screene"));
    setAttribute(Qt::WA_OpaquePaintEvent); // not transparent: it covers the selector
}

void TScreene::paintEvent(QPaintEvent*) {
    // Composed on every paint: the selector itself is hidden under this image.
    m_owner->compose();
    QPainter painter(this);
    painter.drawImage(0, 0, m_owner->m_bitmap);
}

void TScreene::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The value already changes on the press; leaving the image before the release only withholds
    // OnClick.
    m_pressed = true;
    m_owner->ClickAt(static_cast<int>(event->position().x()));
}

void TScreene::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && m_owner->OnClick)
        m_owner->OnClick(*m_owner);
}

// --- TValueSpeed -------------------------------------------------------------

TValueSpeed::TValueSpeed(QWidget* parent)
    : QFrame(parent), m_rows{new TSizesIndicatori(this), new TSizesIndicatori(this)},
      m_screen(new TScreene(this)) {
    m_rows[0]->setObjectName(QStringLiteral("SizesIndicatori1"));
    m_rows[1]->setObjectName(QStringLiteral("SizesIndicatori2"));
    // The corrected starting values: counts and steps are at least 1.
    for (TSizesIndicatori* row : m_rows) {
        // These setters reach m_screen through repaintSelector, so they must run in the body,
        // after m_screen is built.
        row->setElementCount(0);
        row->setElementInterval(0);
        row->setActiveElement(0);
    }
}

TValueSpeed::~TValueSpeed() = default;

void TValueSpeed::setPicture(const QPixmap& picture) {
    m_picture = picture;
    repaintSelector();
}

void TValueSpeed::repaintSelector() {
    // The image covers the selector: it is the one to paint again.
    m_screen->update();
    update();
}

QSize TValueSpeed::sizeHint() const {
    return m_picture.isNull() ? QFrame::sizeHint() : m_picture.size();
}

// The value is stored unbounded. A later setMax or resize leaves the highlight where this call put
// it.
void TValueSpeed::setValue(int value) {
    m_value = value;
    const int x = XFromValue(value);
    m_rows[0]->setActiveElement(ElementAtX(1, x));
    m_rows[1]->setActiveElement(ElementAtX(2, x));
}

int TValueSpeed::ValueFromX(int x) const {
    if (width() <= 0)
        return 0;
    // Multiplied in 64 bits before dividing, to keep both range and precision. With width 300 and
    // maximum 100, x 100 gives 33, and XFromValue(33) gives 99: the round trip can lose a pixel.
    return static_cast<int>(static_cast<long long>(x) * m_max / width());
}

int TValueSpeed::XFromValue(int value) const {
    if (m_max <= 0)
        return 0;
    return static_cast<int>(static_cast<long long>(value) * width() / m_max);
}

int TValueSpeed::ElementAtX(int row, int x) const {
    const TSizesIndicatori* r = m_rows[row == 2 ? 1 : 0];
    int i = 0;
    // With HPosition 10, interval 20 and at least two elements, x 35 passes the edges 10 and 30
    // and gives 2, while x 30 gives 1, because an edge equal to x does not count.
    while (i < r->ElementCount() && static_cast<long long>(r->HPosition()) +
                                            static_cast<long long>(r->ElementInterval()) * i <
                                        x)
        ++i;
    return i;
}

void TValueSpeed::ClickAt(int x) {
    // Both elements are found before either row is written, since a write calls OnChanged, whose
    // handler may move a row.
    const int first = ElementAtX(1, x);
    const int second = ElementAtX(2, x);
    m_rows[0]->setActiveElement(first);
    m_rows[1]->setActiveElement(second);
    m_value = ValueFromX(x);
    if (OnClickValueSpeed)
        OnClickValueSpeed(*this, m_value, first, second);
}

QImage TValueSpeed::composed() const {
    // At least one pixel each way, because a QPainter cannot paint on an empty image.
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    // TScreene is marked opaque, so each pixel must be filled even where the picture does not
    // reach.
    image.fill(palette().color(QPalette::Window));
    QPainter painter(&image);
    painter.drawPixmap(0, 0, m_picture);
    // Row 2 first, row 1 over it. A rectangle covers the pixels from its
    // left and top edge up to, not including, its right and bottom edge: the
    // border in the pen colour, the inside in the brush colour.
    for (const TSizesIndicatori* row : {m_rows[1], m_rows[0]}) {
        const int step = std::max(row->ElementInterval(), 1);
        for (int i = 0; i < row->ElementCount(); ++i) {
            const long long left = row->HPosition() + static_cast<long long>(step) * i;
            // ActiveElement counts from 1, the loop from 0.
            const bool active = i + 1 == row->ActiveElement();
            // Capping left at the width keeps the cast to int in range; a box placed there falls
            // outside the image.
            const QRect box(static_cast<int>(std::min<long long>(left, width())), row->VPosition(),
                            row->ElementWidth(), row->ElementHeight());
            if (!box.isEmpty()) {
                painter.fillRect(
                    box, colorOfValue(active ? row->AElementPColor() : row->ElementPColor()));
                painter.fillRect(
                    box.adjusted(1, 1, -1, -1),
                    colorOfValue(active ? row->AElementBColor() : row->ElementBColor()));
            }
            // The count has no upper limit, but the step is at least 1, so this bounds the loop by
            // the width.
            if (left >= width())
                break; // the element just drawn starts at or beyond the width
        }
    }
    return image;
}

void TValueSpeed::compose() {
    m_bitmap = composed();
}

void TValueSpeed::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    m_screen->setGeometry(0, 0, width(), height());
    repaintSelector();
}

} // namespace tvx
