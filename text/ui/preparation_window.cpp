/*
 * Keeps a small always-on-top progress window up to date from inside work that does not return to
 * the event loop. PreparationWindow makes a fresh TRScroll_ for a showing, passes progress on to
 * it and destroys it on closing; progress that arrives while there is no window is dropped.
 * TRScroll_ reduces progress to a whole percentage and paints only when that changes. The count of
 * those changes outlives the window and is reset by the next showing.
 */
#include "text/ui/preparation_window.h"

#include "common/translation.h"
#include "common/ui/translate_form.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace tvx {

TRScroll_::TRScroll_(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("RScroll"));
    setFixedSize(442, 73);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1); // the black frame, drawn in paintEvent
    layout->setSpacing(0);
    Strip = new QLabel(this);
    Strip->setObjectName(QStringLiteral("Strip"));
    Strip->setAutoFillBackground(true);
    QPalette strip = Strip->palette();
    strip.setColor(QPalette::Window, QColor(0, 0, 128));
    strip.setColor(QPalette::WindowText, Qt::white);
    Strip->setPalette(strip);
    Strip->setFixedHeight(22);
    Strip->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(Strip);
    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    Gauge->setAlignment(Qt::AlignCenter);
    QFont large = Gauge->font();
    large.setPointSize(large.pointSize() + 6);
    large.setBold(true);
    Gauge->setFont(large);
    Gauge->setStyleSheet(
        QStringLiteral("QProgressBar { border: 0; background: white; color: black; }"
                       "QProgressBar::chunk { background: rgb(0, 160, 0); }"));
    layout->addWidget(Gauge, 1);
}

void TRScroll_::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so both are reduced
    // by 1; otherwise the right and bottom edges would fall outside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TRScroll_::showPreparation(const QString& caption, const QString& stripText) {
    setWindowTitle(caption);
    Strip->setText(stripText);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // No real percentage is -1, so the first report, even 0, differs from it, repaints and counts
    // as a move.
    m_percent = -1;
    show();
    // The window system shows the window only from the event loop, and the
    // work that follows processes no events: let it expose the window now
    // (no input, no sockets, so nothing else can start meanwhile), then paint.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers);
    repaint();
}

void TRScroll_::setProgress(qint64 position, qint64 maximum) {
    // The position is held within 0 and the maximum, and multiplied before the integer division to
    // keep the fraction: 1 of 3 gives 100 / 3 = 33. A position of 5 of 4 gives 100, and a maximum
    // of zero or less gives 0.
    const int value =
        maximum > 0 ? static_cast<int>(std::clamp<qint64>(position, 0, maximum) * 100 / maximum)
                    : 0;
    if (value == m_percent)
        return;
    m_percent = value;
    Gauge->setValue(value);
    // repaint() paints before it returns; update() would only queue a paint event for an event
    // loop that is not running.
    repaint();
}

PreparationWindow::PreparationWindow() = default;

PreparationWindow::~PreparationWindow() = default;

void PreparationWindow::showPreparation() {
    m_window = std::make_unique<TRScroll_>();
    TranslateForm(m_window.get());
    m_moves = 0;
    m_window->showPreparation(TranslateText(QStringLiteral("Подготовка документа к чтению")),
                              TranslateText(QStringLiteral("Подготовка текста")));
}

void PreparationWindow::setPreparationProgress(std::int64_t position, std::int64_t maximum) {
    if (!m_window)
        return;
    // setProgress does not say whether it moved the gauge, so the percentages are compared: 10 and
    // then 15 of 1000 are both 1 percent and make one move.
    const int before = m_window->percent();
    m_window->setProgress(position, maximum);
    if (m_window->percent() != before)
        ++m_moves;
}

void PreparationWindow::closePreparation() {
    m_window.reset();
}

} // namespace tvx
