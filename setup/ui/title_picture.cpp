/*
 * Paints the picture at the requested size and returns it as an image. drawTitlePicture takes the
 * height of the book as its basic measure and derives most positions and the font sizes from it;
 * drawPage draws one half of the book and is called twice, mirrored by its flag. Painting goes
 * from back to front: glow, shadow, cover, pages, the red reading path, then the two lines of
 * text, so a step moved earlier could be covered by a later one.
 */
#include "setup/ui/title_picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace tvx::setup {
namespace {

// One page of the book: a curved sheet with lines of "text" on it.
void drawPage(QPainter& p, const QRectF& page, bool left) {
    QPainterPath sheet;
    const qreal bend = page.height() * 0.06;
    // The outer edge sits lower than the spine by bend, at the left for the left page and at the
    // right for the other, so the two sheets meet at equal height in the middle.
    if (left) {
        sheet.moveTo(page.topLeft() + QPointF(0, bend));
        sheet.quadTo(QPointF(page.center().x(), page.top() - bend), page.topRight());
        sheet.lineTo(page.bottomRight());
        sheet.quadTo(QPointF(page.center().x(), page.bottom() - 2 * bend),
                     page.bottomLeft() + QPointF(0, bend));
    } else {
        sheet.moveTo(page.topLeft());
        sheet.quadTo(QPointF(page.center().x(), page.top() - bend),
                     page.topRight() + QPointF(0, bend));
        sheet.lineTo(page.bottomRight() + QPointF(0, bend));
        sheet.quadTo(QPointF(page.center().x(), page.bottom() - 2 * bend), page.bottomLeft());
    }
    sheet.closeSubpath();
    QLinearGradient paper(page.topLeft(), page.topRight());
    paper.setColorAt(left ? 0.0 : 1.0, QColor(250, 248, 240));
    paper.setColorAt(left ? 1.0 : 0.0, QColor(222, 218, 204));
    p.setPen(QPen(QColor(120, 110, 90), 1.5));
    p.setBrush(paper);
    p.drawPath(sheet);

    // Lines of words: grey bars of varied length.
    const int lines = 9;
    const qreal margin = page.width() * 0.1;
    const qreal step = page.height() * 0.8 / lines;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 150, 160));
    // Fixed seeds, one per page, make the bars differ between the pages yet come out the same on
    // each call.
    unsigned seed = left ? 7u : 13u;
    for (int i = 0; i < lines; ++i) {
        const qreal y = page.top() + page.height() * 0.13 + i * step;
        qreal x = page.left() + margin;
        const qreal end = page.right() - margin;
        while (x < end) {
            seed = seed * 1103515245u + 12345u;
            // The remainder runs from 0 to 99, so a bar is between 0.06 and about 0.2 of the page
            // width; the min below cuts the last one off at the margin.
            const qreal w = page.width() * (0.06 + (seed >> 16) % 100 / 700.0);
            p.drawRoundedRect(QRectF(x, y, std::min(w, end - x), step * 0.28), 2, 2);
            x += w + page.width() * 0.035;
        }
    }
}

} // namespace

QImage drawTitlePicture(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is filled before painting.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const qreal w = size.width();
    const qreal h = size.height();
    QRadialGradient glow(QPointF(w / 2, h * 0.45), std::max(w, h) * 0.6);
    glow.setColorAt(0, QColor(232, 245, 233));
    glow.setColorAt(1, Qt::white);
    p.fillRect(image.rect(), glow);

    // The book, the name and the line below it take 1.75 book heights, centred.
    const qreal bookH = std::min(w * 0.3, h * 0.85 / 1.75);
    // For 800 by 600 the height is min(240, 291.4) = 240, the width 480, and the book starts at x
    // 160 and y 90.
    const qreal bookW = bookH * 2;
    const QRectF book(w / 2 - bookW / 2, (h - bookH * 1.75) / 2, bookW, bookH);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(book.translated(6, 8), 8, 8);
    p.setBrush(QColor(46, 125, 50));
    p.drawRoundedRect(book.adjusted(-10, -6, 10, 10), 8, 8);
    drawPage(p, QRectF(book.left(), book.top(), bookW / 2, bookH), true);
    drawPage(p, QRectF(book.center().x(), book.top(), bookW / 2, bookH), false);

    // The reading eye's path: fixations along one line, joined by saccades.
    const qreal lineY = book.top() + bookH * 0.13 + 4 * (bookH * 0.8 / 9) + bookH * 0.015;
    QPainterPath saccades;
    const int fixations = 6;
    for (int i = 0; i < fixations; ++i) {
        // i = 0 gives 0.08 and i = 5 gives 0.92 of the book's width, in steps of 0.168.
        const qreal x = book.left() + bookW * (0.08 + 0.84 * i / (fixations - 1));
        const QPointF at(x, lineY);
        if (i == 0)
            saccades.moveTo(at);
        else
            saccades.quadTo(QPointF(x - bookW * 0.08, lineY - bookH * 0.12), at);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(211, 47, 47), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(saccades);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(211, 47, 47));
    for (int i = 0; i < fixations; ++i) {
        const qreal x = book.left() + bookW * (0.08 + 0.84 * i / (fixations - 1));
        p.drawEllipse(QPointF(x, lineY), bookH * 0.03, bookH * 0.03);
    }

    // The name and what it is.
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setBold(true);
    title.setPixelSize(static_cast<int>(std::max(18.0, bookH * 0.32)));
    p.setFont(title);
    p.setPen(QColor(27, 94, 32));
    const QRectF nameBox(0, book.bottom() + bookH * 0.12, w, title.pixelSize() * 1.4);
    p.drawText(nameBox, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Tavrinex"));

    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(static_cast<int>(std::max(11.0, bookH * 0.09)));
    p.setFont(line);
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRectF(0, nameBox.bottom(), w, line.pixelSize() * 2.0),
               Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("скорочтение: текст порциями в заданном темпе"));
    return image;
}

} // namespace tvx::setup
