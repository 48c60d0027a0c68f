#pragma once
// Plain-text documents (".TXT") in any encoding, made ready for normalisation.

#include "text/intake/preparation_progress.h"
#include "text/intake/read_block.h"

#include <QByteArray>
#include <QString>
#include <string_view>

namespace tvx::intake {

enum class PlainTextEncoding {
    AsIs,    // code page 1251 or ASCII: normalised directly
    Utf16,   // byte-order mark FF FE (or FE FF)
    Utf8,    // byte-order mark EF BB BF, or UTF-8 holding non-ASCII bytes (with fewer
             // than one bad sequence in 1,000 characters, each then read as "?")
    Ibm866,  // code page 866
    Koi8R,   // KOI8-R
    Western, // code page 1252: only a text whose few high bytes stand inside Latin words
    NotText, // zero bytes or many control codes: no text at all
};

// True when `bytes` are well-formed UTF-8 (shortest forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

// True when `head`, the start of a file, holds zero bytes or control codes
// other than the line and page breaks in more than 1 of 100 bytes.
bool looksBinary(std::string_view head);

// The charset name that the detector gives for the first MiB of `bytes`
// (upper case; empty when it has none, or when the intake module that holds
// it cannot be loaded).
QByteArray detectCharset(std::string_view bytes);

// The encoding of a whole text. An 8-bit text is judged on a bounded sample
// (the 64 KB from its first high byte) by how Russian its letters read in
// code page 1251, KOI8-R and 866 (guessEightBitCharset); the detector only
// breaks a tie.
PlainTextEncoding plainTextEncodingOf(std::string_view bytes);

// `bytes` of a text in `encoding` converted in one piece, as preparePlainText
// writes them (without the final line end); empty for AsIs and NotText.
std::string convertPlainText(std::string_view bytes, PlainTextEncoding encoding);

// The file that normalisation is to read for the text document `document`:
// the document itself when it is code page 1251 or ASCII (or missing), else
// `converted`, which then holds it as marked 8-bit text (Unicode and
// Western text) or code page 1251 (KOI8-R, 866), converted block by block as
// it is read with `window` shown. Empty when that conversion failed (also
// when the document became shorter meanwhile). `encoding`, when given, is
// set to the encoding found (NotText: nothing is converted, the result is
// empty). The file is read `blockBytes` (even) at a time; what it gives is
// the same whatever the block.
QString preparePlainText(const QString& document, const QString& converted,
                         PreparationProgress* window = nullptr,
                         PlainTextEncoding* encoding = nullptr, qint64 blockBytes = ReadBlockBytes);

// The text document `document` made the reader's file `out` in one pass:
// what preparePlainText and then NormalizeTextFile of its result write to
// `out`, without the file between them. The document is decoded, marked (or
// recoded) and normalised block by block as it is read with `window` shown.
// False when the document is missing, no text (`encoding` is then NotText),
// becomes shorter while it is read, or `out` cannot be written (`out` is
// then left as it was, but for a document taken as it stands, which
// NormalizeTextFile empties). `encoding` and `blockBytes` as for
// preparePlainText. With a `spare` file (neither the document nor `out`),
// the new text is written over it and the two then swap names, so that the
// spare holds the old text afterwards (WorkFile::Mode::Exchange).
bool normalizePlainText(const QString& document, const QString& out,
                        PreparationProgress* window = nullptr,
                        PlainTextEncoding* encoding = nullptr, qint64 blockBytes = ReadBlockBytes,
                        const QString& spare = {});

} // namespace tvx::intake
