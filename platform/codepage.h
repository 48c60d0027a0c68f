#pragma once
// Conversions between the 8-bit Windows code pages and Unicode, over iconv.
//
// Known code pages: 1250-1258, 866, 874 and 20866 (KOI8-R). A byte or character the target
// lacks becomes the replacement given (by default "?"). Thread-safe: each
// call opens its own conversion descriptor (cached per thread).

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvx::codepage {

// The code page of a Windows charset code: 0->1252, 204->1251, 177->1255,
// 161->1253, 162->1254, 186->1257, 238->1250, 178->1256, 163->1258,
// 222->874, anything else->1252.
int ofCharset(std::uint8_t charset);

bool isKnown(int codePage);

// Decodes bytes of the code page (1252 for an unknown one) to Unicode.
QString toUnicode(std::string_view bytes, int codePage);
// Encodes Unicode text; characters the code page lacks become `replacement`.
std::string fromUnicode(const QString& text, int codePage, char replacement = '?');

// Convenience: UTF-8 in, code page out, and back.
std::string fromUtf8(std::string_view utf8, int codePage, char replacement = '?');
std::string toUtf8(std::string_view bytes, int codePage);

// One byte of code page `from` re-encoded in code page `to`; a character that
// `to` lacks gives `replacement`. Bytes below 128 stay.
std::string recode(std::string_view bytes, int from, int to, char replacement = '?');

} // namespace tvx::codepage
