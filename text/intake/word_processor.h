#pragma once
// Word-processor documents (DOC, RTF, DOCX, ODT) to UTF-16 text through
// LibreOffice, run headless with a profile folder of our own.

#include <QString>

namespace tvx::intake {

struct WordProcessorOptions {
    QString program = QStringLiteral("soffice"); // a path, or a name looked up in PATH
    // The converter's private profile folder (made when absent); empty: a
    // fresh one for this run, removed afterwards.
    QString profileFolder;
    int timeoutMs = 60000; // the converter is killed after this
};

// The converter's time limit in milliseconds: the product key's value
// "ConverterTimeout" (whole seconds, 1 or more), else 60 s.
int converterTimeoutSetting();

enum class WordProcessorFailure {
    None,
    Failed,      // the document was refused, the converter failed or ran too long
    NoConverter, // no converter program was found
};

// Converts document `d` into `out`: UTF-16 little-endian text with a
// byte-order mark, lines ending in CR LF. True only when the converter
// produced a file that begins with the mark; `out` is replaced only then.
// Blocks the calling thread until the converter ends, at most
// options.timeoutMs (then it is killed), and runs no event loop meanwhile:
// on the user-interface thread the windows are not repainted that long.
bool ConvertWithWordProcessor(const QString& d, const QString& out,
                              const WordProcessorOptions& options = {},
                              WordProcessorFailure* failure = nullptr);

} // namespace tvx::intake
