#pragma once
// The translation hook and the translation of single texts.
//
// Every Russian text of the user interface passes through TranslateText
// before it is shown. The hook is set once by each program's main routine
// (normally to LookupTranslation); without it texts stay as written. Texts
// cross the hook zero-terminated in code page 1251. User-interface thread only.

#include <QString>
#include <cstdint>

namespace tvx {

// kind: the lookup kind (this system passes 2); text: in, the text; out, the
// translation or the input unchanged; word: filled by the hook. True when a
// translation was found.
using TTranslateHook = bool (*)(std::uint16_t kind, const char** text, std::uint16_t* word);

// The hook; null until a main routine sets it.
extern TTranslateHook TranslateHook;

// The translation of one text, or the text itself. An empty text, or one that
// code page 1251 cannot carry whole, never reaches the hook. An exception
// from the hook leaves the text untranslated.
QString TranslateText(const QString& text);

// The library holds one text per line, so line breaks leave the control
// range for a lookup: Hide turns every character c with 0 < c < 32, c != 9
// into c - 9 taken modulo 256 as a code page 1251 byte (CR becomes 4, LF 1);
// Restore turns every such c into c + 9. TAB, zero and characters from 32 up
// are never touched.
QString HideControlChars(const QString& text);
QString RestoreControlChars(const QString& text);

} // namespace tvx
