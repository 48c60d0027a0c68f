/*
 * Paints the toolbar pictures as vector shapes on a transparent square. toolbarImage() chooses an
 * ink and a fill colour by the hot flag and passes them, with a fresh painter, to the drawing for
 * the index. The coordinates are plain numbers for a 54-pixel side with its centre at 27, so a
 * change of PictureSize would not scale them.
 */
#include "reader/ui/toolbar_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tvx::reader {

namespace {

// The order matters: the front flap covers the lower part of the darker back. Both shapes take the
// pen the painter came with, as ink is set only for the arrow.
void drawOpen(QPainter& p, const QColor& ink, const QColor& fill) {
    QPainterPath back;
    back.moveTo(6, 14);
    back.lineTo(20, 14);
    back.lineTo(24, 19);
    back.lineTo(46, 19);
    back.lineTo(46, 44);
    back.lineTo(6, 44);
    back.closeSubpath();
    p.setBrush(fill.darker(115));
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(6, 44);
    front.lineTo(13, 25);
    front.lineTo(51, 25);
    front.lineTo(46, 44);
    front.closeSubpath();
    p.setBrush(fill);
    p.drawPath(front);
    p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
    // The shaft ends at y = 17, just above the folder's edge at y = 19.
    p.drawLine(36, 5, 36, 17);
    p.drawLine(31, 11, 36, 5);
    p.drawLine(41, 11, 36, 5);
}

void drawSearch(QPainter& p, const QColor& ink, const QColor& fill) {
    p.setBrush(fill.lighter(130));
    p.setPen(QPen(ink, 4));
    p.drawEllipse(QPointF(23, 23), 13, 13);
    p.setPen(QPen(ink, 7, Qt::SolidLine, Qt::RoundCap));
    // The handle starts about 14 from the ring's centre (10 across, 10 down), within the ring's
    // stroke of 11 to 15, so the two join without a gap.
    p.drawLine(QPointF(33, 33), QPointF(47, 47));
}

void drawFont(QPainter& p, const QColor& ink, const QColor& fill) {
    // A letter A in strokes (no font needed) over a bar in the fill colour.
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(8, 42, 38, 6), 2, 2);
    p.setPen(QPen(ink, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the open path would be filled as if closed, and the letter would become a solid
    // triangle.
    p.setBrush(Qt::NoBrush);
    QPainterPath letter;
    letter.moveTo(12, 37);
    letter.lineTo(27, 6);
    letter.lineTo(42, 37);
    p.drawPath(letter);
    p.drawLine(QPointF(18, 26), QPointF(36, 26));
}

void drawSettings(QPainter& p, const QColor& ink, const QColor& fill) {
    const QPointF c(27, 27);
    QPainterPath gear;
    const int teeth = 8;
    // Sixteen points, 22.5 degrees apart, alternate between radius 21 (tooth tip) and 15 (gap):
    // point 0 is at (48, 27), point 1 near (40.9, 32.7).
    for (int i = 0; i < teeth * 2; ++i) {
        const double a = i * M_PI / teeth;
        const double r = (i % 2 == 0) ? 21 : 15;
        const QPointF pt(c.x() + r * qCos(a), c.y() + r * qSin(a));
        if (i == 0)
            gear.moveTo(pt);
        else
            gear.lineTo(pt);
    }
    gear.closeSubpath();
    // Under the odd-even rule the circle becomes a hole, since its points lie inside both
    // outlines.
    gear.addEllipse(c, 7, 7);
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(ink, 2));
    p.setBrush(fill);
    p.drawPath(gear);
}

void drawPause(QPainter& p, const QColor& ink, const QColor& fill) {
    p.setPen(QPen(ink, 2));
    p.setBrush(fill);
    // The bars span x = 13 to 23 and 31 to 41, which leaves 13 free on either side.
    p.drawRoundedRect(QRectF(13, 10, 10, 34), 2, 2);
    p.drawRoundedRect(QRectF(31, 10, 10, 34), 2, 2);
}

void drawRead(QPainter& p, const QColor& ink, const QColor& fill) {
    QPainterPath tri;
    tri.moveTo(15, 9);
    tri.lineTo(45, 27);
    tri.lineTo(15, 45);
    tri.closeSubpath();
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(tri);
}

} // namespace

QImage toolbarImage(int index, bool hot) {
    QImage picture(PictureSize, PictureSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is drawn.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // Normal pictures are quiet blue-grey; hot ones light up in warm colours.
    const QColor ink = hot ? QColor(0x8a, 0x3b, 0x00) : QColor(0x2c, 0x3e, 0x60);
    const QColor fill = hot ? QColor(0xff, 0xb3, 0x40) : QColor(0x9d, 0xb4, 0xd8);
    switch (index) {
    case PictureOpen:
        drawOpen(p, ink, fill);
        break;
    case PictureSearch:
        drawSearch(p, ink, fill);
        break;
    case PictureFont:
        drawFont(p, ink, fill);
        break;
    case PictureSettings:
        drawSettings(p, ink, fill);
        break;
    case PicturePause:
        drawPause(p, ink, fill);
        break;
    case PictureRead:
        drawRead(p, ink, fill);
        break;
    // An index without a drawing still gives a full-size image, wholly transparent.
    default:
        break;
    }
    return picture;
}

QPixmap toolbarPicture(int index, bool hot) {
    return QPixmap::fromImage(toolbarImage(index, hot));
}

} // namespace tvx::reader
