/*
 * Connects a program to a translation library opened at run time and collects the texts it fails
 * to translate. Loading fills the entry pointers, and the lookups test them before calling, so an
 * absent library or entry just means no translation. The pointers are valid only while the library
 * is loaded, which is why loading and freeing both clear them.
 */
#include "common/translation_library.h"

#include "common/translation_abi.h"
#include "platform/codepage.h"
#include "platform/library_loader.h"

#include <QSaveFile>

namespace tvx {
namespace {

constexpr int CodePage = 1251;

// Module-level state of the binding: the library, its entries, the list of
// misses and the text pointer handed to GetPerevod (the library may replace it).
DynamicLibrary library;
TGetPerevod getPerevod = nullptr;
TSetRusToTextFile setRusToTextFile = nullptr;
THomeTvxnew homeTvxnew = nullptr;
QStringList untranslated;
const char* lookupText = nullptr;

void forgetEntries() {
    getPerevod = nullptr;
    setRusToTextFile = nullptr;
    homeTvxnew = nullptr;
}

bool writeUntranslated() {
    QByteArray content;
    for (const QString& t : untranslated) {
        const std::string bytes = codepage::fromUnicode(t, CodePage);
        content.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
        content.append("\r\n");
    }
    QSaveFile file(QStringLiteral("sRusNew.txt"));
    // QSaveFile replaces the old file only at commit, so a failed or short write leaves it as it
    // was.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
           file.commit();
}

} // namespace

void LoadTranslationLibrary(const QString& folder) {
    // A repeated load drops the former library first; if the new one fails to load, the entries
    // stay null and lookups give false.
    library.unload();
    forgetEntries();
    QString name = folder;
    if (!name.isEmpty() && !name.endsWith(QLatin1Char('/')))
        name += QLatin1Char('/');
    name += QLatin1String(TranslationLibraryFileName);
    if (library.load(name)) {
        getPerevod = library.entry<TGetPerevod>("GetPerevod");
        setRusToTextFile = library.entry<TSetRusToTextFile>("SetRusToTextFile");
        homeTvxnew = library.entry<THomeTvxnew>("HomeTvxnew");
    }
    untranslated.clear();
}

void FreeTranslationLibrary(bool dumpUntranslated) {
    // The dump comes first: it needs the entry and the list that the lines below clear.
    if (dumpUntranslated) {
        try {
            if (library.isLoaded() && setRusToTextFile)
                setRusToTextFile("RusStroki.txt");
            writeUntranslated();
        } catch (...) {
            // The library's failure skips the rest of the dump, quietly.
        }
    }
    forgetEntries();
    library.unload();
    untranslated.clear();
    // It may point into the memory of the library just unloaded.
    lookupText = nullptr;
}

bool lookupCanTranslate() {
    return library.isLoaded() && getPerevod;
}

bool libraryTranslates(const QString& text) {
    const std::string bytes = codepage::fromUnicode(text, CodePage);
    if (bytes.empty() || !lookupCanTranslate())
        return false;
    // The library may move this local pointer; only the yes or no is used. The call also ends the
    // validity of a translation got earlier from LookupTranslation.
    const char* pointer = bytes.c_str();
    std::uint16_t word = 0;
    return getPerevod(2, &pointer, &word);
}

bool LookupTranslation(std::uint16_t kind, const char** text, std::uint16_t* word) {
    if (!text || !*text || !**text || !library.isLoaded() || !getPerevod)
        return false;
    lookupText = *text;
    std::uint16_t localWord = 0;
    const bool found = getPerevod(kind, &lookupText, &localWord);
    if (word)
        *word = localWord;
    *text = lookupText;
    if (!found && lookupText) {
        const QString miss = codepage::toUnicode(lookupText, CodePage);
        // Of "Файл" and "ФАЙЛ" only the spelling missed first is kept.
        if (!untranslated.contains(miss, Qt::CaseInsensitive))
            untranslated.append(miss);
    }
    return found;
}

QString GetHomePage(const QString& defaultAddress) {
    if (!library.isLoaded() || !homeTvxnew)
        return defaultAddress;
    const char* address = homeTvxnew();
    // A null address gives an empty string, not the default.
    return address ? codepage::toUnicode(address, CodePage) : QString();
}

const QStringList& UntranslatedTexts() {
    return untranslated;
}

} // namespace tvx
