// The toolbar's icons show, pixel for pixel, what the pictures' drawing
// gives: the normal picture that comes with the program, and the hot one.

#include "reader/ui/toolbar_icons.h"
#include "reader/ui/toolbar_pictures.h"

#include <QApplication>
#include <QTest>

using namespace tvx::reader;

namespace {

int inkedPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) != 0;
    return n;
}

} // namespace

class ToolbarIconsTest : public QObject {
    Q_OBJECT
private slots:
    void iconsShowWhatTheDrawingsDraw_data() {
        QTest::addColumn<int>("index");
        for (const int index : DrawnPictures)
            QTest::newRow(qPrintable(QString::number(index))) << index;
    }
    void iconsShowWhatTheDrawingsDraw() {
        QFETCH(int, index);
        const QSize size(PictureSize, PictureSize);
        const QImage normal = toolbarImage(index, false);
        QVERIFY(!normal.isNull());
        // Not blank: a picture lost in the making compares equal to a lost drawing.
        QVERIFY(inkedPixels(normal) > 100);
        QCOMPARE(builtInPicture(index), normal);
        const QIcon icon = toolbarIcon(index);
        const auto shown = [&](QIcon::Mode mode) {
            return icon.pixmap(size, mode)
                .toImage()
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        QCOMPARE(shown(QIcon::Normal), normal);
        QCOMPARE(shown(QIcon::Active), toolbarImage(index, true));
        QVERIFY(shown(QIcon::Active) != normal);
    }

    void anIndexWithoutADrawingIsBlank() {
        QVERIFY(builtInPicture(3).isNull());
        QImage blank(PictureSize, PictureSize, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        QCOMPARE(toolbarIcon(3)
                     .pixmap(QSize(PictureSize, PictureSize))
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 blank);
    }
};

QTEST_MAIN(ToolbarIconsTest)
#include "toolbar_icons_test.moc"
