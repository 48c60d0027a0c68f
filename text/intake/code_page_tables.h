#pragma once
// The 8-bit code pages that plain text comes in and the reader's files are
// written in (1251, 1252, 866, 20866 = KOI8-R) as tables in the program:
// reading a book then loads no converter and builds no table first.

#include <array>

namespace tvx::intake {

// The characters of bytes 128..255 of `codePage` (U+FFFD where it has
// none), or nullptr for a code page not among the four.
const std::array<char16_t, 128>* highCharactersOf(int codePage);

// The character of one byte of one of the four code pages (below 128 the
// byte itself; U+FFFD where the code page has none or is another one).
char16_t characterOf(unsigned char byte, int codePage);

} // namespace tvx::intake
