#pragma once
// Unicode text to code page 1251 for the reader's files.

#include <QString>
#include <array>
#include <cstdint>
#include <string>

namespace tvx::intake {

// The code page 1251 byte of each UTF-16 unit; 0 where the code page has none
// (and for U+0000 itself).
const std::array<std::uint8_t, 65536>& Cp1251Bytes();

// `text` in code page 1251. A character the code page lacks becomes its
// closest letter where one exists (é → e, ﬁ → fi, ø → o), else "?".
std::string ToCp1251(const QString& text);

} // namespace tvx::intake
