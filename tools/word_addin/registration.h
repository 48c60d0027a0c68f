#pragma once
// Installing the Writer add-in into the user's LibreOffice and removing it,
// with unopkg (an argument list, a time limit, its output kept quiet).
//
// The extension "TvxWord.oxt" lies in the program folder beside the library
// and the add-in's helper "WordToTvx". What is installed is a copy of it
// with the label translated and a "tavrinex.json" that names the helper and
// the add-in's own messages, so the add-in needs nothing else to find us.
// unopkg refuses to work for root without --shared, which would install for
// every user of the machine; registration then reports Refused.

#include <QString>
#include <cstdint>

namespace tvx::word {

inline constexpr char ExtensionIdentifier[] = "org.velmarok.tavrinex.word";
inline constexpr char ExtensionFileName[] = "TvxWord.oxt";
inline constexpr char HelperFileName[] = "WordToTvx";
inline constexpr char SettingsEntry[] = "tavrinex.json";
inline constexpr char LabelsEntry[] = "Addons.xcu";
// The label of the button and the menu entry, before translation.
inline constexpr char AddinLabel[] = "Прочитать текст с помощью программы Tavrinex";
// unopkg's time limit; its first run in a new profile takes a few seconds.
inline constexpr int UnopkgTimeoutMs = 120000;

// The registration entries' results; 0 is success, as the entries' callers expect.
enum class RegistrationStatus : std::int32_t {
    Done = 0,
    NoLibreOffice = 1, // no unopkg on PATH
    NoExtension = 2,   // the extension is missing beside the library, or no copy could be made
    Refused = 3,       // unopkg failed or timed out
};

// The add-in's texts after translation (TranslateText).
struct AddinTexts {
    QString label;        // the button's and the menu entry's
    QString caption;      // of the add-in's message boxes
    QString notInstalled; // the helper is gone
    QString failed;       // the helper could not be run, the copy not stored
};
AddinTexts addinTexts();

// Writes `copy`: `extension` with every label in its Addons.xcu replaced by
// texts.label and a tavrinex.json naming `helper` and the texts. False, with
// `copy` removed, when the extension cannot be read or the copy not written.
bool writeExtensionCopy(const QString& extension, const QString& copy, const QString& helper,
                        const AddinTexts& texts);

// Installs the copy of `folder`'s extension (replacing an earlier version).
RegistrationStatus installExtension(const QString& folder, const AddinTexts& texts);
// Removes the extension; Done also when it was not installed. Where the
// user's LibreOffice profile shows that it is not, unopkg is not run.
RegistrationStatus removeExtension();

} // namespace tvx::word
