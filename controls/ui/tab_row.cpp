/*
 * Lays out, paints and scrolls a single row of tabs, of which one can be selected. The row starts
 * at tab m_first, and placedTabs() derives every rectangle from it, so painting, hit tests and
 * tooltips agree. Mouse, wheel and keys all end in setCurrentIndex, which scrolls the tab into
 * view and emits currentChanged only on a real change. Whatever alters captions, font, size or
 * m_first must go through relayout(), which corrects m_first and then updates the arrows.
 */
#include "controls/ui/tab_row.h"

#include "common/translation.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

namespace tvx {
namespace {

constexpr int HorizontalPadding = 6; // each side of a caption
constexpr int VerticalPadding = 3;
constexpr int MinTabWidth = 24;
constexpr int MaxTabWidth = 220;
constexpr int SelectedDrop = 2; // the selected tab reaches this much lower
constexpr int WheelNotch = 120; // angle units of one wheel step
const QColor BorderColor(0xA0, 0xA0, 0xA0);

} // namespace

TabRow::TabRow(QWidget* parent)
    : QWidget(parent), m_selectedColor(palette().color(QPalette::Highlight)),
      m_left(new QToolButton(this)), m_right(new QToolButton(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (auto [button, arrow, step, name] :
         {std::tuple{m_left, Qt::LeftArrow, -1, "Прокрутить закладки влево"},
          std::tuple{m_right, Qt::RightArrow, 1, "Прокрутить закладки вправо"}}) {
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(TranslateText(QString::fromUtf8(name)));
        button->hide();
        // Scrolls the row only; the selection stays. Auto-repeat makes a held arrow go on
        // scrolling.
        connect(button, &QToolButton::clicked, this, [this, step = step] { scrollBy(step); });
    }
}

void TabRow::setTabs(QStringList captions) {
    m_captions = std::move(captions);
    // -1 marks a caption not measured yet; captionWidth() fills it in on first use. The list must
    // stay as long as m_captions.
    m_captionWidths.assign(m_captions.size(), -1);
    // No tab is selected and no signal is sent: the owner chooses the first one.
    m_current = -1;
    m_first = 0;
    setAccessibleDescription(QString());
    relayout();
}

void TabRow::addTab(const QString& caption) {
    m_captions.append(caption);
    m_captionWidths.push_back(-1);
    relayout();
}

QString TabRow::tabText(int index) const {
    return index >= 0 && index < count() ? m_captions[index] : QString();
}

void TabRow::setCurrentIndex(int index) {
    if (index < 0 || index >= count())
        return;
    // Done before the test for a change, so choosing the current tab again still brings it back
    // into view.
    ensureVisible(index);
    if (index == m_current)
        return;
    m_current = index;
    setAccessibleDescription(m_captions[index]);
    update();
    // Last, so that slots find the new selection and layout in place.
    emit currentChanged(index);
}

QRect TabRow::tabRect(int index) const {
    for (const Placed& p : placedTabs())
        if (p.index == index)
            return p.rect;
    // Empty for a tab scrolled out of view as well as for a bad index.
    return {};
}

int TabRow::tabAt(QPoint point) const {
    // The last placed tab may reach beneath the arrow buttons, so its rectangle alone is not
    // enough.
    if (point.x() >= tabArea(m_arrows))
        return -1; // under the arrows
    for (const Placed& p : placedTabs())
        if (p.rect.contains(point))
            return p.index;
    return -1;
}

void TabRow::setSelectedColor(const QColor& color) {
    m_selectedColor = color;
    update();
}

QSize TabRow::sizeHint() const {
    return {minimumSizeHint().width() + 3 * MaxTabWidth, minimumSizeHint().height()};
}

QSize TabRow::minimumSizeHint() const {
    const int buttons = 2 * m_left->sizeHint().width();
    // At a font height of 16 the row is 16 + 2 * 3 + 2 = 24 pixels high.
    return {buttons + MinTabWidth, fontMetrics().height() + 2 * VerticalPadding + SelectedDrop};
}

int TabRow::captionWidth(int index) const {
    int& width = m_captionWidths[static_cast<std::size_t>(index)];
    if (width < 0)
        width = fontMetrics().horizontalAdvance(m_captions[index]);
    return width;
}

int TabRow::maxTabWidth() const {
    // Room for at least two tabs beside the arrows.
    return std::clamp(tabArea(true) / 2, MinTabWidth, MaxTabWidth);
}

int TabRow::tabWidth(int index) const {
    return std::clamp(captionWidth(index) + 2 * HorizontalPadding, MinTabWidth, maxTabWidth());
}

int TabRow::tabArea(bool arrows) const {
    return arrows ? std::max(0, width() - 2 * m_left->sizeHint().width()) : width();
}

std::vector<TabRow::Placed> TabRow::placedTabs() const {
    std::vector<Placed> placed;
    const int area = tabArea(m_arrows);
    int x = 0;
    // Starts a tab wherever any room is left, so the last one may be cut off at the right.
    for (int i = m_first; i < count() && x < area; ++i) {
        const int w = tabWidth(i);
        placed.push_back({i, QRect(x, 0, w, height())});
        x += w;
    }
    return placed;
}

bool TabRow::overflows() const {
    // Tabs scrolled out at the left can need the arrows even if the rest would fit.
    if (m_first > 0)
        return true;
    int x = 0;
    for (int i = 0; i < count() && x <= width(); ++i)
        x += tabWidth(i);
    // Compared with the full width, as no arrows are needed when the tabs fill it exactly.
    return x > width();
}

void TabRow::scrollBy(int tabs) {
    if (count() == 0)
        return;
    // May go as far as the last tab; relayout() then pulls the row back so that no room is wasted
    // at the right.
    m_first = std::clamp(m_first + tabs, 0, count() - 1);
    relayout();
}

void TabRow::ensureVisible(int index) {
    if (index < m_first) {
        m_first = index;
    } else if (overflows()) {
        const int area = tabArea(true);
        int x = 0;
        for (int i = m_first; i < index && x <= area; ++i)
            x += tabWidth(i);
        // With an area of 300 and tabs of 100, going from first tab 0 to tab 4 gives x = 400,
        // which is too far. Walking back from tab 4 takes in 3 and 2 until 300 is used, so tab 2
        // becomes the first. A tab wider than the area simply becomes the first itself.
        if (x + tabWidth(index) > area) {
            // The tab becomes the last one in view.
            int first = index;
            int used = tabWidth(index);
            while (first > 0 && used + tabWidth(first - 1) <= area)
                used += tabWidth(--first);
            m_first = first;
        }
    }
    relayout();
}

void TabRow::relayout() {
    // The order matters: m_first is settled first because overflows() reads it, and m_arrows next
    // because placedTabs() depends on it. The inner max keeps the bounds valid when there are no
    // tabs.
    m_first = std::clamp(m_first, 0, std::max(0, count() - 1));
    if (m_first > 0) {
        // Tabs scrolled out at the left come back while the rest leaves room.
        const int area = tabArea(true);
        int used = 0;
        for (int i = m_first; i < count() && used <= area; ++i)
            used += tabWidth(i);
        // With an area of 300 and five tabs of 100, a first tab of 4 moves back to 2, where 300 is
        // used up.
        while (m_first > 0 && used + tabWidth(m_first - 1) <= area)
            used += tabWidth(--m_first);
    }
    m_arrows = overflows();
    const int buttonWidth = m_left->sizeHint().width();
    m_left->setGeometry(width() - 2 * buttonWidth, 0, buttonWidth, height());
    m_right->setGeometry(width() - buttonWidth, 0, buttonWidth, height());
    m_left->setVisible(m_arrows);
    m_right->setVisible(m_arrows);
    if (m_arrows) {
        const std::vector<Placed> placed = placedTabs();
        m_left->setEnabled(m_first > 0);
        // Enabled while the last tab is hidden or cut. QRect::right() is the last pixel inside, so
        // a tab at 200 with width 100 ends at 299 and fits an area of 300.
        m_right->setEnabled(!placed.empty() && (placed.back().index < count() - 1 ||
                                                placed.back().rect.right() >= tabArea(true)));
    }
    update();
}

bool TabRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // A caption cut off in its tab is shown whole; other hints are the owner's.
        const auto* help = static_cast<QHelpEvent*>(event);
        const int i = tabAt(help->pos());
        if (i >= 0 && captionWidth(i) > tabWidth(i) - 2 * HorizontalPadding) {
            QToolTip::showText(help->globalPos(), m_captions[i], this, tabRect(i));
            return true;
        }
    }
    return QWidget::event(event);
}

void TabRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Measured in the old font or style, so all widths are taken again before relayout() uses
        // them. The size hints depend on the font height too, hence updateGeometry().
        std::fill(m_captionWidths.begin(), m_captionWidths.end(), -1);
        updateGeometry();
        relayout();
    }
}

void TabRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // Keeps a tab that is cut off from being painted beneath the arrows.
    painter.setClipRect(0, 0, tabArea(m_arrows), height());
    const QFontMetrics metrics = fontMetrics();
    const std::vector<Placed> placed = placedTabs();
    for (const Placed& p : placed) {
        const bool selected = p.index == m_current;
        // The others end 2 pixels higher, which makes the selected tab stand out below.
        const QRect box = selected ? p.rect : p.rect.adjusted(0, 0, 0, -SelectedDrop);
        painter.fillRect(box, selected ? m_selectedColor : palette().color(QPalette::Window));
        painter.setPen(BorderColor);
        // Neighbours share the line between them; there is none along the top.
        if (p.index == m_first)
            painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.drawLine(box.topRight(), box.bottomRight());
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        const QRect text = box.adjusted(HorizontalPadding, 0, -HorizontalPadding, 0);
        painter.setPen(palette().color(QPalette::WindowText));
        // Measured whole, a caption that fits is drawn whole: elidedText
        // measures without rounding and would cut one a fraction too wide.
        const QString& caption = m_captions[p.index];
        painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
                         captionWidth(p.index) <= text.width()
                             ? caption
                             : metrics.elidedText(caption, Qt::ElideRight, text.width()));
        if (selected && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = box.adjusted(2, 1, -2, -2);
            focus.backgroundColor = m_selectedColor;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

void TabRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
    // A narrower row can push the selected tab out of view. relayout() alone does not look at the
    // selection.
    if (m_current >= 0)
        ensureVisible(m_current);
}

void TabRow::mousePressEvent(QMouseEvent* event) {
    const int i = event->button() == Qt::LeftButton ? tabAt(event->position().toPoint()) : -1;
    if (i < 0) {
        // A press beside the tabs or with another button goes on to the parent.
        event->ignore();
        return;
    }
    setCurrentIndex(i);
}

void TabRow::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    // Fine wheels send less than a notch at a time, so the remainder is kept: three turns of 50
    // make 150, which is one step with 30 left over. The axis that moved further counts.
    m_wheelRest += std::abs(angle.y()) >= std::abs(angle.x()) ? angle.y() : angle.x();
    const int steps = m_wheelRest / WheelNotch;
    m_wheelRest -= steps * WheelNotch;
    if (steps != 0 && count() > 0)
        setCurrentIndex(std::clamp(std::max(m_current, 0) - steps, 0, count() - 1));
    event->accept();
}

void TabRow::keyPressEvent(QKeyEvent* event) {
    // Arrow keys on the keypad carry this modifier and should work like the others.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    int target = -1;
    if (count() > 0 && mods == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Left:
            // With nothing selected m_current is -1, and both Left and Right choose tab 0.
            target = std::max(m_current - 1, 0);
            break;
        case Qt::Key_Right:
            target = std::min(m_current + 1, count() - 1);
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = count() - 1;
            break;
        default:
            break;
        }
    }
    // Other keys, keys with modifiers and an empty row end here.
    if (target < 0) {
        QWidget::keyPressEvent(event); // left to the window
        return;
    }
    setCurrentIndex(target);
}

} // namespace tvx
