/*
 * Checks the code page conversions against fixed bytes: which page a charset number selects, then
 * text going to and from UTF-8, with "?" for characters the target page lacks.
 */
#include "platform/codepage.h"

#include <QString>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace tvx {
namespace {

TEST(CodePage, CharsetTable) {
    const std::pair<int, int> rows[] = {{0, 1252},   {204, 1251}, {177, 1255}, {161, 1253},
                                        {162, 1254}, {186, 1257}, {238, 1250}, {178, 1256},
                                        {163, 1258}, {222, 874},  {1, 1252},   {255, 1252}};
    for (auto [charset, cp] : rows)
        EXPECT_EQ(codepage::ofCharset(static_cast<std::uint8_t>(charset)), cp) << charset;
}

TEST(CodePage, RoundTripsAndReplacement) {
    const std::string privet1251 = "\xCF\xF0\xE8\xE2\xE5\xF2"; // Привет
    EXPECT_EQ(codepage::toUtf8(privet1251, 1251), "Привет");
    EXPECT_EQ(codepage::fromUtf8("Привет", 1251), privet1251);
    // Hebrew stays in reading order: F9 is shin, the first letter, though displayed rightmost.
    EXPECT_EQ(codepage::fromUtf8("שלום", 1255), "\xF9\xEC\xE5\xED");
    // One mark per letter, not per UTF-8 byte, which would give twelve.
    EXPECT_EQ(codepage::fromUtf8("Привет", 1252), "??????");
    // The emoji is four UTF-8 bytes and two UTF-16 units, yet must give a single mark.
    EXPECT_EQ(codepage::fromUtf8("a😀b", 1251), "a?b");
    // Code page 866 to 1251: Cyrillic letters map, a box-drawing sign does not.
    EXPECT_EQ(codepage::recode("\x8F\xE0\xA8 \xC4", 866, 1251), "\xCF\xF0\xE8 ?");
    for (int cp : {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 866, 874}) {
        // An unknown page ends the whole test here, skipping the pages after it.
        ASSERT_TRUE(codepage::isKnown(cp));
        EXPECT_EQ(codepage::toUtf8("abc", cp), "abc") << cp;
    }
    EXPECT_EQ(codepage::toUnicode("\xE9", 1252), QString(QChar(0xE9)));
}

} // namespace
} // namespace tvx
