#pragma once
// Plain-text documents (".TXT") in any encoding, made ready for normalisation.

#include "text/intake/preparation_progress.h"

#include <QByteArray>
#include <QString>
#include <string_view>

namespace tvx::intake {

enum class PlainTextEncoding {
    AsIs,   // code page 1251, ASCII, or a verdict we do not convert: normalised directly
    Utf16,  // byte-order mark FF FE (or FE FF)
    Utf8,   // byte-order mark EF BB BF, or valid UTF-8 holding non-ASCII bytes
    Ibm866, // code page 866, as the detector names it
    Koi8R,  // KOI8-R, as the detector names it
};

// True when `bytes` are well-formed UTF-8 (shortest forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// The charset name that the detector gives for `bytes` (upper case; empty
// when it has none).
QByteArray DetectCharset(std::string_view bytes);

PlainTextEncoding PlainTextEncodingOf(std::string_view bytes);

// The file that normalisation is to read for the text document `document`:
// the document itself when it is code page 1251 or ASCII (or missing, or an
// encoding we keep), else `converted`, which then holds it as marked 8-bit
// text (Unicode) or code page 1251 (legacy code pages), converted block by
// block as it is read with `window` shown. Empty when that conversion failed
// (also when the document became shorter meanwhile).
QString PreparePlainText(const QString& document, const QString& converted,
                         PreparationProgress* window = nullptr);

} // namespace tvx::intake
