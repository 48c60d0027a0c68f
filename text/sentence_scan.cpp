#include "text/sentence_scan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace tvx::scan {

bool fastScan() {
    // Module-level constant, filled on first use.
    static const bool fast = [] {
#if (defined(__x86_64__) || defined(__i386__)) &&                                                  \
    (!defined(TVX_READER_SCAN) || TVX_READER_SCAN >= 2)
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }();
    return fast;
}

bool wideScan() {
    // Module-level constant, filled on first use.
    static const bool wide = [] {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(TVX_READER_SCAN)
        return fastScan() && __builtin_cpu_supports("avx512bw");
#else
        return false;
#endif
    }();
    return wide;
}

namespace {

void buildMasksBaseline(const unsigned char* d, std::size_t groups, MaskGroup* out) {
    std::uint32_t cumA = 0;
    std::uint32_t cumB = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        const unsigned char* s = d + g * 64;
        std::uint64_t e = 0, a = 0, b = 0;
#if defined(__SSE2__) && !defined(TVX_READER_NO_SSE2)
        const __m128i c32 = _mm_set1_epi8(32);
        const __m128i c200 = _mm_set1_epi8(static_cast<char>(200));
        for (int k = 0; k < 4; ++k) {
            const __m128i x =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + std::ptrdiff_t{16} * k));
            const __m128i xp =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + std::ptrdiff_t{16} * k - 1));
            const __m128i blank = _mm_cmpeq_epi8(_mm_min_epu8(x, c32), x);
            const __m128i punct = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(xp, _mm_set1_epi8('.')),
                                                            _mm_cmpeq_epi8(xp, _mm_set1_epi8('!'))),
                                               _mm_cmpeq_epi8(xp, _mm_set1_epi8('?')));
            const auto bits = [](__m128i m) {
                return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
            };
            const int shift = 16 * k;
            e |= bits(_mm_and_si128(blank, punct)) << shift;
            a |= (~bits(blank) & 0xFFFFULL) << shift;
            b |= bits(_mm_cmpeq_epi8(_mm_max_epu8(x, c200), x)) << shift;
        }
#else
        for (int i = 0; i < 64; ++i) {
            const unsigned char c = s[i];
            const std::uint64_t bit = 1ULL << i;
            e |= (isBlank(c) && isSentencePunct(s[i - 1])) ? bit : 0;
            a |= !isBlank(c) ? bit : 0;
            b |= c >= 200 ? bit : 0;
        }
#endif
        out[g] = MaskGroup{e, a, b, cumA, cumB};
        cumA += static_cast<std::uint32_t>(popcount64<false>(a));
        cumB += static_cast<std::uint32_t>(popcount64<false>(b));
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2,popcnt"))) void buildMasksFast(const unsigned char* d,
                                                           std::size_t groups, MaskGroup* out) {
    std::uint32_t cumA = 0;
    std::uint32_t cumB = 0;
    const __m256i c32 = _mm256_set1_epi8(32);
    const __m256i c200 = _mm256_set1_epi8(static_cast<char>(200));
    const __m256i dot = _mm256_set1_epi8('.');
    const __m256i bang = _mm256_set1_epi8('!');
    const __m256i query = _mm256_set1_epi8('?');
    // The 32 bytes before; only the last (the byte before the window) counts.
    __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d - 32));
    for (std::size_t g = 0; g < groups; ++g) {
        const unsigned char* s = d + g * 64;
        std::uint64_t e = 0, a = 0, b = 0;
        for (int k = 0; k < 2; ++k) {
            const auto* at = reinterpret_cast<const __m256i*>(s + std::ptrdiff_t{32} * k);
            const __m256i x = _mm256_loadu_si256(at);
            // The bytes one place back, from the registers.
            const __m256i xp =
                _mm256_alignr_epi8(x, _mm256_permute2x128_si256(before, x, 0x21), 15);
            before = x;
            const __m256i blank = _mm256_cmpeq_epi8(_mm256_min_epu8(x, c32), x);
            const __m256i punct = _mm256_or_si256(
                _mm256_or_si256(_mm256_cmpeq_epi8(xp, dot), _mm256_cmpeq_epi8(xp, bang)),
                _mm256_cmpeq_epi8(xp, query));
            const auto bits = [](__m256i m) __attribute__((target("avx2"))) {
                return static_cast<std::uint64_t>(
                    static_cast<std::uint32_t>(_mm256_movemask_epi8(m)));
            };
            const int shift = 32 * k;
            e |= bits(_mm256_and_si256(blank, punct)) << shift;
            a |= (~bits(blank) & 0xFFFFFFFFULL) << shift;
            b |= bits(_mm256_cmpeq_epi8(_mm256_max_epu8(x, c200), x)) << shift;
        }
        out[g] = MaskGroup{e, a, b, cumA, cumB};
        cumA += static_cast<std::uint32_t>(__builtin_popcountll(a));
        cumB += static_cast<std::uint32_t>(__builtin_popcountll(b));
    }
}
#endif

// ---------------------------------------------------------------- the index

// Byte classes of 64 bytes, one bit a byte: . ! or ? (punct), 32 or below
// (blank), 200 or above (high).
struct ByteClasses {
    std::uint64_t punct, blank, high;
};

struct PortableClasses {
    TVX_INLINE ByteClasses of(const unsigned char* s) const {
        std::uint64_t punct = 0, blank = 0, high = 0;
        for (int i = 0; i < 64; ++i) {
            const unsigned char c = s[i];
            const std::uint64_t bit = 1ULL << i;
            punct |= isSentencePunct(c) ? bit : 0;
            blank |= isBlank(c) ? bit : 0;
            high |= c >= 200 ? bit : 0;
        }
        return {punct, blank, high};
    }
};

#if defined(__SSE2__) && !defined(TVX_READER_NO_SSE2)
struct Sse2Classes {
    __m128i c32 = _mm_set1_epi8(32);
    __m128i c200 = _mm_set1_epi8(static_cast<char>(200));
    __m128i dot = _mm_set1_epi8('.');
    __m128i bang = _mm_set1_epi8('!');
    __m128i query = _mm_set1_epi8('?');

    TVX_INLINE ByteClasses of(const unsigned char* s) const {
        std::uint64_t punct = 0, blank = 0, high = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i x =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + std::ptrdiff_t{16} * k));
            const auto bits = [](__m128i m) {
                return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
            };
            const int shift = 16 * k;
            punct |=
                bits(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, dot), _mm_cmpeq_epi8(x, bang)),
                                  _mm_cmpeq_epi8(x, query)))
                << shift;
            blank |= bits(_mm_cmpeq_epi8(_mm_min_epu8(x, c32), x)) << shift;
            high |= bits(_mm_cmpeq_epi8(_mm_max_epu8(x, c200), x)) << shift;
        }
        return {punct, blank, high};
    }
};
using BaselineClasses = Sse2Classes;
#else
using BaselineClasses = PortableClasses;
#endif

#if defined(__x86_64__) || defined(__i386__)
struct Avx2Classes {
    // For . ! and ?: by the low four bits of a byte, the one of them with
    // those bits, or a byte whose low bits differ (no match).
    __m256i punctByLow;
    __m256i c32;
    __m256i c200;

    __attribute__((target("avx2"))) Avx2Classes()
        : punctByLow(_mm256_setr_epi8(1, '!', 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, '.', '?', 1,
                                      '!', 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, '.', '?')),
          c32(_mm256_set1_epi8(32)), c200(_mm256_set1_epi8(static_cast<char>(200))) {}

    // Not always_inline: inlined (flatten) into indexFileFast, whose target it shares.
    __attribute__((target("avx2"))) ByteClasses of(const unsigned char* s) const {
        const auto bits = [](__m256i m) __attribute__((target("avx2"))) {
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(m)));
        };
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
        // A byte of 128 or above gives 0 from the table, never itself.
        const auto punct = [&](__m256i x) __attribute__((target("avx2"))) {
            return bits(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(punctByLow, x), x));
        };
        const auto blank = [&](__m256i x) __attribute__((target("avx2"))) {
            return bits(_mm256_cmpeq_epi8(_mm256_min_epu8(x, c32), x));
        };
        const auto high = [&](__m256i x) __attribute__((target("avx2"))) {
            return bits(_mm256_cmpeq_epi8(_mm256_max_epu8(x, c200), x));
        };
        return {punct(lo) | punct(hi) << 32, blank(lo) | blank(hi) << 32,
                high(lo) | high(hi) << 32};
    }
};
#endif

#if defined(__x86_64__) || defined(__i386__)
struct Avx512Classes {
    // As in Avx2Classes, for each 16 bytes of the 64.
    __m512i punctByLow;
    __m512i c32;
    __m512i c200;

    __attribute__((target("avx512bw"))) Avx512Classes()
        : punctByLow(_mm512_loadu_si512(punctTable().data())), c32(_mm512_set1_epi8(32)),
          c200(_mm512_set1_epi8(static_cast<char>(200))) {}

    static const std::array<unsigned char, 64>& punctTable() {
        static constexpr std::array<unsigned char, 16> lane = {1, '!', 3,  4,  5,  6,  7,   8,
                                                               9, 10,  11, 12, 13, 14, '.', '?'};
        static constexpr std::array<unsigned char, 64> table = [] {
            std::array<unsigned char, 64> t{};
            for (std::size_t i = 0; i < t.size(); ++i)
                t[i] = lane[i % lane.size()];
            return t;
        }();
        return table;
    }

    // Not always_inline: inlined (flatten) into indexFileWide, whose target it shares.
    __attribute__((target("avx512bw"))) ByteClasses of(const unsigned char* s) const {
        const __m512i x = _mm512_loadu_si512(s);
        return {_mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(punctByLow, x), x),
                _mm512_cmple_epu8_mask(x, c32), _mm512_cmpge_epu8_mask(x, c200)};
    }
};
#endif

// The score kinds of blocks from the counts before their ends (each the
// count of bytes above 32 in the low half and of 200 and above in the high
// half; counts[-1] the one before the first): scoreKind without branches,
// so that the loop runs many blocks a step. The bytes of 200 and above are
// among those above 32, so a block with none of these has none of those.
TVX_INLINE inline void blockKinds(const std::uint64_t* counts, std::uint8_t* kinds, std::size_t n) {
    const std::uint64_t* before = counts - 1; // counts[k - 1] would wrap k - 1 at k = 0
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t c = counts[k] - before[k];
        const auto above32 = static_cast<std::uint32_t>(c);
        const auto from200 = static_cast<std::uint32_t>(c >> 32);
        const unsigned down = from200 == 0 ? 1U : 0U;
        const unsigned up =
            from200 != 0 && from200 <= 1000 && 10 * from200 >= 4 * above32 ? 1U : 0U;
        kinds[k] = static_cast<std::uint8_t>(down | up << 1);
    }
}

// The score after blocks of those kinds. A run of 32 blocks none of which
// lowers it (or none raises it) moves it at once: steps of one direction
// only add up until they meet the bound.
TVX_INLINE inline int scoreAfterKinds(int score, const std::uint8_t* kinds, std::size_t n) {
    std::size_t k = 0;
    for (; k + 32 <= n; k += 32) {
        int ups = 0;
        int downs = 0;
        for (std::size_t i = 0; i < 32; ++i) {
            ups += kinds[k + i] == ScoreUp ? 1 : 0;
            downs += kinds[k + i] == ScoreDown ? 1 : 0;
        }
        if (downs == 0) {
            score = std::min(50, score + ups);
        } else if (ups == 0) {
            score = std::max(-50, score - downs);
        } else {
            for (std::size_t i = 0; i < 32; ++i)
                score = scoreAfter(score, kinds[k + i]);
        }
    }
    for (; k < n; ++k)
        score = scoreAfter(score, kinds[k]);
    return score;
}

// A file from its start in pieces of ChunkSize bytes: in place in a mapping
// of the file (no copy out of the page cache; its windows move on as the
// pieces do, each on a boundary of its size), else read into a buffer, as is
// the last piece, which has 64 zero bytes after it. (A thread reading ahead of the scan measured
// slower here: the copies then go to memory another core holds, and the two threads compete for
// cores on a busy machine.)
class PieceReader {
public:
    static constexpr std::int64_t ChunkSize = std::int64_t{64} * 1024;

    PieceReader(const UniqueFd& file, std::int64_t size)
        : m_file(file), m_size(size), m_map(file.get(), size, PassWindow, true),
          // Room for the longest piece read (a short text's only piece), its
          // 64 zero bytes and the alignment.
          m_buffer(
              static_cast<std::size_t>(std::min(ChunkSize, std::max<std::int64_t>(size, 0)) + 128),
              0) {
        m_data =
            m_buffer.data() + (64 - reinterpret_cast<std::uintptr_t>(m_buffer.data()) % 64) % 64;
    }

    // The piece at `from` (a multiple of ChunkSize below the size) and its
    // length, or null when it could not be read whole or bytes of the piece
    // before were lost to a shortened file.
    const unsigned char* take(std::int64_t from, std::int64_t& length) {
        length = std::min(ChunkSize, m_size - from);
        if (m_map.damaged())
            return nullptr;
        if (m_map.isMapped() && from + length < m_size)
            return m_map.view(from, from + length);
        if (m_file.readAt(m_data, length, from) != length)
            return nullptr;
        std::memset(m_data + length, 0, 64);
        return m_data;
    }
    // Whether all pieces taken were read whole.
    bool intact() const { return !m_map.damaged(); }

private:
    const UniqueFd& m_file;
    std::int64_t m_size;
    MappedFile m_map;
    std::vector<unsigned char> m_buffer;
    unsigned char* m_data = nullptr;
};

// Groups between two looks at the batch's room, and the entries they may add.
constexpr std::int64_t IndexRun = 64;
constexpr std::size_t RunMaxEnds = IndexRun * 33;
// Entries gathered before they go to the sink.
constexpr std::size_t IndexBatch = std::size_t{16} * 1024 + RunMaxEnds;

// The index pass: every group of 64 bytes is classified once and its
// sentence ends taken from the bits at once. Beside each end go the counts
// of bytes above 32 (low half) and of 200 and above (high half) before it,
// which become the blocks' score kinds when the batch is handed on.
template <bool Fast, class Classes>
TVX_INLINE inline bool indexFileImpl(const UniqueFd& file, std::int64_t size, IndexSink& sink,
                                     int& score) {
    PieceReader reader(file, size);
    // The batch, after one place for the entry before its first. Not
    // cleared: every entry is written before it is read, so a short text
    // touches only the memory its few entries take.
    const auto endsSlot = std::make_unique_for_overwrite<std::int32_t[]>(IndexBatch + 1);
    const auto kindsSlot = std::make_unique_for_overwrite<std::uint8_t[]>(IndexBatch);
    const auto countsSlot = std::make_unique_for_overwrite<std::uint64_t[]>(IndexBatch + 1);
    std::int32_t* const ends = endsSlot.get() + 1;
    std::uint8_t* const kinds = kindsSlot.get();
    std::uint64_t* const counts = countsSlot.get() + 1;
    ends[-1] = 0;
    counts[-1] = 0;
    constexpr std::int64_t NoEnd = std::numeric_limits<std::int64_t>::max() / 2;
    // The counts of the a and b bits below bit t, 0 <= t < 64 (bzhi in the fast build).
    const auto countsBelow = [](std::uint64_t a, std::uint64_t b, int t) TVX_INLINE {
        const std::uint64_t below = (1ULL << t) - 1;
        return static_cast<std::uint64_t>(popcount64<Fast>(a & below)) |
               static_cast<std::uint64_t>(popcount64<Fast>(b & below)) << 32;
    };

    // The first entry, 0, with no block before it.
    std::size_t n = 0;
    ends[n] = 0;
    kinds[n] = 0;
    counts[n++] = 0;
    std::size_t kindsFrom = 1;
    // The last entry taken: ends[-1] right after a hand-on (n is 0 then, and
    // ends[n - 1] would wrap the unsigned index).
    const auto lastEnd = [&]() TVX_INLINE {
        return std::int64_t{ends[static_cast<std::ptrdiff_t>(n) - 1]};
    };
    int sc = score;
    const auto handOn = [&]() {
        blockKinds(counts + kindsFrom, kinds + kindsFrom, n - kindsFrom);
        sc = scoreAfterKinds(sc, kinds + kindsFrom, n - kindsFrom);
        sink.put(ends, kinds, n);
        ends[-1] = ends[n - 1];
        counts[-1] = counts[n - 1];
        n = 0;
        kindsFrom = 0;
    };

    const Classes classes;
    std::uint64_t carry = 0;  // 1 when the byte before the group is . ! or ?
    std::uint64_t before = 0; // counts before the group
    bool ok = true;
    for (std::int64_t off = 0; off < size; off += PieceReader::ChunkSize) {
        std::int64_t length = 0;
        const unsigned char* const d = reader.take(off, length);
        if (!d) {
            ok = false;
            break;
        }
        // The last piece also takes the group that holds the place `size`
        // (a sentence end there when the text ends in . ! or ?).
        const std::int64_t groups = off + length == size ? length / 64 + 1 : length / 64;
        for (std::int64_t g0 = 0; g0 < groups; g0 += IndexRun) {
            if (n + RunMaxEnds > IndexBatch)
                handOn();
            const std::int64_t g1 = std::min(groups, g0 + IndexRun);
            for (std::int64_t g = g0; g < g1; ++g) {
                const ByteClasses c = classes.of(d + 64 * g);
                const std::int64_t at = off + 64 * g;
                std::uint64_t e = c.blank & ((c.punct << 1) | carry);
                carry = c.punct >> 63;
                const std::uint64_t a = ~c.blank;
                const std::uint64_t b = c.high;
                // lastEnd(): where the block at hand starts.
                if (lastEnd() + std::int64_t{BlockLimit} >= at + 64) [[likely]] {
                    // No block reaches its limit in the group: every end ends
                    // one. The first two are written whether there or not (n
                    // moves only over those there), so that the usual group
                    // takes no branch on how many it holds.
                    const auto count = static_cast<std::size_t>(popcount64<Fast>(e));
                    // 63 for an end not there (its entry is written over).
                    constexpr std::uint64_t Top = 1ULL << 63;
                    const int t0 = __builtin_ctzll(e | Top);
                    e &= e - 1;
                    const int t1 = __builtin_ctzll(e | Top);
                    e &= e - 1;
                    ends[n] = static_cast<std::int32_t>(at + t0);
                    counts[n] = before + countsBelow(a, b, t0);
                    ends[n + 1] = static_cast<std::int32_t>(at + t1);
                    counts[n + 1] = before + countsBelow(a, b, t1);
                    if (e != 0) [[unlikely]] {
                        std::size_t k = n + 2;
                        do {
                            const int t = trailingZeros<Fast>(e);
                            e &= e - 1;
                            ends[k] = static_cast<std::int32_t>(at + t);
                            counts[k++] = before + countsBelow(a, b, t);
                        } while (e != 0);
                    }
                    n += count;
                } else {
                    for (;;) {
                        const std::int64_t limit = lastEnd() + std::int64_t{BlockLimit};
                        const std::int64_t j = e != 0 ? at + trailingZeros<Fast>(e) : NoEnd;
                        std::int64_t end;
                        if (j < limit) {
                            end = j;
                            e &= e - 1;
                        } else if (limit < at + 64 && limit <= size) {
                            end = limit; // no sentence end within the block's reach
                            if (j == limit)
                                e &= e - 1; // an end right at the cut does not end the next block
                        } else {
                            break;
                        }
                        ends[n] = static_cast<std::int32_t>(end);
                        counts[n++] = before + countsBelow(a, b, static_cast<int>(end - at));
                    }
                }
                before += static_cast<std::uint64_t>(popcount64<Fast>(a)) |
                          static_cast<std::uint64_t>(popcount64<Fast>(b)) << 32;
            }
        }
    }
    ok = ok && reader.intact();
    if (ok && lastEnd() < size) {
        // The last block reaches past the end of the text.
        ends[n] = static_cast<std::int32_t>(size);
        counts[n++] = before;
    }
    handOn();
    score = sc;
    return ok;
}

bool indexFileBaseline(const UniqueFd& file, std::int64_t size, IndexSink& sink, int& score) {
    return indexFileImpl<false, BaselineClasses>(file, size, sink, score);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2,popcnt,bmi,bmi2"), flatten)) bool
indexFileFast(const UniqueFd& file, std::int64_t size, IndexSink& sink, int& score) {
    return indexFileImpl<true, Avx2Classes>(file, size, sink, score);
}

__attribute__((target("avx512bw,avx2,popcnt,bmi,bmi2"), flatten)) bool
indexFileWide(const UniqueFd& file, std::int64_t size, IndexSink& sink, int& score) {
    return indexFileImpl<true, Avx512Classes>(file, size, sink, score);
}
#endif

} // namespace

bool indexFile(const UniqueFd& file, std::int64_t size, IndexSink& sink, int& score) {
#if defined(__x86_64__) || defined(__i386__)
    if (wideScan())
        return indexFileWide(file, size, sink, score);
    if (fastScan())
        return indexFileFast(file, size, sink, score);
#endif
    return indexFileBaseline(file, size, sink, score);
}

// Moves the window to start at p with the next ChunkSize bytes.
bool SentenceWindow::refill(std::int64_t p) {
    m_valid = false;
    const std::int64_t length = std::clamp<std::int64_t>(m_size - p, 0, WindowSource::ChunkSize);
    const unsigned char* d = m_source.take(p, length, m_size);
    if (!d)
        return false;
    m_data = d;
    m_base = p;
    m_len = length;
    // Groups to the last place a block may look at, and a few more.
    const std::int64_t groups = (m_len + BlockLimit + 1 + 63) / 64 + 4;
#if defined(__x86_64__) || defined(__i386__)
    if (fastScan())
        buildMasksFast(d, static_cast<std::size_t>(groups), m_groups.data());
    else
#endif
        buildMasksBaseline(d, static_cast<std::size_t>(groups), m_groups.data());
    m_groupCount = static_cast<std::size_t>(groups);
    m_valid = true;
    ++m_generation;
    return true;
}

} // namespace tvx::scan
