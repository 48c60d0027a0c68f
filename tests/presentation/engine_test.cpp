// The layout engine on the recording surface (fixed metrics: a character is
// abs(Height) / 2 wide, a line abs(Height) high).

#include "platform/recording_surface.h"
#include "presentation/engine.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tvx::engine {
namespace {

using Kind = RecordingSurface::Call::Kind;

constexpr std::uint32_t TextColor = 0x00112233;
constexpr std::uint32_t ActiveColor = 0x0000AA00;
const std::string Abv = "\xE0\xE1\xE2"; // "абв" in code page 1251
constexpr int NoFrame = 0;              // a panel without a frame around its text

// A reading font 20 pixels high: characters 10 wide on the recording surface.
TDisplaySettings makeSettings(std::uint8_t vert = 0, std::uint8_t horz = 0) {
    TDisplaySettings s;
    TFontBlock f;
    f.Height = -20;
    f.Weight = 400;
    f.CharSet = 204;
    f.setFaceName("DejaVu Sans");
    s.setFont(f);
    s.setVertAlign(vert);
    s.setHorzAlign(horz);
    s.setTextColor(TextColor);
    s.setActiveLineColor(ActiveColor);
    s.setLineCount(3);
    return s;
}

struct Drawn {
    int x;
    int y;
    std::string text;
    bool operator==(const Drawn&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Drawn& d) {
    return os << "(" << d.x << "," << d.y << ",\"" << d.text << "\")";
}

std::vector<Drawn> drawnOn(const RecordingSurface& surface) {
    std::vector<Drawn> out;
    for (const auto& c : surface.callsOf(Kind::Draw))
        out.push_back({c.x, c.y, c.bytes});
    return out;
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override { resetModule(); }
    void TearDown() override { resetModule(); }

    static void resetModule() {
        ClearLines();
        RecentWords = Tstek_slov{};
        CurrentLine = TStroka{};
        SetDefaultCharset(0);
        WorkFont = TFontBlock{};
        DrawX = 0;
        DrawY = 0;
    }

    // Every font selected by the engine is released again before the next
    // one, and every text drawn or measured is preceded by a transparent
    // background and a colour.
    void expectBalancedFonts() const {
        EXPECT_EQ(surface.fontDepth(), 0);
        EXPECT_EQ(surface.unbalancedReleases(), 0);
        int depth = 0;
        bool transparent = false;
        bool colored = false;
        for (const auto& c : surface.calls) {
            if (c.kind == Kind::SelectFont) {
                ++depth;
                EXPECT_EQ(depth, 1);
                transparent = colored = false;
            } else if (c.kind == Kind::ReleaseFont) {
                --depth;
            } else if (c.kind == Kind::SetTransparent) {
                transparent = true;
            } else if (c.kind == Kind::SetTextColor) {
                colored = true;
            } else if (c.kind == Kind::Draw || c.kind == Kind::Measure) {
                EXPECT_EQ(depth, 1) << c.bytes;
                EXPECT_TRUE(transparent && colored) << c.bytes;
            }
        }
    }

    RecordingSurface surface{400, 300};
};

TEST_F(Engine, MarkersWhenDrawnAndMeasured) {
    const auto s = makeSettings();
    // The marker run picks charset 0; only the three letters are drawn.
    ASSERT_EQ(LayoutWords("#&002#&001" + Abv, surface, 400, s), 2);
    EXPECT_EQ(Lines.Items[1].Width, 30);
    EXPECT_EQ(Lines.Items[1].Text, "#&002#&001" + Abv);
    surface.clear();
    DrawPage(surface, 400, 300, 30, 5, s, NoFrame);
    auto draws = surface.callsOf(Kind::Draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].bytes, Abv);
    EXPECT_EQ(draws[0].font.CharSet, 0);
    expectBalancedFonts();

    // Two letters, then a marker: the letters in the reading font's charset,
    // the rest in the marker's; the marker is never drawn.
    ClearLines();
    surface.clear();
    ASSERT_EQ(LayoutWords("ab#&002", surface, 400, s), 2);
    EXPECT_EQ(Lines.Items[1].Width, 20);
    surface.clear();
    DrawPage(surface, 400, 300, 30, 5, s, NoFrame);
    draws = surface.callsOf(Kind::Draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].bytes, "ab");
    EXPECT_EQ(draws[0].font.CharSet, 204);
    expectBalancedFonts();
}

// A run of a word as drawn: its position, bytes and charset.
struct DrawnRun {
    int x;
    std::string bytes;
    int charset;
    bool operator==(const DrawnRun&) const = default;
};

std::ostream& operator<<(std::ostream& os, const DrawnRun& r) {
    return os << "(" << r.x << ",\"" << r.bytes << "\"," << r.charset << ")";
}

std::vector<DrawnRun> drawnRunsOn(const RecordingSurface& surface) {
    std::vector<DrawnRun> out;
    for (const auto& c : surface.callsOf(Kind::Draw))
        out.push_back({c.x, c.bytes, c.font.CharSet});
    return out;
}

TEST_F(Engine, WordsWithMarkersInsideAreDrawnRunByRunInEveryMode) {
    // Words as the intake writes them where a sign or a digit follows a Latin
    // word, or a compound joins scripts. Each run is drawn in the charset its
    // marker chose, the bytes before the first marker in the charset the
    // word before ended in, and the widths measured are those drawn.
    const std::string see = "#&001(#&002" + Abv + ")"; // "(абв)" after a Latin word
    const std::string pdf = "#&001PDF-#&002" + Abv;    // "PDF-абв"
    const std::string after = "x";                     // no marker: the last one holds
    const std::string text = see + " " + pdf + " " + after;
    const std::vector<DrawnRun> expected = {
        {0, "(", 0}, {10, Abv + ")", 204}, {55, "PDF-", 0}, {95, Abv, 204}, {130, "x", 204},
    };
    auto s = makeSettings();
    s.setLineCount(1);

    // Mode 0: laid out, then drawn as a page.
    ASSERT_EQ(LayoutWords(text, surface, 400, s), 4);
    EXPECT_EQ(Lines.Items[1].Width, 50);
    EXPECT_EQ(Lines.Items[2].Width, 70);
    EXPECT_EQ(Lines.Items[3].Width, 10);
    surface.clear();
    DrawPage(surface, 400, 300, 30, 5, s, NoFrame);
    EXPECT_EQ(drawnRunsOn(surface), expected);
    expectBalancedFonts();

    // Modes 1 to 3: a line measured whole, drawn piece by piece.
    TextSize size;
    EXPECT_EQ(MeasureLine(surface, 5, text, s, size), 140);
    for (auto draw : {&DrawRisingLines, &DrawFallingLines, &DrawPageLines}) {
        ClearLines();
        Lines.Items[1] = TStroka{20, size.cx, text};
        Lines.Current = 1;
        surface.clear();
        draw(surface, 400, 300, 30, 5, s, NoFrame);
        std::vector<DrawnRun> shifted = expected;
        for (DrawnRun& r : shifted)
            r.x += 3; // the left margin, a sixth of the line height
        EXPECT_EQ(drawnRunsOn(surface), shifted);
        expectBalancedFonts();
    }

    // Mode 4: each word measured and drawn alone, so the word after a
    // compound begins in the reading font's charset.
    ClearLines();
    for (const std::string& word : {see, pdf, std::string("#&001") + after}) {
        AppendRowWord(word, MeasureLine(surface, 5, word, s, size), size.cy);
    }
    surface.clear();
    DrawWordRow(surface, 400, 300, 30, 5, s);
    EXPECT_EQ(
        drawnRunsOn(surface),
        (std::vector<DrawnRun>{
            {0, "(", 0}, {10, Abv + ")", 204}, {55, "PDF-", 0}, {95, Abv, 204}, {130, "x", 0}}));
    // A word drawn alone.
    surface.clear();
    DrawWord(surface, pdf, 7, 9, s);
    EXPECT_EQ(drawnRunsOn(surface), (std::vector<DrawnRun>{{7, "PDF-", 0}, {47, Abv, 204}}));
    EXPECT_EQ(DrawX, 7);
    expectBalancedFonts();
}

TEST_F(Engine, ScanWordYieldsEmptyWordsForRunsOfBlanks) {
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, int>> steps; // word, Pos after the call
    };
    const Case cases[] = {
        {"a  b", {{"a", 2}, {"", 3}, {"b", 5}}},
        {"  xy\t\tz ", {{"", 2}, {"xy", 5}, {"", 6}, {"z", 8}, {"", 9}}},
        {"\x01\x02", {{"", 2}, {"", 3}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        int pos = 1;
        std::string word = "stale";
        for (const auto& [w, p] : c.steps) {
            ASSERT_TRUE(ScanWord(c.text, word, pos)) << c.text;
            EXPECT_EQ(word, w) << c.text;
            EXPECT_EQ(pos, p) << c.text;
        }
        EXPECT_FALSE(ScanWord(c.text, word, pos)) << c.text;
    }
    // Starting in the middle, and bytes above 127 are letters.
    int pos = 3;
    std::string word;
    ASSERT_TRUE(ScanWord("ab" + Abv + " c", word, pos));
    EXPECT_EQ(word, Abv);
}

TEST_F(Engine, TakeFirstWordSkipsSpacesOnly) {
    struct Case {
        std::string text;
        std::string word;
        std::string rest;
    };
    const Case cases[] = {
        {"  ab cd", "ab", " cd"}, {"ab", "ab", "ab"},   {"   ", "", ""}, {"", "", ""},
        {"\tab c", "\tab", " c"}, {"ab  ", "ab", "  "},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        std::string word = "stale";
        TakeFirstWord(text, word);
        EXPECT_EQ(word, c.word) << '"' << c.text << '"';
        EXPECT_EQ(text, c.rest) << '"' << c.text << '"';
    }
}

TEST_F(Engine, RemovingBlanksAndControlCharacters) {
    std::string s = " a\tb\x1F\x20\x21\xE0";
    RemoveBlanks(s);
    EXPECT_EQ(s, "ab\x21\xE0");
    s = " a\tb\x1F\x20\xE0";
    RemoveControlChars(s);
    EXPECT_EQ(s, " ab \xE0");
}

TEST_F(Engine, PushLineKeepsThreeHundredNewestFirst) {
    Lines.Count = 7;
    for (int i = 1; i <= 301; ++i)
        PushLine(TStroka{i, 2 * i, std::to_string(i)});
    for (int k = 1; k <= 300; ++k) {
        EXPECT_EQ(Lines.Items[k].Text, std::to_string(302 - k)) << k;
        EXPECT_EQ(Lines.Items[k].Height, 302 - k);
    }
    EXPECT_TRUE(Lines.Items[301].Text.empty()); // beyond the history: untouched
    EXPECT_EQ(Lines.Count, 7);
    ClearLines();
    EXPECT_EQ(Lines.Count, 0);
    EXPECT_EQ(Lines.Current, 0);
    EXPECT_TRUE(Lines.Items[1].Text.empty());
    EXPECT_EQ(Lines.Items[300].Height, 0);
}

TEST_F(Engine, AppendToCurrentLineAndPage) {
    AppendToCurrentLine("ab", TStroka{20, 20, {}});
    AppendToCurrentLine("cd", TStroka{21, 45, {}});
    EXPECT_EQ(Lines.Current, 1);
    EXPECT_EQ(Lines.Items[1].Text, "ab cd");
    EXPECT_EQ(Lines.Items[1].Height, 21);
    EXPECT_EQ(Lines.Items[1].Width, 45);

    // MaxLines 2 on an empty table: Current 0 counts as 1, then advances.
    ClearLines();
    const TStroka size{20, 30, {}};
    EXPECT_FALSE(AppendToPage("one", size, 2));
    EXPECT_EQ(Lines.Current, 2);
    EXPECT_EQ(Lines.Items[2].Text, "one");
    EXPECT_TRUE(Lines.Items[1].Text.empty());
    EXPECT_TRUE(AppendToPage("two", size, 2));
    EXPECT_EQ(Lines.Current, 1);
    EXPECT_EQ(Lines.Items[1].Text, "two");
    EXPECT_TRUE(Lines.Items[2].Text.empty());
    EXPECT_EQ(Lines.Items[1].Width, 30);

    // MaxLines 1: every call starts a new page.
    ClearLines();
    for (const char* w : {"a", "b", "c"}) {
        EXPECT_TRUE(AppendToPage(w, size, 1));
        EXPECT_EQ(Lines.Current, 1);
        EXPECT_EQ(Lines.Items[1].Text, w);
    }

    // A page never runs past the table, whatever the number of lines.
    ClearLines();
    int newPages = 0;
    for (int i = 0; i < 1200; ++i)
        newPages += AppendToPage("w", size, 100000) ? 1 : 0;
    EXPECT_LE(Lines.Current, Tstroki::Capacity);
    EXPECT_EQ(newPages, 2);
}

TEST_F(Engine, RowOfWords) {
    EXPECT_EQ(RowWidth(5), 0);
    AppendRowWord("ab", 20, 21);
    AppendRowWord("cde", 30, 22);
    AppendRowWord("f", 10, 23);
    EXPECT_EQ(Lines.Count, 3);
    EXPECT_EQ(RowWidth(5), 75);
    DropFirstRowWord();
    EXPECT_EQ(Lines.Count, 2);
    EXPECT_EQ(Lines.Items[1].Text, "cde");
    EXPECT_EQ(Lines.Items[2].Text, "f");
    EXPECT_EQ(Lines.Items[3].Text, "f"); // the former last entry stays as a copy
    EXPECT_EQ(RowWidth(5), 50);
    DropFirstRowWord();
    DropFirstRowWord(); // a single word stays
    EXPECT_EQ(Lines.Count, 1);
    EXPECT_EQ(Lines.Items[1].Text, "f");

    // The table takes 500 words; further ones are dropped.
    ClearLines();
    for (int i = 1; i <= 510; ++i)
        AppendRowWord(std::to_string(i), 1, 1);
    EXPECT_EQ(Lines.Count, 500);
    EXPECT_EQ(Lines.Items[500].Text, "500");
    EXPECT_EQ(RowWidth(0), 500);
}

TEST_F(Engine, AppendTicker) {
    char buffer[8] = "#&002a";
    std::string ticker = "#&001x#&001y";
    AppendTicker(buffer, 7, ticker, false);
    EXPECT_EQ(ticker, "#&001x#&001y#&002a");
    AppendTicker(buffer, 7, ticker, true); // full: moves by one unit
    EXPECT_EQ(ticker, "#&001y#&002a#&002a");
    buffer[0] = '\0';
    AppendTicker(buffer, 7, ticker, true); // nothing to add: nothing removed
    EXPECT_EQ(ticker, "#&001y#&002a#&002a");
    // No terminator within MaxLen + 1 bytes: those bytes are taken.
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    std::string t2;
    AppendTicker(unterminated, 3, t2, false);
    EXPECT_EQ(t2, "abcd");
}

TEST_F(Engine, RecentWordsAndRepetitionCredit) {
    // Two different words and one space: the last, empty word matches a slot
    // never filled.
    EXPECT_EQ(RepetitionCredit("ab cd ", 1000, 100), 25);
    EXPECT_EQ(RepetitionCredit("ab cd ", 1000, 100), 75);
    EXPECT_EQ(RepetitionCredit("", 1000, 100), 0);
    EXPECT_EQ(RecentWords.Top, 5);
    EXPECT_EQ(RecentWords.Words[1], "ab");
    EXPECT_EQ(RecentWords.Words[4], "cd");

    // Depth counts back from the newest word.
    PushRecentWord("x");
    PushRecentWord("y");
    EXPECT_TRUE(IsRecentWord("y", 1));
    EXPECT_FALSE(IsRecentWord("x", 1));
    EXPECT_TRUE(IsRecentWord("x", 2));
    EXPECT_FALSE(IsRecentWord("", 6)); // every slot looked at is filled
    EXPECT_TRUE(IsRecentWord("", 7));
    EXPECT_FALSE(IsRecentWord("x", 0));

    // The ring wraps after 1000 words and overwrites the oldest.
    // Appended, not "w" + string: GCC 12 at -O3 takes that for an overlapping copy.
    for (int i = 0; i < 1000; ++i)
        PushRecentWord(std::string("w").append(std::to_string(i)));
    EXPECT_EQ(RecentWords.Top, 7);
    EXPECT_FALSE(IsRecentWord("y", 1000));
    EXPECT_TRUE(IsRecentWord("w0", 1000));
    EXPECT_FALSE(IsRecentWord("w0", 999));
    EXPECT_TRUE(IsRecentWord("w999", 1));
    EXPECT_TRUE(IsRecentWord("w0", 5000)); // a deeper look sees each slot once
}

// The ring is asked through its counts; a scan of the slots says what the
// answer must be, through wrap-arounds, words held by several slots, a word
// pushed over itself and the empty word of slots never filled.
TEST_F(Engine, RecentWordsAnswerAsAScanOfTheSlots) {
    const auto scanned = [](const std::string& word, int depth) {
        const int top = std::max(RecentWords.Top, 1);
        for (int j = 1; j <= std::min(depth, Tstek_slov::Capacity); ++j) {
            const int slot = j < top ? top - j : Tstek_slov::Capacity - j + top;
            if (RecentWords.Words[static_cast<std::size_t>(slot)] == word)
                return true;
        }
        return false;
    };
    const std::vector<std::string> vocabulary = {"", "a", "b", "cc", "ddd", "a long word here"};
    unsigned state = 12345;
    const auto next = [&state] {
        state = state * 1103515245U + 12345U;
        return (state >> 16) & 0x7FFF;
    };
    const auto unique = [](int step) { return std::string("u").append(std::to_string(step)); };
    for (int step = 0; step < 4000; ++step) {
        // Phases of a few words and of words met once, so that words leave
        // the ring as well as come back; runs of one word, as a portion
        // shown for several ticks pushes it.
        const std::string word =
            (step / 800) % 2 == 0 ? vocabulary[next() % vocabulary.size()] : unique(step);
        for (unsigned run = next() % 4; run > 0; --run)
            PushRecentWord(word);
        if (step % 13 != 0)
            continue;
        std::vector<std::string> asked = vocabulary;
        asked.push_back(unique(std::max(0, step - 300)));
        asked.push_back(unique(std::max(0, step - 1000)));
        for (const std::string& w : asked)
            for (const int depth : {0, 1, 3, 999, 1000, 1001})
                ASSERT_EQ(IsRecentWord(w, depth), scanned(w, depth))
                    << "step " << step << " word '" << w << "' depth " << depth;
    }
}

TEST_F(Engine, CapitalPositionAndBuffers) {
    struct Case {
        std::string text;
        bool capital;
    };
    const Case cases[] = {
        {"\xA8", false},         // the letter 168 is no capital
        {"\xB8\xE0 abc", false}, // lower case only
        {"x\xC0", true},         // А
        {"ab \xDF", true},       // Я
        {"hello World", true},   {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CapitalPosition(c.text) > 0, c.capital) << c.text;
    // The place is that of the first of the capital latest in the order
    // Cyrillic 192..223, then A..Z.
    EXPECT_EQ(CapitalPosition("ab\xC0"), 3);
    EXPECT_EQ(CapitalPosition("Ab\xC0"), 1);
    EXPECT_EQ(CapitalPosition("x\xDF\xC0\xDF"), 2);
    EXPECT_EQ(CapitalPosition("ABA"), 2);
    EXPECT_EQ(CapitalPosition("BAB"), 1);

    char buffer[6];
    CopyToBuffer("abcdefgh", buffer, 5);
    EXPECT_EQ(std::string(buffer), "abcde");
    EXPECT_EQ(BufferLength(buffer, 5), 5);
    CopyToBuffer("ab", buffer, 5);
    EXPECT_EQ(BufferLength(buffer, 5), 2);
    const char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(BufferLength(full, 3), 3);
}

TEST_F(Engine, LayoutWordsAddsClosingEntry) {
    const auto s = makeSettings();
    EXPECT_EQ(LayoutWords("", surface, 400, s), 0);
    EXPECT_EQ(Lines.Count, 0);

    ASSERT_EQ(LayoutWords("  ab  #&001cde ", surface, 400, s), 3);
    EXPECT_EQ(Lines.Items[1].Width, 20);
    EXPECT_EQ(Lines.Items[2].Width, 30);
    EXPECT_EQ(Lines.Items[2].Text, "#&001cde");
    EXPECT_EQ(Lines.Items[3].Height, 20);
    const auto selects = surface.callsOf(Kind::SelectFont);
    ASSERT_EQ(selects.size(), 2u); // one font per word measured
    EXPECT_EQ(selects[0].font.CharSet, 204);
    EXPECT_EQ(selects[1].font.CharSet, 0);
    expectBalancedFonts();
}

TEST_F(Engine, TextOfBlanksDrawsNothing) {
    const auto s = makeSettings(1, 1);
    EXPECT_EQ(LayoutWords(" \t \r\n ", surface, 400, s), 1);
    surface.clear();
    DrawPage(surface, 400, 300, 30, 5, s, NoFrame);
    EXPECT_TRUE(surface.callsOf(Kind::Draw).empty());
}

TEST_F(Engine, FontPreparation) {
    auto s = makeSettings();
    LayoutWords("ab", surface, 400, s);
    TFontBlock expected = s.Font();
    EXPECT_EQ(surface.callsOf(Kind::SelectFont).at(0).font, expected);

    // Without a face name the work font is the fixed default: height 100.
    TFontBlock noFace = s.Font();
    noFace.setFaceName("");
    noFace.StrikeOut = 1;
    s.setFont(noFace);
    WorkFont.StrikeOut = 0;
    WorkFont.Quality = 3;
    surface.clear();
    LayoutWords("ab", surface, 400, s);
    const TFontBlock used = surface.callsOf(Kind::SelectFont).at(0).font;
    EXPECT_EQ(used.Height, 100);
    EXPECT_EQ(used.Weight, 0);
    EXPECT_EQ(used.faceName(), "System");
    EXPECT_EQ(used.OutPrecision, 1);
    EXPECT_EQ(used.StrikeOut, 0); // kept from before, not taken from the settings
    EXPECT_EQ(used.Quality, 3);
    EXPECT_EQ(used.CharSet, 204);
    EXPECT_EQ(Lines.Items[1].Width, 100); // 2 characters of 50
}

TEST_F(Engine, MeasuringLines) {
    const auto s = makeSettings();
    TextSize size;
    EXPECT_EQ(MeasureLine(surface, 5, "ab  cd", s, size), 50); // the empty word adds a gap
    EXPECT_EQ(size, (TextSize{50, 20}));
    EXPECT_EQ(MeasureLine(surface, 5, "#&001a\tb c#&002", s, size), 35);
    EXPECT_EQ(MeasureLine(surface, 5, "", s, size), 0);
    EXPECT_EQ(size.cy, 20);

    EXPECT_EQ(MeasureTicker(surface, 5, "#&002a#&001 #&002bc", s, size), 35);
    EXPECT_EQ(size, (TextSize{10, 20})); // cx: the last character's width
    EXPECT_EQ(MeasureTicker(surface, 5, "", s, size), 0);
    EXPECT_EQ(size.cx, 0);

    EXPECT_EQ(SampleHeight(surface, Abv, s), 20);
    expectBalancedFonts();
}

// DrawPage's row rule and alignment on a 100 x 200 panel with a frame 2
// wide, characters 10 wide, Vhag 30 (rows 20 high, gap 10), Hhag 5. The
// drawing area ends at 100 - 2 * Frame; left-aligned rows begin a frame's
// width inside it, right-aligned ones end a frame's width before its end.
TEST_F(Engine, DrawPageRowsAndAlignment) {
    constexpr int Frame = 2;
    constexpr int Left = Frame;
    constexpr int RightEnd = 100 - 2 * Frame - Frame;
    struct Case {
        const char* name;
        std::string text;
        std::uint8_t vert;
        std::uint8_t horz;
        std::vector<Drawn> expected;
    };
    const std::string wide(15, 'w'); // 150 wide
    const Case cases[] = {
        {"one row, top left",
         "ab cd ef",
         0,
         0,
         {{Left, 0, "ab"}, {Left + 25, 0, "cd"}, {Left + 50, 0, "ef"}}},
        // Centred rows do not move for the frame.
        {"one row, centred", "ab cd ef", 1, 1, {{15, 90, "ab"}, {40, 90, "cd"}, {65, 90, "ef"}}},
        {"one row, bottom right", // the row is 70 wide
         "ab cd ef",
         2,
         2,
         {{RightEnd - 70, 180, "ab"}, {RightEnd - 45, 180, "cd"}, {RightEnd - 20, 180, "ef"}}},
        {"unknown alignment counts as 0",
         "ab cd ef",
         7,
         9,
         {{Left, 0, "ab"}, {Left + 25, 0, "cd"}, {Left + 50, 0, "ef"}}},
        {"wrapping",
         "abcd efgh ij",
         0,
         0,
         {{Left, 0, "abcd"}, {Left + 45, 0, "efgh"}, {Left, 30, "ij"}}},
        // A too-wide first word leaves the first row empty.
        {"too wide first word", wide + " ab", 0, 0, {{Left, 30, wide}, {Left, 60, "ab"}}},
        // Right-aligned, a too-wide word begins where a left-aligned one does.
        {"too wide, right", "ab " + wide, 0, 2, {{RightEnd - 20, 0, "ab"}, {Left, 30, wide}}},
        // Centred, a too-wide word overflows both edges.
        {"too wide, centred",
         "ab " + wide + " cd",
         1,
         1,
         {{40, 60, "ab"}, {-25, 90, wide}, {40, 120, "cd"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLines();
        const auto s = makeSettings(c.vert, c.horz);
        LayoutWords(c.text, surface, 100, s);
        surface.clear();
        DrawPage(surface, 100, 200, 30, 5, s, Frame);
        EXPECT_EQ(drawnOn(surface), c.expected);
        for (const auto& d : surface.callsOf(Kind::Draw))
            EXPECT_EQ(d.color, TextColor);
        expectBalancedFonts();
    }
}

TEST_F(Engine, PageHeightAndAlignOffset) {
    EXPECT_EQ(PageHeight(100, 5, 10), 0);
    const auto s = makeSettings();
    LayoutWords("abcd efgh ij", surface, 100, s);
    EXPECT_EQ(PageHeight(100, 5, 10), 60);
    EXPECT_EQ(AlignOffset(100, 75, 5, 0), 0);
    EXPECT_EQ(AlignOffset(100, 75, 5, 1), 15);
    EXPECT_EQ(AlignOffset(100, 75, 5, 2), 30);
    EXPECT_EQ(AlignOffset(100, 75, 5, 3), 0);
    EXPECT_EQ(AlignOffset(100, 156, 5, 1), -25); // div truncates toward zero
}

TEST_F(Engine, TooManyWordsDrawNothing) {
    const auto s = makeSettings();
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += "a ";
    EXPECT_EQ(LayoutWords(text, surface, 100, s), 601);
    surface.clear();
    DrawPage(surface, 100000, 200, 30, 5, s, NoFrame);
    DrawWordRow(surface, 100000, 200, 30, 5, s);
    EXPECT_TRUE(surface.callsOf(Kind::Draw).empty());
    EXPECT_EQ(RowWidth(0), 500 * 10);
    DropFirstRowWord();
    EXPECT_EQ(Lines.Count, 499);
}

// Modes 1 to 3 on a 200 x 300 panel with a frame 2 wide; line 1 "ab cd"
// (45 wide), line 2 "ef" (20 wide), line 3 never filled; LineCount 3, Vhag
// 30, Hhag 5. Lines keep a sixth of their height (3) from the left edge, more
// than the frame's width; right-aligned ones end a frame's width before the
// drawing area's end (200 - 2 * Frame), further in than that sixth.
TEST_F(Engine, DrawLinesModes) {
    constexpr int Frame = 2;
    constexpr int RightEnd = 200 - 2 * Frame - Frame;
    using Routine = void (*)(Surface&, int, int, int, int, const TDisplaySettings&, int);
    struct Expect {
        Drawn d;
        std::uint32_t color;
    };
    struct Case {
        const char* name;
        Routine routine;
        std::uint8_t vert;
        std::uint8_t horz;
        int current;
        std::vector<Expect> expected;
    };
    const Case cases[] = {
        {"rising, top left",
         DrawRisingLines,
         0,
         0,
         0,
         {{{3, 60, "ab"}, ActiveColor}, {{28, 60, "cd"}, ActiveColor}, {{3, 30, "ef"}, TextColor}}},
        {"rising, centred",
         DrawRisingLines,
         1,
         1,
         0,
         {{{77, 170, "ab"}, ActiveColor},
          {{102, 170, "cd"}, ActiveColor},
          {{90, 140, "ef"}, TextColor}}},
        {"rising, bottom right",
         DrawRisingLines,
         2,
         2,
         0,
         {{{RightEnd - 45, 280, "ab"}, ActiveColor},
          {{RightEnd - 20, 280, "cd"}, ActiveColor},
          {{RightEnd - 20, 250, "ef"}, TextColor}}},
        {"falling, top left",
         DrawFallingLines,
         0,
         0,
         0,
         {{{3, 0, "ab"}, ActiveColor}, {{28, 0, "cd"}, ActiveColor}, {{3, 30, "ef"}, TextColor}}},
        {"falling, bottom",
         DrawFallingLines,
         2,
         0,
         0,
         {{{3, 220, "ab"}, ActiveColor},
          {{28, 220, "cd"}, ActiveColor},
          {{3, 250, "ef"}, TextColor}}},
        {"page, current line 2",
         DrawPageLines,
         0,
         0,
         2,
         {{{3, 0, "ab"}, TextColor}, {{28, 0, "cd"}, TextColor}, {{3, 30, "ef"}, ActiveColor}}},
        {"page, unknown alignment",
         DrawPageLines,
         5,
         5,
         1,
         {{{3, 0, "ab"}, ActiveColor}, {{28, 0, "cd"}, ActiveColor}, {{3, 30, "ef"}, TextColor}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLines();
        Lines.Items[1] = TStroka{20, 45, "ab cd"};
        Lines.Items[2] = TStroka{20, 20, "ef"};
        Lines.Current = c.current;
        surface.clear();
        c.routine(surface, 200, 300, 30, 5, makeSettings(c.vert, c.horz), Frame);
        const auto draws = surface.callsOf(Kind::Draw);
        ASSERT_EQ(draws.size(), c.expected.size());
        for (std::size_t i = 0; i < draws.size(); ++i) {
            EXPECT_EQ((Drawn{draws[i].x, draws[i].y, draws[i].bytes}), c.expected[i].d);
            EXPECT_EQ(draws[i].color, c.expected[i].color) << i;
        }
        expectBalancedFonts();
    }
}

// Aligned text on a panel 100 wide with frames of several widths (the
// drawing area is 100 - 2 * frame wide): left- and right-aligned text that
// fits the room between the margins keeps at least the frame's width from
// the frame on both sides; wider text begins where left-aligned text begins;
// centred text lies where it lies without a frame. Characters 10 wide.
TEST_F(Engine, AlignedTextKeepsAFrameWidthFromTheFrame) {
    constexpr int W = 100;
    struct Case {
        int frame;
        std::string text;
        bool fitsTheRoom;
    };
    const Case cases[] = {
        {0, "ab cd", true},        {1, "ab cd", true},        {2, "ab cd", true},
        {8, "ab cd", true},        {0, "abcdefgh", true},     {2, "abcdefgh", true},
        {8, "abcdefgh", false},    {0, "abcdefghijk", false}, {1, "abcdefghijk", false},
        {8, "abcdefghijk", false}, {25, "ab", false},         {-3, "ab cd", true},
    };
    // The text drawn by the static page or by falling lines.
    const auto draw = [this](bool page, std::uint8_t horz, int frame, const std::string& text) {
        ClearLines();
        auto s = makeSettings(0, horz);
        s.setLineCount(1);
        if (page) {
            LayoutWords(text, surface, W, s);
        } else {
            TextSize size;
            Lines.Items[1] = TStroka{20, MeasureLine(surface, 5, text, s, size), text};
        }
        surface.clear();
        if (page)
            DrawPage(surface, W, 200, 30, 5, s, frame);
        else
            DrawFallingLines(surface, W, 200, 30, 5, s, frame);
        expectBalancedFonts();
        return drawnOn(surface);
    };
    for (const auto& c : cases) {
        for (const bool page : {true, false}) {
            SCOPED_TRACE(::testing::Message() << (page ? "page" : "lines") << ", frame " << c.frame
                                              << ", \"" << c.text << "\"");
            const int margin = std::max(0, c.frame);
            for (const std::uint8_t horz : {0, 2}) {
                SCOPED_TRACE(horz == 0 ? "left" : "right");
                const std::vector<Drawn> drawn = draw(page, horz, c.frame, c.text);
                ASSERT_FALSE(drawn.empty());
                const int left = drawn.front().x;
                const int right = drawn.back().x + 10 * static_cast<int>(drawn.back().text.size());
                if (c.fitsTheRoom) {
                    EXPECT_GE(left, margin);
                    EXPECT_LE(right, W - 2 * margin - margin);
                } else {
                    EXPECT_EQ(left, draw(page, 0, c.frame, c.text).front().x);
                    EXPECT_GE(left, margin);
                }
            }
            EXPECT_EQ(draw(page, 1, c.frame, c.text), draw(page, 1, 0, c.text));
        }
    }
}

TEST_F(Engine, DrawLinesPiecesKeepTheirCharsetAndGaps) {
    // Two spaces make an empty piece that draws nothing but takes a gap.
    Lines.Items[1] = TStroka{20, 0, "#&001ab  #&003cd"};
    auto s = makeSettings();
    s.setLineCount(1);
    DrawFallingLines(surface, 200, 300, 30, 5, s, NoFrame);
    const auto draws = surface.callsOf(Kind::Draw);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ((Drawn{draws[0].x, draws[0].y, draws[0].bytes}), (Drawn{3, 0, "ab"}));
    EXPECT_EQ(draws[0].font.CharSet, 0);
    EXPECT_EQ((Drawn{draws[1].x, draws[1].y, draws[1].bytes}), (Drawn{33, 0, "cd"}));
    EXPECT_EQ(draws[1].font.CharSet, 177);

    // A line count of 0 draws nothing; a huge one stays within the table.
    surface.clear();
    s.setLineCount(0);
    DrawRisingLines(surface, 200, 300, 30, 5, s, NoFrame);
    EXPECT_TRUE(surface.callsOf(Kind::Draw).empty());
    s.setLineCount(0x7FFFFFFF); // the low 16 bits: 65535 lines
    DrawRisingLines(surface, 200, 300, 30000, 5, s, NoFrame);
    EXPECT_EQ(surface.callsOf(Kind::Draw).size(), 2u);
    expectBalancedFonts();
}

TEST_F(Engine, DrawWordRowCentresVertically) {
    AppendRowWord("ab", 20, 20);
    AppendRowWord("#&001cde", 30, 40);
    AppendRowWord("f", 10, 20);
    surface.clear();
    DrawWordRow(surface, 200, 101, 30, 5, makeSettings(2, 2)); // alignment is not used
    EXPECT_EQ(drawnOn(surface),
              (std::vector<Drawn>{{0, 40, "ab"}, {25, 30, "cde"}, {60, 40, "f"}}));
    EXPECT_EQ(surface.callsOf(Kind::Draw)[1].font.CharSet, 0);
    expectBalancedFonts();
}

TEST_F(Engine, DrawTickerCharacterByCharacter) {
    struct Case {
        std::uint8_t vert;
        int y;
    };
    for (const auto& c : {Case{0, 0}, Case{1, 140}, Case{2, 280}, Case{4, 0}}) {
        SCOPED_TRACE(c.vert);
        ClearLines();
        Lines.Items[20] = TStroka{20, 0, "#&002a#&001 #&003b" + std::string("#&002") + Abv[0]};
        surface.clear();
        DrawTicker(surface, 400, 300, 5, makeSettings(c.vert, 2));
        EXPECT_EQ(
            drawnOn(surface),
            (std::vector<Drawn>{
                {5, c.y, "a"}, {15, c.y, " "}, {30, c.y, "b"}, {40, c.y, std::string(1, Abv[0])}}));
        const auto draws = surface.callsOf(Kind::Draw);
        EXPECT_EQ(draws[0].font.CharSet, 204);
        EXPECT_EQ(draws[1].font.CharSet, 0);
        EXPECT_EQ(draws[2].font.CharSet, 177);
        EXPECT_EQ(surface.callsOf(Kind::SelectFont).size(), 4u); // one font per character
        expectBalancedFonts();
    }
}

TEST_F(Engine, DrawBlankDrawsNothing) {
    LayoutWords("ab cd", surface, 400, makeSettings());
    surface.clear();
    DrawBlank(surface, 400, 300, 30, 5, makeSettings());
    EXPECT_TRUE(surface.callsOf(Kind::Draw).empty());
    EXPECT_TRUE(surface.callsOf(Kind::Fill).empty());
}

TEST_F(Engine, DrawWordUsesTextColorAndMarkerCharset) {
    const auto s = makeSettings();
    DrawWord(surface, "#&003xy", 7, 9, s);
    const auto draws = surface.callsOf(Kind::Draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ((Drawn{draws[0].x, draws[0].y, draws[0].bytes}), (Drawn{7, 9, "xy"}));
    EXPECT_EQ(draws[0].font.CharSet, 177);
    EXPECT_EQ(draws[0].color, TextColor);
    EXPECT_EQ(DrawX, 7);
    EXPECT_EQ(DrawY, 9);
}

} // namespace
} // namespace tvx::engine
