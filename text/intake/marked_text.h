#pragma once
// Unicode text to the reader's 8-bit text with charset markers.
//
// Latin letters run under "#&001" (code page 1252 bytes), Cyrillic under
// "#&002" (code page 1251), Hebrew under "#&003" (code page 1255). Every run
// of one script opens with its marker and the first letter of every word
// repeats the marker of its script (twice right after a space where the
// script changes), so each word carries its charset. A marker goes only with
// a letter: a blank line or a word of signs carries none. Signs that the
// two Western code pages share stay in the current script, those of code
// page 1251 alone ("№") count as Cyrillic, and a character that none of the
// code pages has becomes its closestForm.

#include "text/intake/preparation_progress.h"
#include "text/intake/read_block.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tvx::intake {

inline constexpr char16_t ByteOrderMark = 0xFEFF;

// Called with (position, count) before the unit at `position` whenever the
// whole percentage of position/count changes, and once with 0 at the start.
using UnitProgress = std::function<void(std::int64_t, std::int64_t)>;

// With a byte-order mark first: the marked 8-bit text of the units after it.
// Without one: each unit as its low byte then its high byte (passed through).
// Appends to `s`.
void UnicodeToMarkedText(std::u16string_view units, std::string& s,
                         const UnitProgress& progress = {});

// The marked branch for text that has no byte-order mark (for example text
// decoded from UTF-8): as if the mark stood before `units`.
void markUnicodeText(std::u16string_view units, std::string& s, const UnitProgress& progress = {});

// Reads `in` as UTF-16 little-endian (a trailing odd byte is ignored), shows
// `window` while `UnicodeToMarkedText` runs and writes the result to `out` as
// one line followed by CR LF. The file is read `blockBytes` (even) at a
// time, never mapped. False when `in` is missing, unreadable or becomes
// shorter while it is read (nothing is written) or `out` cannot be written.
bool ConvertUnicodeFile(const QString& in, const QString& out,
                        PreparationProgress* window = nullptr, qint64 blockBytes = ReadBlockBytes);

// `markUnicodeText` of `units` (text without a byte-order mark) written to
// `out` as one line followed by CR LF, with `window` shown meanwhile.
bool writeMarkedText(std::u16string_view units, const QString& out,
                     PreparationProgress* window = nullptr);

// `markUnicodeText` of units fed piece by piece (a text too long to hold),
// written to `out` as one line followed by CR LF; `out` is replaced on
// commit() only.
class MarkedTextFile {
public:
    explicit MarkedTextFile(const QString& out);
    ~MarkedTextFile();
    MarkedTextFile(const MarkedTextFile&) = delete;
    MarkedTextFile& operator=(const MarkedTextFile&) = delete;

    bool open();
    // False once writing failed.
    bool write(std::u16string_view units);
    bool commit();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// `markUnicodeText` of units fed piece by piece, handed on to `sink` as it is
// made (without a line end at the end). `sink` gets `target` and a run of
// bytes, the marked text of at most `segmentUnits` units at a time (the
// size of its buffer); its false stops the conversion.
class UnicodeMarker {
public:
    using Sink = bool (*)(void* target, const char* bytes, size_t size);
    UnicodeMarker(void* target, Sink sink, std::int64_t segmentUnits = 1 << 16);
    ~UnicodeMarker();
    UnicodeMarker(const UnicodeMarker&) = delete;
    UnicodeMarker& operator=(const UnicodeMarker&) = delete;

    // False once the sink failed.
    bool write(std::u16string_view units);
    // write() of what `bytes` decode to as UTF-8, one sequence after the
    // other (a sequence cut at the end is one U+FFFD; no mark is dropped).
    bool writeUtf8(std::string_view bytes);
    // The bad sequences that writeUtf8 has met so far, each one U+FFFD: a
    // byte that begins no well-formed sequence.
    std::int64_t badUtf8Sequences() const;
    // After the last piece (a high surrogate that ended it stands alone).
    bool finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Writes `bytes` followed by CR LF to `out`, replacing it only once all is
// written (so `out` may also be the file the bytes came from).
bool writeOneLine(const QString& out, std::string_view bytes);

} // namespace tvx::intake
