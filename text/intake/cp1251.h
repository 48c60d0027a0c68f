#pragma once
// Unicode text to code page 1251 for the reader's files, and the closest
// forms of the characters that the code page lacks: one table for every
// path of intake.

#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvx::intake {

// The code page 1251 byte of each UTF-16 unit; 0 where the code page has none
// (and for U+0000 itself).
const std::array<std::uint8_t, 65536>& cp1251Bytes();

// What stands in the reader's text for a character that code page 1251
// lacks, or that the code page has only as another sign (² is "І" there):
// Unicode text made of characters that the code page has, the same on every
// path. "×" → "x", "²" → "2", "½" → "1/2", "μ" → "мк", other Greek
// letters → their Latin names, bullets → "-", a letter with marks → its
// letters ("é" → "e", "ł" → "l"); empty for what is left out (box drawing,
// combining marks, format characters, controls); "?" where nothing is closer.
QString closestForm(char32_t c);

// `text` in code page 1251; a character the code page lacks becomes its
// closestForm.
std::string toCp1251(const QString& text);

// The code page 1251 text of each byte of an 8-bit code page (866, 20866):
// the byte's character, else its closestForm.
const std::array<std::string, 256>& cp1251FormsOf(int codePage);

} // namespace tvx::intake
