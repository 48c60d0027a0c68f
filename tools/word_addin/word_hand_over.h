#pragma once
// Handing Writer's text over to the reader, as the reader expects a sender
// to: the hand-over buffer file named by the product key's FileTvxBufer is
// written first (whole or not at all), then the reader named by FileTvxWExe
// is started with one command-line word (detached, standard channels on
// /dev/null, never through a shell).
//
// A selection goes into the buffer file as the reader's 8-bit text with
// charset markers ("SelectTextInClipboard"); a whole document, stored by the
// add-in as a copy in the data folder's work file "wdbufer" + suffix, goes as
// that file's name ("FileNameInClipboard"). The buffer file is replaced by a
// rename, unsynced: it only has to outlive the reader's start.

#include <QString>
#include <string>

namespace tvx::word {

inline constexpr char WorkFileBase[] = "wdbufer";

struct HandOverResult {
    bool ok = false;
    QString error; // when !ok: a sentence for the user (translated)
};

// Writes the marked selection and starts the reader with "SelectTextInClipboard".
// Checks the reader and the buffer file name before it writes anything. The
// units are taken (and freed before the reader starts).
HandOverResult handText(std::u16string units);

// Writes `document` (a full file name) into the buffer file and starts the
// reader with "FileNameInClipboard". The file must exist.
HandOverResult handDocument(const QString& document);

// A suffix of a document copy: a "." and one to nine letters or digits.
bool isWorkFileSuffix(const QString& suffix);

// The data folder's work file for a document copy with `suffix`, the data
// folder made when absent. Empty for any other suffix or without a data folder.
QString workFileName(const QString& suffix);

} // namespace tvx::word
