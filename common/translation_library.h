#pragma once
// The binding of the translation library "TvxTLT.so".
//
// Calling order in each program: LoadTranslationLibrary(its folder); set
// TranslateHook to LookupTranslation; create, TranslateForm and show forms;
// TranslateText for texts built at run time; at the very end
// FreeTranslationLibrary(test mode). Every failure is quiet: without the
// library the Russian texts stay as they are. User-interface thread only.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace tvx {

// Loads folder + "/" + "TvxTLT.so" (a folder that ends in "/" gets none
// added; an empty folder leaves the bare name to the system's library path)
// and looks up its entries; a missing entry stays unused. Starts an empty
// list of untranslated texts.
void LoadTranslationLibrary(const QString& folder);

// With dumpUntranslated: when the library is loaded, asks it to write its
// source texts to "RusStroki.txt"; then writes the untranslated texts to
// "sRusNew.txt" in the current folder, one per line ended by CR LF, in code
// page 1251 (empty without a library). Then unloads the library.
void FreeTranslationLibrary(bool dumpUntranslated);

// The hook's shape (see TranslateHook). False, changing nothing, for a null or
// empty text or without the library's lookup entry. A text the library does
// not know is added to UntranslatedTexts unless an equal one (ignoring letter
// case) is there already.
bool LookupTranslation(std::uint16_t kind, const char** text, std::uint16_t* word);

// LookupTranslation can find anything: the library is loaded with its lookup entry.
bool lookupCanTranslate();
// The library translates `text` (a question of the programs, not a text
// shown: a miss is not collected).
bool libraryTranslates(const QString& text);

// The library's home-page address (empty when it gives an empty text), or
// `defaultAddress` without the library or its entry.
QString GetHomePage(const QString& defaultAddress);

// The texts the library did not know, in the order of their first miss.
const QStringList& UntranslatedTexts();

} // namespace tvx
