#pragma once
// The entries of the translation library "TvxTLT.so", as both sides declare
// them. They have C linkage; every text is zero-terminated in code page 1251.
//
//   GetPerevod(kind, &text, &word): looks the text up. True when found; text
//     then points at the translation, which belongs to the library and stays
//     valid until the next call. This system passes kind 2 and ignores word.
//   SetRusToTextFile(fileName): writes the library's list of source texts
//     to that file (test mode).
//   HomeTvxnew(): the address of the maker's home page.

#include <cstdint>

extern "C" {
using TGetPerevod = bool (*)(std::uint16_t kind, const char** text, std::uint16_t* word);
using TSetRusToTextFile = void (*)(const char* fileName);
using THomeTvxnew = const char* (*)();
}

namespace tvx {
inline constexpr char TranslationLibraryFileName[] = "TvxTLT.so";
} // namespace tvx
