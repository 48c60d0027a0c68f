/*
 * Pins the display settings record byte by byte and the conversion between its font block and a Qt
 * font. The record tests reach the same bytes by three routes, the typed accessors, the table of
 * named fields and the raw data, so a field that moves or changes size shows up as a disagreement
 * between them. Each of these tests builds its own record and shares nothing. The font tests go
 * from block to font, or from font to block, and run in a fixture that first makes sure a Qt
 * application object exists.
 */
#include "settings/display_settings.h"
#include "settings/font_conversion.h"

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <map>

namespace tvx {
namespace {

// Every named field of the record at its documented offset and size.
TEST(DisplaySettings, FieldTableMatchesLayout) {
    struct Row {
        const char* name;
        int offset;
        int size;
    };
    const Row rows[] = {
        {"VertAlign", 0, 1},          {"HorzAlign", 1, 1},
        {"StatusBarVisible", 2, 1},   {"SpeedIndicatorOn", 4, 2},
        {"LineColor", 20, 4},         {"LineVisible", 24, 1},
        {"ReadIndicatorOn", 26, 2},   {"ShowUnit", 28, 4},
        {"PageSize", 32, 4},          {"Font.Height", 36, 4},
        {"Font.Width", 40, 4},        {"Font.Escapement", 44, 4},
        {"Font.Orientation", 48, 4},  {"Font.Weight", 52, 4},
        {"Font.Italic", 56, 1},       {"Font.Underline", 57, 1},
        {"Font.StrikeOut", 58, 1},    {"Font.CharSet", 59, 1},
        {"Font.OutPrecision", 60, 1}, {"Font.ClipPrecision", 61, 1},
        {"Font.Quality", 62, 1},      {"Font.PitchAndFamily", 63, 1},
        {"Font.FaceName", 64, 32},    {"TextColor", 96, 4},
        {"BackColor", 100, 4},        {"SpeedDelay", 104, 4},
        {"UseTextLength", 108, 1},    {"MarginLeft", 112, 4},
        {"MarginTop", 116, 4},        {"MarginRight", 120, 4},
        {"MarginBottom", 124, 4},     {"FullScreen", 128, 1},
        {"StopOnFocusLoss", 129, 1},  {"DelayCapital", 132, 4},
        {"DelayComma", 136, 4},       {"DelayStop", 140, 4},
        {"DelayStopNewLine", 144, 4}, {"UseWordRepeats", 148, 1},
        {"KeepStatusBar", 149, 1},    {"MoveMode", 152, 4},
        {"LineCount", 156, 4},        {"PauseOn", 160, 1},
        {"PauseLength", 164, 4},      {"ActiveLineColor", 168, 4},
        {"CharCount", 172, 4},        {"LengthFactor", 176, 4},
        {"RightToLeft", 180, 1},      {"WordGap", 184, 4},
        {"LineGap", 188, 4},          {"EditionIndex", 192, 4},
    };
    // Fields are compared by position, so the single fields come first, in offset order, followed
    // by the three profiles.
    std::vector<Row> expected(std::begin(rows), std::end(rows));
    const char* profileFields[] = {"Top",         "Left",      "Width",          "Height",
                                   "WindowState", "ShowHints", "ToolbarVisible", "MainMenuVisible",
                                   "StayOnTop"};
    // Offsets from the start of a profile; the first field is at 4, not 0. Profiles begin at byte
    // 196 and are 14128 bytes apart, so the Width of profile 2 lies at 196 + 2 * 14128 + 12 =
    // 28464.
    const int profileOffsets[] = {4, 8, 12, 16, 20, 24, 25, 26, 27};
    const int profileSizes[] = {4, 4, 4, 4, 4, 1, 1, 1, 1};
    // Expected rows keep only pointers into these strings. The vector must therefore be complete
    // before the first c_str() is taken: growing it later would move the strings and leave the
    // pointers dangling.
    std::vector<std::string> names;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 9; ++i)
            names.push_back("Profiles[" + std::to_string(k) + "]." + profileFields[i]);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 9; ++i)
            expected.push_back({names[static_cast<size_t>(k) * 9 + static_cast<size_t>(i)].c_str(),
                                196 + 14128 * k + profileOffsets[i], profileSizes[i]});

    const auto& fields = allFields();
    ASSERT_EQ(fields.size(), expected.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(fields[i].name, expected[i].name);
        EXPECT_EQ(fields[i].offset, expected[i].offset);
        EXPECT_EQ(fields[i].size, expected[i].size);
    }
    // Writing each field through its name touches exactly its own bytes, little-endian.
    for (const FieldInfo& f : fields) {
        // The face name takes text, not a number, so the numeric patterns below don't apply to it.
        if (f.type == FieldInfo::Type::FaceName)
            continue;
        TDisplaySettings s;
        // The patterns are 0xAB, 0xABCD and 0x12345678, the widest that suit each size. Their
        // bytes are all nonzero, so a write that spills over a field's edge shows up in the zeroed
        // record.
        ASSERT_TRUE(setFieldValueText(s, f,
                                      f.size == 1   ? "171"
                                      : f.size == 2 ? "43981"
                                                    : "305419896"));
        for (int b = 0; b < TDisplaySettings::Size; ++b) {
            const bool inside = b >= f.offset && b < f.offset + f.size;
            if (!inside) {
                ASSERT_EQ(s.data()[b], 0) << f.name << " wrote byte " << b;
            }
        }
        // Little-endian order puts the lowest byte first: 0x12345678 starts with 0x78, and 0xABCD
        // with 0xCD.
        if (f.size == 4) {
            EXPECT_EQ(s.data()[f.offset], 0x78) << f.name;
        } else if (f.size == 2) {
            EXPECT_EQ(s.data()[f.offset], 0xCD) << f.name;
        }
    }
    static_assert(sizeof(TDisplaySettings) == TDisplaySettings::Size);
}

TEST(DisplaySettings, TypedAccessorsUseTheSameBytes) {
    TDisplaySettings s;
    // As a 32-bit number -2 is 0xFFFFFFFE, so byte 104 holds 0xFE and the top byte, 107, holds
    // 0xFF.
    s.setSpeedDelay(-2);
    EXPECT_EQ(s.data()[104], 0xFE);
    EXPECT_EQ(s.data()[107], 0xFF);
    s.profile(2).setWidth(900);
    // Profile 2 starts at 28452 and its Width is 12 bytes in; 900 is 0x0384, stored as 0x84, 0x03.
    EXPECT_EQ(s.data()[28452 + 12], 0x84);
    EXPECT_EQ(s.data()[28452 + 13], 0x03);
    EXPECT_EQ(fieldValueText(s, *findField("Profiles[2].Width")), "900");
    EXPECT_EQ(fieldValueText(s, *findField("SpeedDelay")), "-2");
    // Colours read back as unsigned: the same four 0xFF bytes in SpeedDelay would read as -1.
    s.setTextColor(0xFFFFFFFFu);
    EXPECT_EQ(fieldValueText(s, *findField("TextColor")), "4294967295");
}

TEST(DisplaySettings, ReservedBytesSurviveFieldChanges) {
    TDisplaySettings s;
    // A pattern that differs from byte to byte also exposes bytes that were moved, which a
    // constant fill would hide.
    for (int i = 0; i < TDisplaySettings::Size; ++i)
        s.data()[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const TDisplaySettings before = s;
    s.setSpeedDelay(123);
    s.setFont(s.Font());
    s.profile(1).setStayOnTop(1);
    // Marks the bytes that belong to a named field; the rest are reserved and must come through
    // the setters unchanged.
    std::vector<bool> named(TDisplaySettings::Size, false);
    for (const FieldInfo& f : allFields())
        for (int b = f.offset; b < f.offset + f.size; ++b)
            named[static_cast<size_t>(b)] = true;
    for (int b = 0; b < TDisplaySettings::Size; ++b)
        if (!named[static_cast<size_t>(b)]) {
            ASSERT_EQ(s.data()[b], before.data()[b]) << "reserved byte " << b;
        }
    // Byte 3 is the gap between StatusBarVisible and SpeedIndicatorOn; 42580 = 196 + 3 * 14128 is
    // the first byte after the last profile.
    EXPECT_EQ(s.data()[3], before.data()[3]);
    EXPECT_EQ(s.data()[42580], before.data()[42580]);
}

TEST(DisplaySettings, AlignParts) {
    std::uint16_t w = 0x0102; // horizontal 1, vertical 2
    // Part 0 is the low byte and part 1 the high byte, so 0x0102 becomes 0x0202 here and 0x0200
    // once part 0 is cleared.
    SetAlignPart(w, 1, 2);
    EXPECT_EQ(GetAlignPart(w, 0), 2);
    EXPECT_EQ(GetAlignPart(w, 1), 2);
    SetAlignPart(w, 0, 0);
    EXPECT_EQ(w, 0x0200);
    // A part number other than 0 or 1 leaves the word as it was.
    SetAlignPart(w, 5, 9);
    EXPECT_EQ(w, 0x0200);
    TDisplaySettings s;
    s.setAlignWord(w);
    EXPECT_EQ(s.VertAlign(), 0);
    EXPECT_EQ(s.HorzAlign(), 2);
}

TEST(DisplaySettings, FaceNameIsCodePage1251) {
    TDisplaySettings s;
    ASSERT_TRUE(setFieldValueText(s, *findField("Font.FaceName"), "Шрифт"));
    // Five letters make five bytes in the record, though the UTF-8 text passed in has ten.
    EXPECT_EQ(s.Font().faceName(), "\xD8\xF0\xE8\xF4\xF2");
    EXPECT_EQ(fieldValueText(s, *findField("Font.FaceName")), "Шрифт");
    // The field is 32 bytes long, and a name that would fill all of them is refused. Also refused
    // are a number too large for its field and a number with trailing characters.
    EXPECT_FALSE(setFieldValueText(s, *findField("Font.FaceName"), std::string(32, 'x')));
    EXPECT_FALSE(setFieldValueText(s, *findField("VertAlign"), "256"));
    EXPECT_FALSE(setFieldValueText(s, *findField("SpeedDelay"), "12x"));
}

class FontConversion : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QGuiApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals of this function.
        static int argc = 1;
        static char arg0[] = "test";
        static char* argv[] = {arg0, nullptr};
        if (!QGuiApplication::instance())
            app = new QGuiApplication(argc, argv); // lives until exit, as Qt expects
    }
    static inline QGuiApplication* app = nullptr;
};

// The trip is not symmetrical: a weight of 400 already counts as bold, and bold is written back as
// 1000. Height, character set, face name and colour do return unchanged.
TEST_F(FontConversion, Weight400ReadsBoldAndReturnsAs1000) {
    TFontBlock b;
    b.setFaceName("DejaVu Sans");
    b.Height = -30;
    b.Weight = 400;
    b.CharSet = 204;
    TPlatformFont f;
    FontFromBlock(b, 0x00112233, f);
    EXPECT_TRUE(f.font.bold());
    EXPECT_EQ(f.Color, 0x00112233u);
    EXPECT_EQ(f.CharSet, 204);
    EXPECT_EQ(f.font.pixelSize(), 30);
    TFontBlock back;
    std::uint32_t color = 0;
    FontToBlock(f, back, color);
    EXPECT_EQ(back.Weight, 1000);
    EXPECT_EQ(back.Height, -30);
    EXPECT_EQ(back.CharSet, 204);
    EXPECT_EQ(back.faceName(), "DejaVu Sans");
    EXPECT_EQ(color, 0x00112233u);
}

TEST_F(FontConversion, ItalicOnlyGivesWeightOne) {
    TPlatformFont f;
    f.font = QFont(QStringLiteral("DejaVu Sans"));
    f.font.setPixelSize(20);
    f.font.setItalic(true);
    TFontBlock b;
    std::uint32_t color = 1;
    FontToBlock(f, b, color);
    // A font that isn't bold gives weight 1, not 0 or 400, so reading the block back doesn't turn
    // it bold.
    EXPECT_EQ(b.Weight, 1);
    EXPECT_EQ(b.Italic, 1);
    EXPECT_EQ(b.Underline, 0);
    EXPECT_EQ(b.StrikeOut, 0);
    EXPECT_EQ(b.Width, 0);
    EXPECT_EQ(b.Escapement, 0);
    EXPECT_EQ(b.OutPrecision, 0);
}

TEST_F(FontConversion, StylesNeedExactlyOne) {
    TFontBlock b;
    // Only the value 1 switches a style on; 2 is nonzero but leaves italic off.
    b.Italic = 2;
    b.Underline = 1;
    b.StrikeOut = 0;
    b.Weight = 1;
    TPlatformFont f;
    FontFromBlock(b, 0, f);
    EXPECT_FALSE(f.font.italic());
    EXPECT_TRUE(f.font.underline());
    EXPECT_FALSE(f.font.bold());
}

// A negative height is the size of the characters themselves, so -40 gives 40 pixels. A positive
// one is the height of the whole cell, so the characters come out smaller.
TEST_F(FontConversion, HeightSignRuleAndWidthStretch) {
    TFontBlock b;
    b.setFaceName("DejaVu Sans");
    b.Height = -40;
    const QFont em = [&] {
        TPlatformFont f;
        FontFromBlock(b, 0, f);
        return f.font;
    }();
    b.Height = 40;
    const QFont cell = [&] {
        TPlatformFont f;
        FontFromBlock(b, 0, f);
        return f.font;
    }();
    EXPECT_EQ(em.pixelSize(), 40);
    EXPECT_LT(cell.pixelSize(), 40); // the cell includes the leading above the characters
    b.Height = -40;
    // An average width of 40 is more than this face has at 40 pixels, so the font must be
    // stretched beyond its normal 100 percent.
    b.Width = 40;
    const QFont wide = [&] {
        TPlatformFont f;
        FontFromBlock(b, 0, f);
        return f.font;
    }();
    EXPECT_GT(wide.stretch(), 100);
}

} // namespace
} // namespace tvx
