#include "text/intake/line_steps.h"

#include "text/intake/marked_text.h"
#include "text/intake/read_block.h"
#include "text/intake/work_file.h"

#include <QFile>
#include <algorithm>
#include <bit>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tvx::intake {
namespace {

// Reads a file block by block and hands out its lines without their ends.
class LineReader {
public:
    explicit LineReader(QFile& file) : m_file(file), m_block(ReadBlockBytes) {}

    // False at the end of the file or on a read error (see failed()).
    bool next(std::string& line) {
        line.clear();
        bool any = false;
        for (;;) {
            if (m_pos == m_len && !refill())
                return any;
            any = true;
            const char* const data = m_block.data();
            qint64 k = m_pos;
            if (m_skipLf) {
                m_skipLf = false;
                if (data[k] == '\n') {
                    m_pos = ++k;
                    any = false;
                    continue;
                }
            }
            while (k < m_len && data[k] != '\n' && data[k] != '\r')
                ++k;
            line.append(data + m_pos, static_cast<size_t>(k - m_pos));
            if (k == m_len) {
                m_pos = k;
                continue;
            }
            m_skipLf = data[k] == '\r';
            m_pos = k + 1;
            return true;
        }
    }
    bool failed() const { return m_failed; }

private:
    bool refill() {
        m_pos = 0;
        m_len = m_file.read(m_block.data(), ReadBlockBytes);
        if (m_len < 0) {
            m_failed = true;
            m_len = 0;
        }
        return m_len > 0;
    }

    QFile& m_file;
    std::vector<char> m_block;
    qint64 m_pos = 0;
    qint64 m_len = 0;
    bool m_skipLf = false; // a CR ended the last line: a LF right after it belongs to it
    bool m_failed = false;
};

} // namespace

std::string reverseWords(std::string_view line) {
    std::string result;
    result.reserve(line.size());
    const size_t n = line.size();
    // Pieces are found left to right; each is put in front of the result.
    std::vector<std::pair<size_t, size_t>> pieces;
    size_t start = 0;
    for (size_t k = 0; k < n; ++k) {
        const bool last = k + 1 == n;
        if (last || (k >= 1 && line[k] != ' ' && line[k + 1] == ' ')) {
            pieces.emplace_back(start, k + 1 - start);
            start = k + 1;
        }
    }
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        result.append(line.substr(it->first, it->second));
    return result;
}

bool ReverseLineWords(const QString& in, const QString& out) {
    QFile input(in);
    if (!input.exists() || !input.open(QIODevice::ReadOnly))
        return false;
    WorkFile output(out);
    if (!output.open())
        return false;
    LineReader reader(input);
    std::string line;
    std::string text;
    while (reader.next(line)) {
        text = reverseWords(line);
        text.append("\r\n");
        if (!output.write(text.data(), static_cast<qint64>(text.size())))
            return false;
    }
    if (reader.failed())
        return false;
    return output.commit();
}

namespace {

// The state of normalisation between bytes and blocks.
struct Normalizer {
    bool prevSpace = false;       // the last byte kept in this line was a space
    bool afterCr = false;         // the last byte read was a CR: a LF right after it ends nothing
    std::ptrdiff_t lineStart = 0; // where the line began, from the block's output start

    // One byte; `o` is the output position, `begin` the block's output start.
    char* step(char b, char* o, const char* begin) {
        if (b == '\n' || b == '\r') {
            if (!(b == '\n' && afterCr) && (o - begin) != lineStart) {
                *o++ = '\r';
                *o++ = '\n';
            }
            afterCr = b == '\r';
            prevSpace = false;
            lineStart = o - begin;
            return o;
        }
        afterCr = false;
        const bool space = b == ' ';
        *o = b;
        o += !(space && prevSpace);
        prevSpace = space;
        return o;
    }

    // A block of input; gives the end of its output.
    char* run(const char* p, const char* end, char* o, const char* begin) {
#ifdef __SSE2__
        // Sixteen bytes at a time while they hold no line end and no second
        // space of a run: those are copied as they stand.
        const __m128i spaces = _mm_set1_epi8(' ');
        const __m128i crs = _mm_set1_epi8('\r');
        const __m128i lfs = _mm_set1_epi8('\n');
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const unsigned sp = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, spaces)));
            const unsigned ends = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, crs), _mm_cmpeq_epi8(v, lfs))));
            const unsigned second = sp & ((sp << 1) | (prevSpace ? 1u : 0u));
            const unsigned special = ends | second;
            // The bytes before the first line end or second space stand as
            // they are; that byte takes the slow step.
            const int k = special == 0 ? 16 : std::countr_zero(special);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
            o += k;
            p += k;
            if (k > 0) {
                prevSpace = ((sp >> (k - 1)) & 1u) != 0;
                afterCr = false;
            }
            if (k == 16)
                continue;
            if (((second >> k) & 1u) != 0) {
                // More spaces of a run that is already written: skip them all.
                const int run = std::countr_one(sp >> k);
                p += run;
                afterCr = false;
                continue;
            }
            if (p[0] == '\r' && end - p >= 2 && p[1] == '\n') {
                o = step('\r', o, begin);
                p += 2; // its LF ends nothing more
                afterCr = false;
                continue;
            }
            o = step(*p++, o, begin);
        }
#endif
        for (; p < end; ++p)
            o = step(*p, o, begin);
        return o;
    }
};

} // namespace

// The normalised text goes to the file in writes of about this much: fewer
// calls, and the file system takes large writes for less per byte.
constexpr qint64 FlushBytes = 256 << 10;
// Normalisation takes its input so much at a time at most, so that its
// output is still in the cache when it is written.
constexpr qint64 MaxPieceBytes = 64 << 10;

struct NormalizedTextFile::State {
    State(const QString& out, WorkFile::Mode mode, const QString& spare) : file(out, mode, spare) {}
    WorkFile file;
    Normalizer normalizer;
    std::ptrdiff_t lineLength = 0; // bytes kept in the current line, across pieces
    std::unique_ptr<char[]> written;
    qint64 filled = 0; // of `written`, not yet handed to the file
};

NormalizedTextFile::NormalizedTextFile(const QString& out, WorkFile::Mode mode,
                                       const QString& spare)
    : m_state(std::make_unique<State>(out, mode, spare)) {}

NormalizedTextFile::~NormalizedTextFile() = default;

bool NormalizedTextFile::open(qint64 pieceBytes) {
    // Each input byte gives at most one output byte, and a line end two; 16
    // more for the last 16-byte store. Left unfilled: only what a piece
    // writes is touched, so a small file costs no more than its own size.
    m_pieceBytes = std::clamp<qint64>(pieceBytes, 1, MaxPieceBytes);
    const qint64 room = FlushBytes + 2 * m_pieceBytes + 16;
    m_state->written = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(room));
    m_state->filled = 0;
    return m_state->file.open();
}

bool NormalizedTextFile::write(const char* bytes, qint64 size) {
    State& s = *m_state;
    while (size > 0) {
        const qint64 piece = std::min(size, m_pieceBytes);
        char* const begin = s.written.get() + s.filled;
        s.normalizer.lineStart = -s.lineLength; // negative: the line began in an earlier piece
        char* const o = s.normalizer.run(bytes, bytes + piece, begin, begin);
        s.lineLength = (o - begin) - s.normalizer.lineStart;
        s.filled += o - begin;
        if (s.filled >= FlushBytes && !flush())
            return false; // the disk is full, or the text is longer than the reader takes
        bytes += piece;
        size -= piece;
    }
    return true;
}

bool NormalizedTextFile::flush() {
    const qint64 filled = std::exchange(m_state->filled, 0);
    return m_state->file.write(m_state->written.get(), filled);
}

bool NormalizedTextFile::commit() {
    if (!flush())
        return false;
    if (m_state->lineLength > 0)
        m_state->file.write("\r\n", 2);
    return m_state->file.commit();
}

bool NormalizeTextFile(const QString& in, const QString& out) {
    return NormalizeTextFile(in, out, ReadBlockBytes);
}

bool NormalizeTextFile(const QString& in, const QString& out, qint64 blockBytes) {
    // Read, never mapped: a document that another program shortens meanwhile
    // must not cost the process a SIGBUS.
    QFile input(in);
    if (!input.exists() || !input.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    NormalizedTextFile output(out, outputModeFor(in, out));
    const qint64 size = input.size();
    // One buffer of at most MaxPieceBytes, read into again and again: the
    // pages of a larger one would each cost a fault.
    blockBytes =
        std::clamp<qint64>(std::min(size, MaxPieceBytes), 1, std::max<qint64>(1, blockBytes));
    if (!output.open(blockBytes))
        return false;
    const auto block = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(blockBytes));
    qint64 total = 0;
    for (qint64 got; (got = input.read(block.get(), blockBytes)) > 0;) {
        if (!output.write(block.get(), got))
            return false;
        total += got;
    }
    // A read error keeps what was read; a file that became shorter than it
    // was at the start has changed under the step, which then fails.
    if (total < size && input.size() < size)
        return false;
    return output.commit();
}

WorkFile::Mode outputModeFor(const QString& in, const QString& out) {
    // Written in place unless it is the input itself.
    std::error_code error;
    const bool same = std::filesystem::equivalent(QFile::encodeName(in).toStdString(),
                                                  QFile::encodeName(out).toStdString(), error);
    return same || error ? WorkFile::Mode::Replace : WorkFile::Mode::Overwrite;
}

bool WriteHandedText(const QString& out, std::string_view text) {
    return writeOneLine(out, text);
}

} // namespace tvx::intake
