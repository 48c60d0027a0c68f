#include "text/intake/marked_text.h"

#include "text/intake/code_page_tables.h"
#include "text/intake/cp1251.h"
#include "text/intake/utf8_units.h"
#include "text/intake/work_file.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace tvx::intake {
namespace {

// What one UTF-16 unit does in the marked text. The letters come last, their
// kind minus FirstScript plus 1 being their script's number.
enum Kind : std::uint8_t {
    Drop,     // not written: controls 128..159, a low surrogate
    Byte,     // 0..8, 123..127, and the signs that code pages 1251 and 1252 share
    Sign,     // 11..31, 33..64
    Blank,    // 9 and 32: a word begins after it
    LineFeed, // 10
    Replace,  // a character the code page lacks: its closest form instead
    Latin,    // 65..122 and the letters of code page 1252: script 1
    Cyrillic, // the Cyrillic letters and the signs of code page 1251 only (№): script 2
    Hebrew,   // 1488..1514 (code page 1255 bytes 224..250): script 3
};
constexpr int FirstScript = Latin;

// Each unit's kind (high byte) and output byte (low byte).
using UnitTable = std::array<std::uint16_t, 65536>;

constexpr std::uint16_t entry(Kind kind, int byte) {
    return static_cast<std::uint16_t>((kind << 8) | (byte & 0xFF));
}

std::unique_ptr<UnitTable> buildUnitTable() {
    auto t = std::make_unique<UnitTable>();
    t->fill(entry(Replace, 0));
    const auto& cp1251 = cp1251Bytes();
    for (int c = 0; c < 256; ++c) {
        Kind kind = Byte;
        if (c == 10)
            kind = LineFeed;
        else if (c == 9 || c == 32)
            kind = Blank;
        else if ((c >= 11 && c <= 31) || (c >= 33 && c <= 64))
            kind = Sign;
        else if ((c >= 65 && c <= 122) || (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c != 0xDF))
            kind = Latin; // letters above 191 drawn from their code page 1252 bytes
        else if (c >= 128 && c < 160)
            kind = Drop;
        else if (c >= 160 && cp1251[static_cast<size_t>(c)] != c)
            kind = Replace; // "²" would be "І" in code page 1251
        (*t)[static_cast<size_t>(c)] = entry(kind, c);
    }
    // The signs of code page 1251 above 255: shared with code page 1252
    // ("—", "«") they keep the current script; else ("№", "€") they are
    // drawn in code page 1251, like its letters.
    std::array<bool, 65536> shared{};
    for (int b = 128; b < 256; ++b)
        if (const char16_t w = characterOf(static_cast<unsigned char>(b), 1252); cp1251[w] == b)
            shared[w] = true;
    for (int c = 256; c < 65536; ++c) {
        if (const std::uint8_t b = cp1251[static_cast<size_t>(c)]) {
            const bool letter = c >= 0x0400 && c <= 0x04FF;
            (*t)[static_cast<size_t>(c)] =
                entry(letter || !shared[static_cast<size_t>(c)] ? Cyrillic : Byte, b);
        }
    }
    for (int c = 1488; c <= 1514; ++c)
        (*t)[static_cast<size_t>(c)] = entry(Hebrew, c - 1264);
    for (int c = 0xDC00; c <= 0xDFFF; ++c)
        (*t)[static_cast<size_t>(c)] = entry(Drop, 0); // its high surrogate stands for the pair
    return t;
}

const UnitTable& unitTable() {
    // Module-level: built once, read-only afterwards.
    static const std::unique_ptr<UnitTable> table = buildUnitTable();
    return *table;
}

inline char* putMarker(char* o, int script) {
    std::memcpy(o, "#&00", 4); // NOLINT(bugprone-not-null-terminated-result): a marker in a run
    o[4] = static_cast<char>('0' + script);
    return o + 5;
}

constexpr size_t SegmentUnits = 1 << 16;
constexpr size_t MaxBytesPerUnit = 11; // two markers and the byte
// Room for one closest form written after a flush (the longest, "omicron",
// is 7 letters of at most 11 bytes each).
constexpr size_t ReplacementRoom = 128;

// Next position at which the whole percentage of pos/n grows.
std::int64_t nextPercentStep(std::int64_t pos, std::int64_t n) {
    const std::int64_t percent = pos * 100 / n;
    return ((percent + 1) * n + 99) / 100;
}

// Receives the marked text piece by piece.
using Sink = bool (*)(void* target, const char* bytes, size_t size);

#if defined(__SSE2__) && defined(__x86_64__)
// Of eight UTF-16 units: lanes of 0xFFFF where the unit is a blank, an
// ASCII sign (0..64, 123..127) or one of А..я, Ё, ё; and their code page
// 1251 bytes (0 in other lanes).
struct Lanes {
    __m128i taken;
    __m128i byte;
};

inline __m128i inRange16(__m128i v, int low, int count) {
    const __m128i d = _mm_sub_epi16(v, _mm_set1_epi16(static_cast<short>(low)));
    return _mm_and_si128(_mm_cmpgt_epi16(d, _mm_set1_epi16(-1)),
                         _mm_cmplt_epi16(d, _mm_set1_epi16(static_cast<short>(count))));
}

inline Lanes classifyUnits(__m128i v) {
    const __m128i sign = _mm_or_si128(inRange16(v, 0, 65), inRange16(v, 123, 5));
    const __m128i cyrillic = inRange16(v, 0x410, 0x40);
    const __m128i yoUpper = _mm_cmpeq_epi16(v, _mm_set1_epi16(0x401));
    const __m128i yoLower = _mm_cmpeq_epi16(v, _mm_set1_epi16(0x451));
    Lanes l{};
    l.taken = _mm_or_si128(_mm_or_si128(sign, cyrillic), _mm_or_si128(yoUpper, yoLower));
    l.byte =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(sign, v),
                                  _mm_and_si128(cyrillic, _mm_sub_epi16(v, _mm_set1_epi16(0x350)))),
                     _mm_or_si128(_mm_and_si128(yoUpper, _mm_set1_epi16(0xA8)),
                                  _mm_and_si128(yoLower, _mm_set1_epi16(0xB8))));
    return l;
}

// One bit per unit of the two halves' lanes.
inline unsigned bitsOf(__m128i low, __m128i high) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}

// 0xFF where a byte is low..low+count-1.
inline __m128i byteRange(__m128i v, int low, int count) {
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(low)));
    return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(count - 1))), d);
}

inline __m128i blank(__m128i v) {
    return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), byteRange(v, '\t', 2));
}

// The 16 bytes of `low` and `high` (little-endian) from byte `from` on,
// stored at `o` (zeros after the last).
inline void storeFrom(std::uint64_t low, std::uint64_t high, unsigned from, char* o) {
    const unsigned shift = 8 * (from & 7);
    const std::uint64_t a = from < 8 ? low : high;
    const std::uint64_t b = from < 8 ? high : 0;
    const std::uint64_t first = (a >> shift) | ((b << 1) << (63 - shift));
    const std::uint64_t second = b >> shift;
    std::memcpy(o, &first, 8);
    std::memcpy(o + 8, &second, 8);
}
#endif

constexpr unsigned lowBits(unsigned n) {
    return (1u << n) - 1;
}

// put() for a run of units that are signs, blanks or letters of the current
// script, without a branch on which. For them a marker goes only before a
// letter that begins a word, and a space before shows in no other unit's
// output (the state holds that "after a space" is also "at a word's start").
// The run keeps the word-start flag in a register; whether a space came
// last is noted from the last unit when the run ends.
class FastRun {
public:
    FastRun(int script, int scriptKind, bool wordStart)
        : m_marker{'#', '&', '0', '0', static_cast<char>('0' + script), 0, 0, 0},
          m_wordStart(wordStart ? 1 : 0) {
        // Per kind: 1 passes, 2 a letter, 4 a blank.
        m_action[Byte] = 1;
        m_action[Sign] = 1;
        m_action[Blank] = 1 | 4;
        m_action[LineFeed] = 1 | 4; // as a tab: its byte, and a word begins after it
        if (scriptKind >= 0)
            m_action[static_cast<size_t>(scriptKind)] = 1 | 2;
        m_cyrillic = scriptKind == Cyrillic;
    }
    // False, and nothing written, when the unit of table entry `e` does not
    // pass; `o` moves past what it wrote.
    [[gnu::always_inline]] bool take(std::uint16_t e, char*& o) {
        const unsigned action = m_action[e >> 8];
        if ((action & 1) == 0)
            return false;
        const unsigned letter = (action >> 1) & 1;
        const size_t marked = letter & m_wordStart;
        // The marker stored whole, the byte then after it or over it.
        std::memcpy(o, m_marker.data(), m_marker.size());
        o[5 * marked] = static_cast<char>(e & 0xFF);
        o += 1 + 5 * marked;
        m_wordStart = (action >> 2) | (m_wordStart & ~letter);
        m_lastByte = e & 0xFF;
        return true;
    }
    bool wordStart() const { return m_wordStart != 0; }
    // After a unit that passed: whether it was a space.
    bool afterSpace() const { return m_lastByte == ' '; }

#if defined(__SSE2__) && defined(__x86_64__)
    // Bulk runs while the script is Cyrillic: up to 16 units at a time that
    // are the letters А..я, Ё, ё, blanks (tab, line feed, space) or the
    // ASCII signs (0..64, 123..127). These only pass in take(), so the
    // output is each unit's byte with a marker before every letter whose
    // last letter-or-blank before it is a blank (or, with none before it in
    // the run, when the word-start flag is set): the flag is a carry that
    // blanks generate, signs pass on and letters stop. The run stops before
    // the first other unit, which take() or put() then gets.
    bool cyrillic() const {
        return m_cyrillic;
    }

    // Of the 16 units at `u`: how many lead that are taken, written at `o`.
    [[gnu::always_inline]] unsigned takeUnits(const char16_t* u, char*& o) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 8));
        const Lanes lo = classifyUnits(a);
        const Lanes hi = classifyUnits(b);
        const unsigned n = std::countr_one(bitsOf(lo.taken, hi.taken)); // 0..16
        if (n > 0)
            putBytes(_mm_packus_epi16(lo.byte, hi.byte), n, o);
        return n;
    }

    // From UTF-8, inside a Cyrillic word, the two-byte letters А..я (code
    // page 1251 bytes 0xC0..0xFF) that follow run eight at a time: put()
    // writes each as its byte and keeps the state.
    bool inCyrillicWord() const {
        return m_cyrillic && m_wordStart == 0;
    }
    // Up to eight such letters of the lanes `letter` (their bytes in the
    // low halves, 0xFFFF where a lane holds one) written at `o`; gives how
    // many lead the lanes.
    [[gnu::always_inline]] int takeLetters(__m128i bytes, __m128i letter, char*& o) {
        const auto lanes = static_cast<unsigned>(_mm_movemask_epi8(letter));
        const int n = std::countr_one(lanes) / 2;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(bytes, bytes));
        o += n;
        if (n > 0)
            m_lastByte = 0xC0; // a letter, no space
        return n;
    }

    // The first `n` bytes of `bytes`, those of units that take() would pass
    // (letters of the current script from 0x80 on, the rest signs and
    // blanks below), at `o` with their markers; the state moves past them.
    [[gnu::always_inline]] void putBytes(__m128i bytes, unsigned n, char*& o) {
        const unsigned units = lowBits(n);
        const auto letters = static_cast<unsigned>(_mm_movemask_epi8(bytes)) & units;
        const auto blanks = static_cast<unsigned>(_mm_movemask_epi8(blank(bytes))) & units;
        const auto spaces =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
        const unsigned markers = markedLetters(letters, blanks, units & ~letters, n);
        // The bytes in two registers (not through memory, whose 16-byte
        // store a load at another offset would wait for).
        const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes));
        const auto high =
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)));
        // Each stretch up to a marked letter stored whole, the marker after
        // it; the first three without a branch (a missing one stores
        // nothing that stays), so the end need not wait for the markers.
        unsigned from = 0;
        unsigned rest = markers;
        const auto stretch = [&] {
            const unsigned found = rest != 0 ? 1 : 0;
            const unsigned at = found != 0 ? static_cast<unsigned>(std::countr_zero(rest)) : from;
            storeFrom(low, high, from, o);
            o += at - from;
            std::memcpy(o, m_marker.data(), m_marker.size());
            o += std::size_t{5} * found;
            from = at;
            rest &= rest - 1;
        };
        stretch();
        stretch();
        stretch();
        while (rest != 0)
            stretch();
        storeFrom(low, high, from, o);
        o += n - from;
        m_lastByte = (spaces >> (n - 1)) & 1 ? ' ' : 0;
    }
#endif

    // Of the first `n` units (bits of the masks), the letters that take a
    // marker; the word-start flag moves past them.
    unsigned markedLetters(unsigned letters, unsigned blanks, unsigned others, unsigned n) {
        const unsigned x = blanks | others;
        const unsigned sum = x + blanks + m_wordStart;
        const unsigned carries = sum ^ x ^ blanks; // bit k: the flag before unit k
        m_wordStart = (carries >> n) & 1;
        return letters & carries;
    }

private:
    std::array<char, 8> m_marker;
    std::array<std::uint8_t, 16> m_action{};
    unsigned m_wordStart;
    unsigned m_lastByte = 0;
    bool m_cyrillic = false;
};

// The marked branch over the units after the mark, fed in any number of
// pieces (the script and the space before carry over). Progress counts the
// `count` units to be fed; it is reported as position + `offset` of `total`.
class UnitMarker {
public:
    UnitMarker(void* target, Sink sink, const UnitProgress& progress, std::int64_t count,
               std::int64_t offset, std::int64_t total)
        : m_target(target), m_sink(sink), m_progress(progress), m_count(count), m_offset(offset),
          m_total(total), m_scratch(static_cast<size_t>(std::min<std::int64_t>(
                                        count, static_cast<std::int64_t>(SegmentUnits))) *
                                        MaxBytesPerUnit +
                                    ReplacementRoom) {}

    // False when the sink fails.
    bool feed(std::u16string_view units) {
        if (m_high != 0) {
            // The high surrogate that ended the last piece, with its low half.
            const char16_t high = std::exchange(m_high, u'\0');
            const bool pair = !units.empty() && QChar::isLowSurrogate(units[0]);
            if (!putClosest(pair ? QChar::surrogateToUcs4(high, units[0]) : high))
                return false;
        }
        const UnitTable& t = unitTable();
        const char16_t* u = units.data();
        const char16_t* const last = u + units.size();
        while (u < last) {
            if (m_progress && m_done >= m_nextReport) {
                m_progress(m_done + m_offset, m_total);
                m_nextReport = nextPercentStep(m_done, m_count);
            }
            std::int64_t n = std::min<std::int64_t>(
                last - u,
                static_cast<std::int64_t>((m_scratch.size() - ReplacementRoom) / MaxBytesPerUnit));
            if (m_progress)
                n = std::min(n, m_nextReport - m_done);
            char* const begin = m_scratch.data();
            char* o = begin;
            // The state in a local: the bytes written cannot alias it.
            MarkState st = m_state;
            for (const char16_t* const end = u + n; u < end; ++u) {
                // Most units, run through with nothing but locals: signs,
                // blanks and letters of the current script.
                {
                    FastRun run(st.script, st.scriptKind, st.wordStart);
                    const char16_t* const from = u;
                    while (u < end) {
#if defined(__SSE2__) && defined(__x86_64__)
                        if (end - u >= 16 && run.cyrillic()) {
                            if (const unsigned taken = run.takeUnits(u, o); taken > 0) {
                                u += taken;
                                continue;
                            }
                        }
#endif
                        if (!run.take(t[*u], o))
                            break;
                        ++u;
                    }
                    if (u != from) {
                        st.wordStart = run.wordStart();
                        st.afterSpace = run.afterSpace();
                    }
                    if (u == end)
                        break;
                }
                const char16_t c = *u;
                const std::uint16_t e = t[c];
                if ((e >> 8) == st.scriptKind && !st.afterSpace && !st.wordStart) {
                    *o++ = static_cast<char>(e & 0xFF);
                    continue;
                }
                if ((e >> 8) != Replace) {
                    o = put(st, c, e, o);
                    continue;
                }
                if (QChar::isHighSurrogate(c) && u + 1 == last) {
                    m_high = c; // its low half may begin the next piece
                    continue;
                }
                // Its closest form, after what the segment holds so far.
                if (!m_sink(m_target, begin, static_cast<size_t>(o - begin)))
                    return false;
                o = begin;
                char32_t full = c;
                if (QChar::isHighSurrogate(c) && u + 1 < last && QChar::isLowSurrogate(u[1]))
                    full = QChar::surrogateToUcs4(c, u[1]); // the low half is dropped
                for (const QChar q : closestForm(full))
                    o = put(st, q.unicode(), t[q.unicode()], o);
            }
            m_state = st;
            m_done += n;
            if (!m_sink(m_target, begin, static_cast<size_t>(o - begin)))
                return false;
        }
        return true;
    }

    // feed() of the units that UTF-8 `bytes` decode to (decodeOneUtf8 one
    // sequence after the other, so a sequence cut at the end is one U+FFFD),
    // without the units in between: ASCII and two-byte letters are decoded
    // where they are marked.
    bool feedUtf8(std::string_view bytes) {
        if (m_high != 0 || m_progress) {
            // Not so on the one pass: the general way.
            std::u16string units(bytes.size(), u'\0');
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
            const auto* const end = p + bytes.size();
            char16_t* o = units.data();
            while (p < end) {
                const unsigned char* const at = p;
                decodeOneUtf8(p, end, o);
                m_badSequences += o[-1] == QChar::ReplacementCharacter && p - at == 1 ? 1 : 0;
            }
            units.resize(static_cast<size_t>(o - units.data()));
            return feed(units);
        }
        const UnitTable& t = unitTable();
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* const last = p + bytes.size();
        // Each byte gives at most one unit: a segment of so many bytes fits.
        const auto segment =
            static_cast<std::ptrdiff_t>((m_scratch.size() - ReplacementRoom) / MaxBytesPerUnit);
        while (p < last) {
            const unsigned char* const end = p + std::min(segment, last - p);
            char* const begin = m_scratch.data();
            char* o = begin;
            MarkState st = m_state;
            while (p < end) {
                // ASCII and two-byte letters, while they are signs, blanks or
                // letters of the current script.
                {
                    FastRun run(st.script, st.scriptKind, st.wordStart);
                    const unsigned char* const from = p;
                    // Decoded with a branch on the length: it is foreseen,
                    // so the next unit's place does not wait for this one's
                    // bytes.
                    while (p < end) {
#if defined(__SSE2__) && defined(__x86_64__)
                        // Two-byte letters А..я: D0 90..BF are 0xC0..0xEF, D1
                        // 80..8F are 0xF0..0xFF.
                        if (end - p >= 16 && run.inCyrillicWord()) {
                            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                            const __m128i lead = _mm_and_si128(v, _mm_set1_epi16(0xFF));
                            const __m128i next = _mm_srli_epi16(v, 8);
                            const __m128i letterBytes = _mm_and_si128(
                                _mm_add_epi16(
                                    _mm_add_epi16(next, _mm_set1_epi16(0x30)),
                                    _mm_slli_epi16(_mm_and_si128(lead, _mm_set1_epi16(1)), 6)),
                                _mm_set1_epi16(0xFF));
                            const __m128i letter = _mm_and_si128(
                                _mm_and_si128(
                                    _mm_cmpeq_epi16(_mm_and_si128(lead, _mm_set1_epi16(0xFE)),
                                                    _mm_set1_epi16(0xD0)),
                                    _mm_cmpgt_epi16(letterBytes, _mm_set1_epi16(0xBF))),
                                _mm_and_si128(_mm_cmpgt_epi16(next, _mm_set1_epi16(0x7F)),
                                              _mm_cmplt_epi16(next, _mm_set1_epi16(0xC0))));
                            if (const int taken = run.takeLetters(letterBytes, letter, o);
                                taken > 0) {
                                p += std::ptrdiff_t{2} * taken;
                                continue;
                            }
                        }
#endif
                        const unsigned b0 = p[0];
                        unsigned c = b0;
                        std::ptrdiff_t length = 1;
                        if (b0 >= 0x80) {
                            if (b0 - 0xC2 > 0xDF - 0xC2 || last - p < 2 || (p[1] & 0xC0) != 0x80)
                                break;
                            c = ((b0 & 0x1F) << 6) | (p[1] & 0x3Fu);
                            length = 2;
                        }
                        if (!run.take(t[c], o))
                            break;
                        p += length;
                    }
                    if (p != from) {
                        st.wordStart = run.wordStart();
                        st.afterSpace = run.afterSpace();
                    }
                    if (p >= end)
                        break;
                }
                // One sequence, its units through put() as feed() puts them.
                std::array<char16_t, 2> units{};
                char16_t* u = units.data();
                const unsigned char* const at = p;
                decodeOneUtf8(p, last, u);
                const char16_t c = units[0];
                // A U+FFFD for one byte stands for a bad sequence.
                m_badSequences += c == QChar::ReplacementCharacter && p - at == 1 ? 1 : 0;
                const std::uint16_t e = t[c];
                if ((e >> 8) != Replace) {
                    o = put(st, c, e, o);
                    continue;
                }
                // Its closest form, after what the segment holds so far; of
                // a pair, the low half is then dropped as feed() drops it.
                if (!m_sink(m_target, begin, static_cast<size_t>(o - begin)))
                    return false;
                o = begin;
                const bool pair = u - units.data() == 2;
                const char32_t full = pair ? QChar::surrogateToUcs4(c, units[1]) : c;
                for (const QChar q : closestForm(full))
                    o = put(st, q.unicode(), t[q.unicode()], o);
                if (pair)
                    o = put(st, units[1], t[units[1]], o);
            }
            m_state = st;
            if (!m_sink(m_target, begin, static_cast<size_t>(o - begin)))
                return false;
        }
        return true;
    }

    // The bad sequences that feedUtf8 has met (each one U+FFFD).
    std::int64_t badSequences() const {
        return m_badSequences;
    }

    // After the last piece: a high surrogate that ended it stands alone.
    bool finish() {
        if (m_high == 0)
            return true;
        return putClosest(std::exchange(m_high, u'\0'));
    }

private:
    // The closest form of `full` to the sink.
    bool putClosest(char32_t full) {
        const UnitTable& t = unitTable();
        char* const begin = m_scratch.data();
        char* o = begin;
        for (const QChar q : closestForm(full))
            o = put(m_state, q.unicode(), t[q.unicode()], o);
        return m_sink(m_target, begin, static_cast<size_t>(o - begin));
    }

    // Writes unit `c` of table entry `e` at `o`; gives the new end. A
    // marker goes only with a letter: the script's marker where the script
    // changes, and where the letter begins a word (once more right after a
    // space), so that a word carries its charset and no marker stands alone.
    struct MarkState {
        int script = 0;          // 0: none yet, 1 Latin, 2 Cyrillic, 3 Hebrew
        int scriptKind = -1;     // the Kind of the current script's letters
        bool afterSpace = false; // the unit before was a space (never before the first)
        bool wordStart = false;  // no letter since the last space, tab or line feed
    };

    [[gnu::always_inline]] static char* put(MarkState& st, char16_t c, std::uint16_t e, char* o) {
        const int kind = e >> 8;
        if (kind >= FirstScript) {
            const int own = kind - FirstScript + 1;
            const bool changed = own != st.script;
            if (changed) {
                o = putMarker(o, own);
                st.script = own;
                st.scriptKind = kind;
            }
            if (st.afterSpace || (st.wordStart && !changed))
                o = putMarker(o, own);
            *o++ = static_cast<char>(e & 0xFF);
            st.afterSpace = false;
            st.wordStart = false;
            return o;
        }
        st.afterSpace = false;
        switch (kind) {
        case Byte:
        case Sign:
            *o++ = static_cast<char>(e & 0xFF);
            break;
        case Blank:
            *o++ = static_cast<char>(e & 0xFF);
            st.afterSpace = c == u' ';
            st.wordStart = true;
            break;
        case LineFeed:
            *o++ = '\n';
            st.wordStart = true;
            break;
        default:
            break; // dropped
        }
        return o;
    }

    void* m_target;
    Sink m_sink;
    const UnitProgress& m_progress;
    std::int64_t m_count;
    std::int64_t m_offset;
    std::int64_t m_total;
    std::vector<char> m_scratch;
    std::int64_t m_done = 0;
    std::int64_t m_nextReport = 0;
    MarkState m_state;
    char16_t m_high = 0; // a high surrogate that ended the last piece
    std::int64_t m_badSequences = 0;
};

bool appendToString(void* target, const char* bytes, size_t size) {
    static_cast<std::string*>(target)->append(bytes, size);
    return true;
}

bool writeToFile(void* target, const char* bytes, size_t size) {
    const auto wanted = static_cast<qint64>(size);
    return static_cast<WorkFile*>(target)->write(bytes, wanted);
}

// Both branches of UnicodeToMarkedText into a sink. The position reported
// counts the mark, as the gauge's maximum does.
bool convertUnits(std::u16string_view units, bool hasMark, void* target, Sink sink,
                  const UnitProgress& progress) {
    const auto n = static_cast<std::int64_t>(units.size());
    if (!hasMark || (!units.empty() && units.front() == ByteOrderMark)) {
        const std::int64_t skip = hasMark ? 1 : 0;
        UnitMarker marker(target, sink, progress, n - skip, skip, n);
        return marker.feed(units.substr(static_cast<size_t>(skip))) && marker.finish();
    }
    // No mark: each unit as two bytes, low first.
    if (progress)
        progress(0, n);
    std::vector<char> scratch(std::min<size_t>(units.size(), SegmentUnits) * 2);
    for (size_t k = 0; k < units.size(); k += SegmentUnits) {
        const size_t count = std::min(SegmentUnits, units.size() - k);
        for (size_t j = 0; j < count; ++j) {
            scratch[2 * j] = static_cast<char>(units[k + j] & 0xFF);
            scratch[2 * j + 1] = static_cast<char>(units[k + j] >> 8);
        }
        if (!sink(target, scratch.data(), count * 2))
            return false;
    }
    return true;
}

// Shows the preparation window while it lives.
class WindowScope {
public:
    explicit WindowScope(PreparationProgress* shown) : m_window(shown) {
        if (m_window)
            m_window->showPreparation();
    }
    ~WindowScope() {
        if (m_window)
            m_window->closePreparation();
    }
    WindowScope(const WindowScope&) = delete;
    WindowScope& operator=(const WindowScope&) = delete;

    UnitProgress progress() const {
        if (!m_window)
            return {};
        return
            [w = m_window](std::int64_t pos, std::int64_t n) { w->setPreparationProgress(pos, n); };
    }

private:
    PreparationProgress* m_window;
};

// Shows the preparation window while the units are converted and written
// to `out` as one line followed by CR LF. `hasMark`: the units may begin with
// the byte-order mark (UnicodeToMarkedText); else they are text without one.
bool convertToFile(std::u16string_view units, bool hasMark, const QString& out,
                   PreparationProgress* window) {
    const WindowScope scope(window);
    WorkFile file(out);
    if (!file.open())
        return false;
    if (!convertUnits(units, hasMark, &file, &writeToFile, scope.progress()))
        return false;
    file.write("\r\n", 2);
    return file.commit();
}

// Units from little-endian bytes.
void unitsOf(const char* bytes, size_t count, char16_t* units) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(units, bytes, count * 2);
    } else {
        for (size_t k = 0; k < count; ++k)
            units[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                             (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
    }
}

} // namespace

void markUnicodeText(std::u16string_view units, std::string& s, const UnitProgress& progress) {
    s.reserve(s.size() + units.size() * 2);
    convertUnits(units, false, &s, &appendToString, progress);
}

void UnicodeToMarkedText(std::u16string_view units, std::string& s, const UnitProgress& progress) {
    s.reserve(s.size() + units.size() * 2);
    convertUnits(units, true, &s, &appendToString, progress);
}

bool writeOneLine(const QString& out, std::string_view bytes) {
    WorkFile file(out);
    if (!file.open())
        return false;
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.write("\r\n", 2);
    return file.commit();
}

bool ConvertUnicodeFile(const QString& in, const QString& out, PreparationProgress* window,
                        qint64 blockBytes) {
    const std::int64_t blockUnits = std::max<qint64>(1, blockBytes / 2);
    // Read block by block, never mapped: a file that another program
    // shortens meanwhile must not cost the process a SIGBUS.
    QFile file(in);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const std::int64_t n = file.size() / 2;
    if (n == 0)
        return convertToFile({}, true, out, window);
    std::vector<char> bytes(static_cast<size_t>(std::min<std::int64_t>(n, blockUnits) * 2));
    std::u16string units(bytes.size() / 2, u'\0');
    // Exactly `count` units from the file, or false.
    const auto readUnits = [&](std::int64_t count) {
        const qint64 wanted = count * 2;
        if (file.read(bytes.data(), wanted) != wanted)
            return false;
        unitsOf(bytes.data(), static_cast<size_t>(count), units.data());
        return true;
    };
    std::int64_t first = std::min<std::int64_t>(n, blockUnits);
    if (!readUnits(first))
        return false;
    const bool marked = units[0] == ByteOrderMark;

    const WindowScope scope(window);
    WorkFile output(out);
    if (!output.open())
        return false;
    const UnitProgress progress = scope.progress();
    std::int64_t done = 0;
    if (marked) {
        UnitMarker marker(&output, &writeToFile, progress, n - 1, 1, n);
        for (std::u16string_view block(units.data() + 1, static_cast<size_t>(first - 1));;) {
            if (!marker.feed(block))
                return false;
            done += first;
            if (done == n)
                break;
            first = std::min<std::int64_t>(n - done, blockUnits);
            if (!readUnits(first))
                return false; // the file became shorter while it was read
            block = std::u16string_view(units.data(), static_cast<size_t>(first));
        }
        if (!marker.finish())
            return false;
    } else {
        // No mark: the units pass through as their bytes.
        if (progress)
            progress(0, n);
        for (;;) {
            if (!output.write(bytes.data(), first * 2))
                return false;
            done += first;
            if (done == n)
                break;
            first = std::min<std::int64_t>(n - done, blockUnits);
            if (!readUnits(first))
                return false;
        }
    }
    output.write("\r\n", 2);
    return output.commit();
}

struct MarkedTextFile::State {
    explicit State(const QString& out)
        : file(out),
          marker(&file, &writeToFile, noProgress, static_cast<std::int64_t>(SegmentUnits), 0, 0) {}
    WorkFile file;
    const UnitProgress noProgress;
    UnitMarker marker;
};

MarkedTextFile::MarkedTextFile(const QString& out) : m_state(std::make_unique<State>(out)) {}

MarkedTextFile::~MarkedTextFile() = default;

bool MarkedTextFile::open() {
    return m_state->file.open();
}

bool MarkedTextFile::write(std::u16string_view units) {
    return m_state->marker.feed(units);
}

bool MarkedTextFile::commit() {
    if (!m_state->marker.finish())
        return false;
    m_state->file.write("\r\n", 2);
    return m_state->file.commit();
}

struct UnicodeMarker::State {
    State(void* target, Sink sink, std::int64_t segmentUnits)
        : marker(target, sink, noProgress,
                 std::clamp<std::int64_t>(segmentUnits, 1, static_cast<std::int64_t>(SegmentUnits)),
                 0, 0) {}
    const UnitProgress noProgress;
    UnitMarker marker;
};

UnicodeMarker::UnicodeMarker(void* target, Sink sink, std::int64_t segmentUnits)
    : m_state(std::make_unique<State>(target, sink, segmentUnits)) {}

UnicodeMarker::~UnicodeMarker() = default;

bool UnicodeMarker::write(std::u16string_view units) {
    return m_state->marker.feed(units);
}

bool UnicodeMarker::writeUtf8(std::string_view bytes) {
    return m_state->marker.feedUtf8(bytes);
}

std::int64_t UnicodeMarker::badUtf8Sequences() const {
    return m_state->marker.badSequences();
}

bool UnicodeMarker::finish() {
    return m_state->marker.finish();
}

bool writeMarkedText(std::u16string_view units, const QString& out, PreparationProgress* window) {
    return convertToFile(units, false, out, window);
}

} // namespace tvx::intake
