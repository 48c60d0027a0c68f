// The two drawing surfaces: fixed metrics and the call log of the recording
// surface, and real drawing with fonts through the QPainter surface.

#include "platform/codepage.h"
#include "platform/font.h"
#include "platform/painter_surface.h"
#include "platform/recording_surface.h"
#include "presentation/engine.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tvx {
namespace {

using Kind = RecordingSurface::Call::Kind;

// The bytes are written as hex escapes, so the encoding of the source file cannot change them.
const std::string Abv = "\xE0\xE1\xE2";        // "абв" in code page 1251
// The letters stand in reading order, with shin (F9) first. Putting them right to left is left to
// the drawing side.
const std::string Shalom = "\xF9\xEC\xE5\xED"; // "שלום" in code page 1255

// The face and weight are the same for each caller, so two blocks made here differ only in height
// and charset. A test that needs another style changes the fields afterwards.
TFontBlock fontOf(int height, std::uint8_t charset) {
    TFontBlock f;
    f.Height = height;
    f.Weight = 400;
    f.CharSet = charset;
    f.setFaceName("DejaVu Sans");
    return f;
}

// The expected width is half the absolute height, rounded down but at least 1, so -3 gives 1 and
// -20 gives 10. Height 0 counts as 16. INT_MIN is the overflow case: its magnitude 2^31 does not
// fit an int, so the text height stops at INT_MAX, while half of it, 2^30 = INT_MAX / 2 + 1, still
// fits and must come out exact.
TEST(RecordingSurface, FixedMetrics) {
    struct Case {
        int height;
        int charWidth;
        int textHeight;
    };
    const Case cases[] = {{-20, 10, 20}, {20, 10, 20}, {0, 8, 16},
                          {1, 1, 1},     {-3, 1, 3},   {INT_MIN, INT_MAX / 2 + 1, INT_MAX}};
    for (const auto& c : cases) {
        TFontBlock f;
        f.Height = c.height;
        EXPECT_EQ(RecordingSurface::charWidth(f), c.charWidth) << c.height;
        EXPECT_EQ(RecordingSurface::textHeight(f), c.textHeight) << c.height;
    }
    RecordingSurface s(320, 200);
    EXPECT_EQ(s.width(), 320);
    EXPECT_EQ(s.height(), 200);
    // Three bytes at the width for height 0: 3 * 8 = 24.
    EXPECT_EQ(s.measureText("abc"), (TextSize{24, 16})); // no font selected: height 0
    s.selectFont(fontOf(-20, 204));
    // Four bytes at 10 each give 40. The "d" is appended as a string of its own because a hex
    // escape directly before it would take it in as one more digit.
    EXPECT_EQ(s.measureText(Abv + "d"), (TextSize{40, 20})); // bytes, not decoded
    s.selectFont(fontOf(-40, 0));
    // Empty text has no width but keeps the height of the selected font.
    EXPECT_EQ(s.measureText(""), (TextSize{0, 40}));
    s.releaseFont();
    EXPECT_EQ(s.measureText("a").cx, 10); // back to the previous font
    s.releaseFont();
    // The stack is already empty here: the release before it took off the -20 font. The extra call
    // must leave the depth at 0 rather than -1, and is counted instead.
    s.releaseFont();
    EXPECT_EQ(s.fontDepth(), 0);
    EXPECT_EQ(s.unbalancedReleases(), 1);
}

// Measuring and releasing are logged as well as drawing, so the calls below take indexes 0 to 6 in
// the order they are made. A change to that order has to be carried into the indexes.
TEST(RecordingSurface, RecordsEveryCall) {
    RecordingSurface s;
    s.fillRect(1, 2, 3, 4, 0x00FF0000);
    s.selectFont(fontOf(-20, 177));
    s.setTransparentBackground();
    s.setTextColor(0x000000FF);
    s.measureText("xy");
    s.drawText(5, 6, Shalom);
    s.releaseFont();
    // ASSERT rather than EXPECT, because the lines below index into the log and would read past
    // its end if it were shorter.
    ASSERT_EQ(s.calls.size(), 7u);
    const auto& fill = s.calls[0];
    EXPECT_EQ(fill.kind, Kind::Fill);
    EXPECT_EQ((std::vector<int>{fill.x, fill.y, fill.width, fill.height}),
              (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(fill.color, 0x00FF0000u);
    EXPECT_EQ(s.calls[1].kind, Kind::SelectFont);
    EXPECT_EQ(s.calls[1].font, fontOf(-20, 177));
    EXPECT_EQ(s.calls[2].kind, Kind::SetTransparent);
    EXPECT_EQ(s.calls[3].color, 0x000000FFu);
    EXPECT_EQ(s.calls[4].kind, Kind::Measure);
    // A measure entry holds its result: two bytes at 10 each.
    EXPECT_EQ(s.calls[4].width, 20);
    const auto& draw = s.calls[5];
    EXPECT_EQ(draw.kind, Kind::Draw);
    EXPECT_EQ(draw.x, 5);
    EXPECT_EQ(draw.y, 6);
    EXPECT_EQ(draw.bytes, Shalom);
    // A draw entry carries the font and colour in force when it was made, so a caller can check a
    // text without replaying the earlier entries.
    EXPECT_EQ(draw.font.CharSet, 177);
    EXPECT_EQ(draw.color, 0x000000FFu);
    EXPECT_EQ(s.calls[6].kind, Kind::ReleaseFont);
    EXPECT_EQ(s.callsOf(Kind::Draw).size(), 1u);

    // Off, nothing is logged, but the metrics still follow the fonts.
    s.clear();
    s.setRecording(false);
    s.selectFont(fontOf(-30, 0));
    // Half of 30 is 15 a byte, so two bytes give 30. The default font would have given 16, which
    // shows that selectFont still took effect.
    EXPECT_EQ(s.measureText("ab").cx, 30);
    s.drawText(0, 0, "ab");
    s.releaseFont();
    EXPECT_TRUE(s.calls.empty());
    EXPECT_EQ(s.fontDepth(), 0);
}

// Fonts need a QGuiApplication (offscreen platform in the test wrapper).
class PainterSurfaceTest : public ::testing::Test {
protected:
    // Qt allows one application object per process, so one that already exists is used as it is.
    // In that case app stays empty and the teardown destroys nothing.
    static void SetUpTestSuite() {
        if (!QGuiApplication::instance())
            app = std::make_unique<QGuiApplication>(argc, argv);
    }
    static void TearDownTestSuite() { app.reset(); }

    // A new QImage of a given size has undefined pixels. Without the fill, comparing two of these
    // images would mean nothing.
    static QImage blankImage(int w = 200, int h = 80) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }

    // The image of `bytes` drawn at (10, 10) in `font`, black on white.
    static QImage drawn(const std::string& bytes, const TFontBlock& font) {
        QImage image = blankImage();
        {
            // The inner block ends the surface's life before the image is handed back, so the
            // callers compare finished pictures.
            PainterSurface s(image);
            s.selectFont(font);
            s.setTransparentBackground();
            s.setTextColor(0);
            s.drawText(10, 10, bytes);
            s.releaseFont();
        }
        return image;
    }

    // QGuiApplication keeps references to argc and argv, so both must live as long as it does.
    // They are static members for that reason, not locals of the setup.
    static inline int argc = 1;
    static inline char arg0[] = "surfaces_test";
    static inline char* argv[] = {arg0, nullptr};
    static inline std::unique_ptr<QGuiApplication> app;
};

TEST_F(PainterSurfaceTest, DecodesByCharsetAndMeasuresLikeQt) {
    const TFontBlock cyr = fontOf(-24, 204);
    const QImage word = drawn(Abv, cyr);
    EXPECT_NE(word, blankImage());
    // The same bytes in charset 0 are other letters ("àáâ").
    EXPECT_NE(word, drawn(Abv, fontOf(-24, 0)));

    // Drawn as Qt draws the decoded text, top-left at (10, 10).
    QImage expected = blankImage();
    {
        QPainter p(&expected);
        const QFont f = qfontFromBlock(cyr);
        p.setFont(f);
        p.setPen(Qt::black);
        // QPainter places text by its baseline, while the surface takes the top of the text.
        // Adding the ascent turns the one into the other.
        p.drawText(QPoint(10, 10 + QFontMetrics(f).ascent()), QStringLiteral("абв"));
    }
    EXPECT_EQ(word, expected);

    QImage image = blankImage();
    // Declared after the image, so it is destroyed first and never outlives what it paints on.
    PainterSurface s(image);
    s.selectFont(cyr);
    const QFontMetrics fm(qfontFromBlock(cyr));
    EXPECT_EQ(s.measureText(Abv),
              (TextSize{fm.horizontalAdvance(QStringLiteral("абв")), fm.height()}));
    EXPECT_EQ(s.measureText(""), (TextSize{0, fm.height()}));
    s.releaseFont();
    EXPECT_EQ(s.width(), 200);
    EXPECT_EQ(s.height(), 80);
}

// The same Hebrew string goes through the surface and straight through QPainter. Equal pictures
// mean that the surface hands Qt the decoded text in reading order; reversing it beforehand would
// mirror the word.
TEST_F(PainterSurfaceTest, HebrewIsLaidOutRightToLeftByQt) {
    const TFontBlock heb = fontOf(-24, 177);
    const QImage word = drawn(Shalom, heb);
    QImage expected = blankImage();
    {
        QPainter p(&expected);
        const QFont f = qfontFromBlock(heb);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QPoint(10, 10 + QFontMetrics(f).ascent()), QStringLiteral("שלום"));
    }
    EXPECT_EQ(word, expected);
    // Without this, the comparison above would also hold if neither side had drawn anything.
    EXPECT_NE(word, blankImage());
}

TEST_F(PainterSurfaceTest, MarkersNeverAppearThroughTheEngine) {
    TDisplaySettings settings;
    settings.setFont(fontOf(-24, 204));
    settings.setTextColor(0);
    // Layout and drawing share lines that the engine keeps between calls: DrawPage is not given
    // any. They are cleared before, so that a page holds only its own text, and after, so that
    // nothing is left for the next test.
    const auto page = [&](const std::string& text) {
        engine::ClearLines();
        QImage image = blankImage(300, 80);
        {
            PainterSurface s(image);
            engine::LayoutWords(text, s, 300, settings);
            engine::DrawPage(s, 300, 80, 30, 5, settings, 0);
        }
        engine::ClearLines();
        return image;
    };
    const QImage plain = page(Abv);
    EXPECT_NE(plain, blankImage(300, 80));
    // An equal picture means more than an invisible marker: it also takes up no room, or the word
    // would have moved.
    EXPECT_EQ(page("#&002" + Abv), plain);
    // The marker's charset decodes the word: after "#&001" it is other letters.
    EXPECT_NE(page("#&001" + Abv), plain);
    // A marker drawn as text would show: the surface itself draws what it gets.
    QImage literal = blankImage(300, 80);
    {
        PainterSurface s(literal);
        s.selectFont(fontOf(-24, 204));
        s.setTextColor(0);
        s.setTransparentBackground();
        s.drawText(0, 0, "#&002" + Abv);
        s.releaseFont();
    }
    EXPECT_NE(literal, plain);
}

TEST_F(PainterSurfaceTest, ColoursFillsAndTransparency) {
    QImage image = blankImage(100, 60);
    {
        PainterSurface s(image);
        s.fillRect(0, 0, 100, 60, 0x00FF0000); // 0x00BBGGRR: blue
        s.selectFont(fontOf(-40, 0));
        s.setTransparentBackground();
        s.setTextColor(0x000000FF); // red
        s.drawText(0, 0, "\x95");   // a bullet: ink only in the middle of its cell
        s.releaseFont();
    }
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 0, 255)); // background kept
    // Smoothed glyph edges mix red with the blue behind them; an even mix is about (128, 0, 128)
    // and fails the limits. One nearly pure red pixel is enough, and the loops stop at it.
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x) {
            const QColor c = image.pixelColor(x, y);
            red = c.red() > 200 && c.blue() < 60 && c.green() < 60;
        }
    EXPECT_TRUE(red);
}

TEST_F(PainterSurfaceTest, FontStackAndCacheGiveTheSameResult) {
    const TFontBlock small = fontOf(-12, 204);
    const TFontBlock big = fontOf(-40, 204);
    QImage image = blankImage();
    PainterSurface s(image);
    // Taken before a font is selected, as the reference for the check after the surplus release.
    const int defaultWidth = s.measureText("abc").cx;
    s.selectFont(big);
    const TextSize bigSize = s.measureText(Abv);
    s.selectFont(small);
    const TextSize smallSize = s.measureText(Abv);
    EXPECT_LT(smallSize.cx, bigSize.cx);
    s.releaseFont();
    EXPECT_EQ(s.measureText(Abv), bigSize); // the previous font is back
    s.releaseFont();
    s.releaseFont(); // one too many: the default font stays
    EXPECT_EQ(s.measureText("abc").cx, defaultWidth);
    // Each select is paired with a release, so the stack does not grow and only the cache is put
    // under pressure. The 299 blocks have charset 0, so none of them equals `big`, which has
    // charset 204.
    for (int h = 1; h < 300; ++h) { // more fonts than the cache keeps
        s.selectFont(fontOf(-h, 0));
        s.releaseFont();
    }
    s.selectFont(big);
    EXPECT_EQ(s.measureText(Abv), bigSize);
    s.releaseFont();
}

// Fonts, colours and the background mode are selected, measured with and
// changed freely between texts; each text is drawn exactly as Qt draws it in
// what was selected for it, also after the font cache was emptied.
TEST_F(PainterSurfaceTest, EachTextIsDrawnInTheFontColourAndModeSelectedForIt) {
    const TFontBlock small = fontOf(-14, 204);
    const TFontBlock big = fontOf(-30, 204);
    const QColor paper(200, 200, 255); // shows an opaque text background
    QImage image(300, 120, QImage::Format_RGB32);
    image.fill(paper);
    {
        PainterSurface s(image);
        // The background mode has not been set yet, so this text also checks that a new surface
        // starts opaque.
        s.setTextColor(0x000000FF); // red, on an opaque background
        s.selectFont(big);
        s.drawText(5, 5, Abv);
        s.selectFont(small); // measured in, never drawn in
        s.setTextColor(0x0000FF00);
        s.measureText(Abv);
        // Only the font goes back to `big`. Colour is not on the font stack, so the green set
        // while `small` was selected stays for the next text.
        s.releaseFont();
        s.setTransparentBackground();
        s.drawText(120, 5, Abv); // big and green
        s.releaseFont();
        for (int h = 1; h < 300; ++h) { // more fonts than the cache keeps
            s.selectFont(fontOf(-h, 0));
            s.measureText("x");
            s.releaseFont();
        }
        s.selectFont(small);
        s.setTextColor(0x00FF0000); // blue
        // The transparent mode set before the second text still holds: neither releasing fonts nor
        // changing the colour resets it.
        s.drawText(5, 70, Abv);
        s.releaseFont();
    }
    QImage expected(300, 120, QImage::Format_RGB32);
    expected.fill(paper);
    {
        QPainter p(&expected);
        const auto draw = [&p](const TFontBlock& block, QColor colour, int x, int y) {
            const QFont f = qfontFromBlock(block);
            p.setFont(f);
            p.setPen(colour);
            p.drawText(QPoint(x, y + QFontMetrics(f).ascent()), QStringLiteral("абв"));
        };
        // QPainter starts in transparent mode, so the opaque background of the first text has to
        // be asked for.
        p.setBackgroundMode(Qt::OpaqueMode);
        draw(big, QColor(255, 0, 0), 5, 5);
        p.setBackgroundMode(Qt::TransparentMode);
        draw(big, QColor(0, 255, 0), 120, 5);
        draw(small, QColor(0, 0, 255), 5, 70);
    }
    EXPECT_EQ(image, expected);
}

// Every text is drawn pixel for pixel as Qt's drawText draws it and is as
// wide as Qt measures it, whatever the script, the font's style and size and
// the place, in fonts with and without underline and strike-out.
TEST_F(PainterSurfaceTest, TextsLookAndMeasureAsQtDrawsThem) {
    struct Face {
        const char* name;
        int height;
        int width;
        int weight;
        bool italic;
        bool underline;
        bool strikeOut;
        const char* face;
    };
    const std::vector<Face> faces = {
        {"small", -11, 0, 400, false, false, false, "DejaVu Sans"},
        {"reading size", -48, 0, 400, false, false, false, "DejaVu Sans"},
        {"bold italic", -27, 0, 700, true, false, false, "DejaVu Sans"},
        {"stretched", -30, 25, 400, false, false, false, "DejaVu Sans"},
        {"cell height", 37, 0, 400, false, false, false, "DejaVu Serif"},
        {"underlined", -26, 0, 400, false, true, false, "DejaVu Sans"},
        {"struck out", -26, 0, 700, false, false, true, "Liberation Serif"},
    };
    // The code page turns the UTF-8 text into bytes, and the charset tells the surface how to read
    // them back. They need not agree: "office" is encoded in 1251 but drawn with charset 0.
    struct Text {
        const char* utf8;
        int codePage;
        std::uint8_t charset;
    };
    const std::vector<Text> texts = {
        {"Девочка", 1251, 204},    {"«солнце»,", 1251, 204}, {"№12—15…", 1251, 204},
        {"AVATAR", 1251, 0},       {"office", 1251, 0},      {"Tëst;", 1251, 0},
        {"шалом-שלום", 1255, 177}, {"(שלום)", 1255, 177},    {"שָׁלוֹם", 1255, 177},
        {"x", 1251, 204},          {"ТАК!", 1251, 204},      {"a b", 1251, 0},
        {"Ёж\x01", 1251, 204},
    };
    // The last place starts 5 pixels above the image, so clipping at the top edge is compared too.
    const std::vector<QPoint> places = {{7, 9}, {0, 0}, {33, -5}};
    // 7 faces, 13 texts and 3 places make 273 pairs of pictures.
    for (const Face& face : faces) {
        TFontBlock block = fontOf(face.height, 0);
        block.Width = face.width;
        block.Weight = face.weight;
        block.Italic = face.italic ? 1 : 0;
        block.Underline = face.underline ? 1 : 0;
        block.StrikeOut = face.strikeOut ? 1 : 0;
        block.setFaceName(face.face);
        for (const Text& t : texts) {
            const std::string utf8 = t.utf8;
            SCOPED_TRACE(std::string(face.name) + ": " + utf8);
            // Must be set before the QFont is built and the block is selected, so that both sides
            // work from the same charset.
            block.CharSet = t.charset;
            const std::string bytes = codepage::fromUtf8(utf8, t.codePage);
            const QFont f = qfontFromBlock(block);
            // Decoded back from the bytes instead of taken from the row, since a row may hold
            // letters its code page lacks, such as the Cyrillic ones under 1255. Both sides then
            // draw what the bytes really say.
            const QString decoded = codepage::toUnicode(bytes, codepage::ofCharset(t.charset));
            for (const QPoint& at : places) {
                QImage image = blankImage(400, 120);
                TextSize size;
                {
                    PainterSurface s(image);
                    s.selectFont(block);
                    s.setTransparentBackground();
                    // Read as 0x00BBGGRR this is red 0x40, green 0x30 and blue 0x20, as in the pen
                    // below. Three different values make swapped channels show.
                    s.setTextColor(0x00203040);
                    size = s.measureText(bytes);
                    s.drawText(at.x(), at.y(), bytes);
                    s.releaseFont();
                }
                QImage expected = blankImage(400, 120);
                {
                    QPainter p(&expected);
                    p.setFont(f);
                    p.setPen(QColor(0x40, 0x30, 0x20));
                    p.drawText(QPoint(at.x(), at.y() + QFontMetrics(f, &expected).ascent()),
                               decoded);
                }
                // ASSERT ends the whole test at the first picture that differs, and the trace
                // above names the face and text.
                ASSERT_EQ(image, expected) << at.x() << "," << at.y();
                EXPECT_EQ(size.cx, QFontMetrics(f, &expected).horizontalAdvance(decoded));
            }
        }
    }
}

TEST_F(PainterSurfaceTest, DrawsOnAPixmap) {
    QPixmap pixmap(120, 50);
    pixmap.fill(Qt::white);
    {
        PainterSurface s(pixmap);
        EXPECT_EQ(s.width(), 120);
        s.selectFont(fontOf(-20, 204));
        s.setTextColor(0);
        s.setTransparentBackground();
        s.drawText(5, 5, Abv);
        s.releaseFont();
    }
    QImage white(120, 50, QImage::Format_RGB32);
    white.fill(Qt::white);
    // The format of toImage depends on the platform, and images of different formats compare
    // unequal. Converting first makes a difference mean different pixels.
    EXPECT_NE(pixmap.toImage().convertToFormat(QImage::Format_RGB32), white);
}

// A default QImage has no pixels, so there is nothing to paint on. The calls must still be
// accepted, and measuring must still give a real width, so text can be laid out without a picture.
TEST_F(PainterSurfaceTest, NullImageDrawsNothingButMeasures) {
    QImage null;
    PainterSurface s(null);
    EXPECT_EQ(s.width(), 0);
    s.fillRect(0, 0, 10, 10, 0);
    s.selectFont(fontOf(-20, 204));
    s.setTransparentBackground();
    s.setTextColor(0);
    s.drawText(0, 0, Abv);
    EXPECT_GT(s.measureText(Abv).cx, 0);
    s.releaseFont();
}

} // namespace
} // namespace tvx
