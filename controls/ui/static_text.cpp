/*
 * Breaks lines of text into rows that fit a panel and paints them. rows() takes pieces from each
 * line with NextWrappedPiece until nothing is left and gives each a place; paintEvent draws them
 * from that same list. Nothing is cached, so a new width or font takes effect at the next paint.
 */
#include "controls/ui/static_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace tvx {

std::optional<QString> NextWrappedPiece(QString& rest, int width,
                                        const std::function<int(const QString&)>& measure) {
    if (rest.isEmpty())
        return std::nullopt;
    // At 10 pixels a character and width 80, "one two six" is cut to "one two ", which at 80 is
    // still too wide, then to "one "; "two six" remains. A piece has at least one character, so
    // repeated calls come to an end.
    QString piece = rest;
    if (measure(piece) >= width) {
        for (qsizetype i = rest.size() - 1; i >= 0; --i)
            if (rest.at(i) == QLatin1Char(' ') && measure(piece) >= width)
                piece = rest.left(i + 1);
    }
    rest.remove(0, piece.size());
    return piece;
}

TMyStaticText::TMyStaticText(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void TMyStaticText::setCaption(const QString& caption) {
    m_caption = caption;
    update();
}

QStringList TMyStaticText::LCaption() {
    update();
    return m_lines;
}

void TMyStaticText::setLCaption(const QStringList& lines) {
    m_lines = lines;
    update();
}

void TMyStaticText::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

// The absolute font height in pixels.
int TMyStaticText::rowHeight() const {
    const QFont& f = font();
    if (f.pixelSize() > 0)
        return f.pixelSize();
    // pixelSize() is -1 for a font set in points. 12 points at 96 dpi give 12 * 96 / 72 = 16
    // pixels; the minimum of 1 keeps rows apart.
    return std::max(1, static_cast<int>(std::lround(f.pointSizeF() * logicalDpiY() / 72.0)));
}

QList<TMyStaticText::Row> TMyStaticText::rows() const {
    QList<Row> out;
    if (m_alignment & Qt::AlignHCenter && !m_caption.isEmpty())
        return out; // centred lines only without a caption
    const QFontMetrics metrics = fontMetrics();
    const auto measure = [&metrics](const QString& s) { return metrics.horizontalAdvance(s); };
    // Counts rows across all lines: at a height of 16 the third row starts at y = 32, whichever
    // line it belongs to.
    int k = 0;
    for (const QString& line : m_lines) {
        QString rest = line;
        // A line narrower than the panel is one piece too.
        while (const std::optional<QString> piece = NextWrappedPiece(rest, width(), measure)) {
            const int w = measure(*piece);
            int x = 2;
            if (m_alignment & Qt::AlignRight)
                x = width() - w - 2;
            else if (m_alignment & Qt::AlignHCenter)
                x = (width() - w) / 2;
            out.push_back({*piece, QPoint(x, k * rowHeight())});
            ++k;
        }
        if (line.isEmpty())
            ++k; // an empty line still takes its row
    }
    return out;
}

void TMyStaticText::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event); // frame and background
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    if (!m_caption.isEmpty())
        painter.drawText(contentsRect(), Qt::AlignCenter, m_caption);
    // Rows hold their top edge, but drawText at a point expects the baseline.
    const int ascent = fontMetrics().ascent();
    for (const Row& row : rows())
        painter.drawText(row.at.x(), row.at.y() + ascent, row.text);
}

void TMyStaticText::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // A release after dragging off the panel is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick)
        OnClick(*this);
}

} // namespace tvx
