#pragma once
// The line-by-line intake steps over 8-bit text. A line ends at LF, CR LF or a
// lone CR; every line written ends in CR LF. A space is the byte 32.

#include "text/intake/work_file.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <string>
#include <string_view>

namespace tvx::intake {

// The words of one line in reverse order. Each piece is the spaces before a
// word and the word; the first word has none, so «ab cd ef» gives « ef cdab».
std::string reverseWords(std::string_view line);

// Writes each line of `in` to `out` with its word order reversed. False when
// `in` is missing or a read or write fails (`out` is then left as it was).
bool ReverseLineWords(const QString& in, const QString& out);

// Writes each line of `in` that is not empty to `out`, every run of spaces
// made one space. False when `in` is missing, `out` cannot be written or
// would pass WorkFile::MaxBytes, or `in` became shorter while it was read
// (`out` is then left empty); another read error keeps what was read so far.
bool NormalizeTextFile(const QString& in, const QString& out);
// The same, reading `blockBytes` at a time (the form above reads
// ReadBlockBytes of text/intake/read_block.h).
bool NormalizeTextFile(const QString& in, const QString& out, qint64 blockBytes);

// NormalizeTextFile's output for text fed piece by piece: what it writes to
// `out` from the concatenated pieces is the same however they are cut.
class NormalizedTextFile {
public:
    NormalizedTextFile(const QString& out, WorkFile::Mode mode, const QString& spare = {});
    ~NormalizedTextFile();
    NormalizedTextFile(const NormalizedTextFile&) = delete;
    NormalizedTextFile& operator=(const NormalizedTextFile&) = delete;

    // Normalises `pieceBytes` at most at a time (64 KiB at most); the file
    // gets the text in writes of a few hundred KiB.
    bool open(qint64 pieceBytes);
    // False once writing failed.
    bool write(const char* bytes, qint64 size);
    // Ends the last line and puts the file in place.
    bool commit();

private:
    bool flush();

    struct State;
    std::unique_ptr<State> m_state;
    qint64 m_pieceBytes = 1;
};

// How a step writes `out` from `in`: in place, unless it is the same file.
WorkFile::Mode outputModeFor(const QString& in, const QString& out);

// Writes `text` to `out` as one line followed by CR LF, unchanged. Errors give
// false and nothing else.
bool WriteHandedText(const QString& out, std::string_view text);

} // namespace tvx::intake
