// The charset markers and the blank trimming shared by the reader and the engine.

#include "text/charset_marker.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace tvx {
namespace {

const std::string Abv = "\xE0\xE1\xE2"; // "абв" in code page 1251

class CharsetMarker : public ::testing::Test {
protected:
    void SetUp() override { SetDefaultCharset(0); }
    void TearDown() override { SetDefaultCharset(0); }
};

TEST_F(CharsetMarker, TakeCharsetAndStripMarkers) {
    struct Case {
        std::string word;
        std::string left;
        int charset;
    };
    const Case cases[] = {
        {"#&002#&001abc", "abc", 0}, // the last marker of the leading run decides
        {"#&001#&002" + Abv, Abv, 204},
        {"#&003", "", 177},
        {"ab#&002", "ab#&002", 7},   // no marker at the start: left as it is
        {"#&002ab#&001", "ab", 204}, // a later marker is removed without effect
        {"#&009xy", "xy", 7},        // an unknown marker is removed without effect
        {"#&0", "", 7},              // a cut marker takes what is left
        {"plain", "plain", 7},
        {"", "", 7},
    };
    for (const auto& c : cases) {
        std::string w = c.word;
        EXPECT_EQ(TakeCharset(w, 7), c.charset) << c.word;
        EXPECT_EQ(w, c.left) << c.word;
    }
    EXPECT_EQ(StripMarkers("ab#&002cd"), "abcd");
    EXPECT_EQ(StripMarkers("#&001#&002x#&003"), "x");
    EXPECT_EQ(StripMarkers("a#&"), "a");
    EXPECT_EQ(StripMarkers("#1&2"), "#1&2");

    std::string marker = "keep";
    MarkerOfCharset(5, marker);
    EXPECT_EQ(marker, "keep");
    for (auto [charset, expected] :
         {std::pair{0, "#&001"}, std::pair{204, "#&002"}, std::pair{177, "#&003"}}) {
        MarkerOfCharset(static_cast<std::uint8_t>(charset), marker);
        EXPECT_EQ(marker, expected);
    }
    SetDefaultCharset(177);
    EXPECT_EQ(GetDefaultCharset(), 177);
}

TEST(Blanks, Trimming) {
    struct Case {
        std::string in, leading, trailing, both;
    };
    const Case cases[] = {
        {" \t ab c \r\n", "ab c \r\n", " \t ab c", "ab c"},
        {" \x01 ", "", "", ""},
        {"", "", "", ""},
        {"\xE0", "\xE0", "\xE0", "\xE0"},
    };
    for (const auto& c : cases) {
        std::string r = "stale";
        TrimLeadingBlanks(c.in, r);
        EXPECT_EQ(r, c.leading);
        TrimTrailingBlanks(c.in, r);
        EXPECT_EQ(r, c.trailing);
        TrimBlanks(c.in, r);
        EXPECT_EQ(r, c.both);
    }
}

} // namespace
} // namespace tvx
