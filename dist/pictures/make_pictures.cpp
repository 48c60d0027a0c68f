// Draws the distribution's pictures into the folder given as the argument:
// program/1.png and program/1h.png (the browser button, normal and hot),
// program/tavrinex.png (the application icon), help/title.png and
// help/toolbar.png (pictures of the help pages). With a second argument,
// the application icon for an icon theme below it: 48x48/apps/tavrinex.png,
// 128x128/apps/tavrinex.png and scalable/apps/tavrinex.svg. With
// --word-button, the Writer add-in's button pictures into the given folder.

#include "reader/ui/toolbar_pictures.h"
#include "setup/ui/title_picture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// An open book with the reader's fixation dots; `hot` is the brighter
// picture of a button under the pointer.
QImage drawBookIcon(int size, bool hot) {
    // The shapes below are fractions of the size, so one drawing serves each icon size: at 128 the
    // cover's left edge lies at 5.12. What the book leaves uncovered stays transparent.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(hot ? QColor(67, 160, 71) : QColor(46, 125, 50));
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.16, s * 0.92, s * 0.70), s * 0.08, s * 0.08);
    p.setBrush(hot ? QColor(255, 255, 250) : QColor(245, 243, 235));
    // The left page ends at 0.49 of the width and its mirror image starts at 0.51, so a strip of
    // the cover shows between them as the spine.
    QPainterPath left;
    left.moveTo(s * 0.10, s * 0.22);
    left.quadTo(s * 0.30, s * 0.16, s * 0.49, s * 0.24);
    left.lineTo(s * 0.49, s * 0.80);
    left.quadTo(s * 0.30, s * 0.72, s * 0.10, s * 0.78);
    left.closeSubpath();
    p.drawPath(left);
    // A point is scaled first and then shifted, so x becomes s - x: with s 100, the page's edges
    // 10 and 49 land on 90 and 51.
    QTransform mirror;
    mirror.translate(s, 0);
    mirror.scale(-1, 1);
    p.drawPath(mirror.map(left));
    p.setBrush(QColor(211, 47, 47));
    // At size 16 the fraction gives 0.88, which is raised to 1 so that the dots stay visible; at
    // 24 it gives 1.32.
    const qreal r = std::max(1.0, s * 0.055);
    // The centres lie at 0.18, 0.39, 0.60 and 0.81 of the width, two on each page.
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(s * (0.18 + i * 0.21), s * 0.48), r, r);
    return image;
}

// The same book as drawBookIcon (not hot), as SVG on a 128-unit square.
QString bookIconSvg() {
    // QString::number writes a decimal point whatever the locale, as SVG requires: 0.10 becomes
    // 12.80.
    const auto n = [](double v) { return QString::number(v * 128, 'f', 2); };
    // The first arg call fills %1 to %10, the second fills %11 and %12 with the corner that closes
    // the page.
    const QString page = QStringLiteral("M%1,%2 Q%3,%4 %5,%6 L%7,%8 Q%9,%10 %11,%12 Z")
                             .arg(n(0.10), n(0.22), n(0.30), n(0.16), n(0.49), n(0.24), n(0.49),
                                  n(0.80), n(0.30), n(0.72))
                             .arg(n(0.10), n(0.78));
    // Fractions and colours repeat those of drawBookIcon (#2e7d32 is 46, 125, 50), so a change
    // there must be made here too. Both pages use the path in %6, the second one mirrored.
    QString svg =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" "
                       "viewBox=\"0 0 128 128\">\n"
                       "  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" "
                       "fill=\"#2e7d32\"/>\n"
                       "  <path d=\"%6\" fill=\"#f5f3eb\"/>\n"
                       "  <path d=\"%6\" fill=\"#f5f3eb\" transform=\"translate(128,0) "
                       "scale(-1,1)\"/>\n")
            .arg(n(0.04), n(0.16), n(0.92), n(0.70), n(0.08), page);
    for (int i = 0; i < 4; ++i)
        svg += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"#d32f2f\"/>\n")
                   .arg(n(0.18 + i * 0.21), n(0.48), n(0.055));
    svg += QStringLiteral("</svg>\n");
    return svg;
}

// The path must contain a slash, as the callers' paths do: the part before the last one is the
// folder to create. A failure to create it shows up when the file is opened.
bool saveText(const QString& text, const QString& file) {
    QDir().mkpath(file.left(file.lastIndexOf(QLatin1Char('/'))));
    QFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        out.write(text.toUtf8()) == text.toUtf8().size())
        return true;
    std::fprintf(stderr, "make_pictures: cannot write %s\n", qPrintable(file));
    return false;
}

bool save(const QImage& image, const QString& file) {
    QDir().mkpath(file.left(file.lastIndexOf(QLatin1Char('/'))));
    if (image.save(file, "PNG"))
        return true;
    std::fprintf(stderr, "make_pictures: cannot write %s\n", qPrintable(file));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // Pixmaps, which the toolbar picture below is drawn from, need a running QGuiApplication.
    QGuiApplication app(argc, argv);
    // Tested before the general form, which also accepts three arguments and would take the option
    // for a folder name.
    if (argc == 3 && std::strcmp(argv[1], "--word-button") == 0) {
        // The Writer add-in's button in the two sizes of LibreOffice's toolbars.
        const QString folder = QString::fromLocal8Bit(argv[2]);
        const bool ok = save(drawBookIcon(16, false), folder + QStringLiteral("/button16.png"));
        return ok && save(drawBookIcon(26, false), folder + QStringLiteral("/button26.png")) ? 0
                                                                                             : 1;
    }
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_pictures DISTRIBUTION-FOLDER [ICON-FOLDER]\n"
                             "       make_pictures --word-button FOLDER\n");
        // Wrong usage returns 2, a picture that could not be written 1.
        return 2;
    }
    const QString dist = QString::fromLocal8Bit(argv[1]);
    bool ok = save(drawBookIcon(24, false), dist + QStringLiteral("/program/1.png"));
    // save stands before ok, so one failure does not keep the remaining pictures from being
    // written but still reaches the exit code.
    ok = save(drawBookIcon(24, true), dist + QStringLiteral("/program/1h.png")) && ok;
    ok = save(drawBookIcon(128, false), dist + QStringLiteral("/program/tavrinex.png")) && ok;
    ok = save(tvx::setup::drawTitlePicture(QSize(640, 300)),
              dist + QStringLiteral("/help/title.png")) &&
         ok;

    // The reader's toolbar buttons in their order.
    const int pictures[] = {tvx::reader::PictureOpen, tvx::reader::PictureSearch,
                            tvx::reader::PictureFont, tvx::reader::PictureSettings,
                            tvx::reader::PictureRead};
    const int n = static_cast<int>(std::size(pictures));
    const int size = tvx::reader::PictureSize;
    // Each button takes its size plus a gap of 8, with 8 more at the left edge. Were the size 24,
    // five buttons would need 5 * 32 + 8 = 168 pixels, the last ending at 160.
    QImage toolbar(n * (size + 8) + 8, size + 16, QImage::Format_ARGB32_Premultiplied);
    toolbar.fill(QColor(240, 240, 240));
    {
        // The block ends the painter before the image is saved.
        QPainter p(&toolbar);
        for (int i = 0; i < n; ++i)
            p.drawPixmap(8 + i * (size + 8), 8, tvx::reader::toolbarPicture(pictures[i], false));
    }
    ok = save(toolbar, dist + QStringLiteral("/help/toolbar.png")) && ok;

    if (argc == 3) {
        const QString icons = QString::fromLocal8Bit(argv[2]);
        for (const int iconSize : {48, 128})
            ok = save(drawBookIcon(iconSize, false),
                      icons + QStringLiteral("/%1x%1/apps/tavrinex.png").arg(iconSize)) &&
                 ok;
        ok = saveText(bookIconSvg(), icons + QStringLiteral("/scalable/apps/tavrinex.svg")) && ok;
    }
    return ok ? 0 : 1;
}
