// How the terminal reader turns what the engine draws (pixels of the
// measuring metrics) into rows of terminal cells.

#include "platform/codepage.h"
#include "tools/tvxtool/terminal_view.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tvx::tool {
namespace {

std::string cp1251(const char* utf8) {
    return codepage::fromUtf8(utf8, 1251);
}

// A 10×3 grid of 8×16-pixel cells.
constexpr CellGrid Grid{8, 16, 10, 3};

QString row(const std::vector<QString>& rows, std::size_t r) {
    return r < rows.size() ? rows[r] : QString();
}

TEST(composeCells, PlacesDrawsOnTheNearestRowAndTheColumnUnderTheirLeftEdge) {
    struct Case {
        const char* name;
        std::vector<CellDraw> draws;
        int rowIndex;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"cell-aligned", {{16, 16, "ab", 0}}, 1, "  ab      "},
        {"inside a cell, row rounded down", {{20, 20, "ab", 0}}, 1, "  ab      "},
        {"row rounded up past half a cell", {{0, 24, "x", 0}}, 2, "x         "},
        {"cut at the right edge", {{64, 0, "abcdef", 0}}, 0, "        ab"},
        {"cut at the left edge", {{-16, 0, "abcd", 0}}, 0, "cd        "},
        {"gap under a cell keeps a blank", {{0, 0, "ab", 0}, {20, 0, "cd", 0}}, 0, "ab cd     "},
        {"no gap, no blank", {{0, 0, "ab", 0}, {16, 0, "cd", 0}}, 0, "abcd      "},
        {"a later draw over an earlier one", {{0, 0, "abc", 0}, {8, 0, "X", 0}}, 0, "aXc       "},
    };
    for (const Case& c : cases) {
        const std::vector<QString> rows = composeCells(c.draws, Grid);
        ASSERT_EQ(rows.size(), 3u) << c.name;
        EXPECT_EQ(row(rows, static_cast<std::size_t>(c.rowIndex)), QString::fromUtf8(c.expected))
            << c.name;
    }
}

TEST(composeCells, OutsideTheGridIsDropped) {
    const std::vector<QString> rows =
        composeCells({{0, 48, "below", 0}, {0, -9, "above", 0}, {80, 0, "right", 0}}, Grid);
    for (const QString& r : rows)
        EXPECT_EQ(r, QString(10, QLatin1Char(' ')));
}

TEST(composeCells, DecodesEachDrawByItsCharset) {
    // One byte is one cell whatever the script; Hebrew points share the
    // cell of their letter.
    const std::string hebrew = codepage::fromUtf8("שָׁלוֹם", 1255);
    const std::vector<QString> rows =
        composeCells({{0, 0, cp1251("Мир"), 204}, {32, 0, "abc", 0}, {0, 16, hebrew, 177}}, Grid);
    EXPECT_EQ(rows[0], QString::fromUtf8("Мир abc   "));
    EXPECT_EQ(rows[1], QString::fromUtf8("שָׁלוֹם      "));
    // The same bytes in the Latin charset are other letters.
    EXPECT_EQ(composeCells({{0, 0, cp1251("Мир"), 0}}, Grid)[0], QString::fromUtf8("Ìèð       "));
}

TEST(CellSurface, MeasuresAsTheMeasuringSurfaceAndKeepsDrawsUntilAFullClear) {
    CellSurface s(80, 32);
    TFontBlock font;
    font.Height = -16;
    font.CharSet = 204;
    s.selectFont(font);
    EXPECT_EQ(s.measureText("abc"), (TextSize{24, 16}));
    s.drawText(8, 0, "ab");
    s.drawText(0, 0, "");
    ASSERT_EQ(s.draws().size(), 1u);
    EXPECT_EQ(s.draws()[0].charset, 204);
    s.fillRect(0, 0, 40, 32, 0); // part of the surface: nothing cleared
    EXPECT_EQ(s.draws().size(), 1u);
    s.fillRect(0, 0, 80, 32, 0);
    EXPECT_TRUE(s.draws().empty());
    s.releaseFont();
    s.releaseFont();                                    // one too many: ignored
    EXPECT_EQ(s.measureText("ab"), (TextSize{16, 16})); // height 0 counts as 16
}

} // namespace
} // namespace tvx::tool
