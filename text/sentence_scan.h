#pragma once
// Cutting a text into sentence blocks quickly, for the text file reader's
// index and search. A block ends at a sentence end (a blank right after
// . ! or ?) or after BlockLimit bytes. The file is taken 64 KiB at a time
// and classified 64 bytes at a time into bit masks (sentence ends, bytes
// above 32, bytes of 200 and above), from which the blocks and what each
// does to the 1251-or-866 score are taken: by indexFile() in one pass over
// the file, which takes the ends of a group of 64 bytes as soon as it is
// classified, and by a SentenceWindow (over a mapping or reads) for a
// search from any place.
//
// The scanning loops come in two builds: "fast" for processors with AVX2,
// BMI1, BMI2 and popcnt (chosen at run time by fastScan()), and the x86-64
// baseline (SSE2), which is also the portable code elsewhere; the index pass
// has a third, "wide", for those that also have AVX-512BW (wideScan()). All
// give the same results. Only sentence_scan.cpp and phrase_search.cpp depend on the
// processor path, so a test builds those two for one path (TVX_READER_SCAN)
// and links the rest of the reader as it is.

#include "platform/mapped_file.h"
#include "platform/unique_fd.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// Inlined into the scanning loops, which are compiled for several processors.
#define TVX_INLINE __attribute__((always_inline))

// TVX_READER_SCAN (tests only): 0 the portable byte loop, 1 the x86-64
// baseline, 2 the fast build without the wide one; unset, the best the
// processor offers.
#if defined(TVX_READER_SCAN) && TVX_READER_SCAN == 0
#define TVX_READER_NO_SSE2 1
#endif

namespace tvx::scan {

// Bytes a sentence block may hold: a block is cut at its sentence end or
// after this many bytes.
inline constexpr int BlockLimit = 1001;

inline bool isBlank(unsigned char c) {
    return c <= 32;
}
inline bool isSentencePunct(unsigned char c) {
    return c == '.' || c == '!' || c == '?';
}

// Bits set in x. Fast: the popcnt instruction; otherwise a few shifts, far
// faster than the library call.
template <bool Fast> TVX_INLINE inline int popcount64(std::uint64_t x) {
    if constexpr (Fast) {
        return __builtin_popcountll(x);
    } else {
        x = x - ((x >> 1) & 0x5555555555555555ULL);
        x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
        return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
    }
}

// Trailing zero bits of x, 64 for 0 (one tzcnt instruction in the fast build).
template <bool Fast> TVX_INLINE inline int trailingZeros(std::uint64_t x) {
    return x == 0 ? 64 : __builtin_ctzll(x);
}

// What a block does to the 1251-or-866 score (-50..50), 2 bits: ScoreDown
// (no byte of 200 or above), ScoreUp, or ScoreKeep. above32: the block's
// bytes above 32; from200: those of 200 and above.
enum : unsigned { ScoreKeep = 0, ScoreDown = 1, ScoreUp = 2 };
[[gnu::always_inline]] inline unsigned scoreKind(std::int64_t above32, std::int64_t from200) {
    if (above32 == 0)
        above32 = 1;
    if (from200 == 0)
        return ScoreDown;
    // (10 * b) div a > 3
    return from200 <= 1000 && 10 * from200 >= 4 * above32 ? ScoreUp : ScoreKeep;
}

// The score after a block of that kind.
[[gnu::always_inline]] inline int scoreAfter(int score, unsigned kind) {
    return score + (kind == ScoreUp && score < 50) - (kind == ScoreDown && score > -50);
}

// One block's step of the score; true when the score is then above 0 (the
// block reads as code page 1251).
[[gnu::always_inline]] inline bool ansiScoreStep(int& score, std::int64_t above32,
                                                 std::int64_t from200) {
    score = scoreAfter(score, scoreKind(above32, from200));
    return score > 0;
}

// The mapped window of a pass through a whole file (its pages all mapped at
// once): 2 MiB, so that the file's large pages are mapped whole where it
// has them.
inline constexpr std::int64_t PassWindow = std::int64_t{2} * 1024 * 1024;

// Whether the processor runs the fast build; asked once.
bool fastScan();
// Whether it also runs the index pass's wide build (AVX-512BW: 64 bytes
// classified in one step); asked once.
bool wideScan();

// Receives the sentence index of a file as indexFile() makes it, batch by
// batch: entries in order, each with the score kind of the block it ends
// (0 with the first entry, 0).
class IndexSink {
public:
    virtual void put(const std::int32_t* ends, const std::uint8_t* kinds, std::size_t count) = 0;

protected:
    IndexSink() = default;
    IndexSink(const IndexSink&) = default;
    IndexSink& operator=(const IndexSink&) = default;
    ~IndexSink() = default;
};

// The sentence index I[0..N] of the file's first `size` bytes: I[0] = 0,
// I[k+1] the end of block k, I[N] = size; `score` moves block by block. One
// pass over the file in order (mapped where it can be). False when a read
// failed or the file was shorter than `size`; the entries up to there have
// gone to the sink (those of lost bytes of a file shortened meanwhile as
// if the bytes were zero).
bool indexFile(const UniqueFd& file, std::int64_t size, IndexSink& sink, int& score);

inline std::uint64_t lowBits(std::int64_t n) {
    return n >= 64 ? ~0ULL : (1ULL << n) - 1;
}

// Byte classes of 64 bytes of a window, one bit per byte: E (a sentence end:
// the byte before is . ! or ? and this one a blank), A (above 32), B (200 or
// above); and the counts of A and B bits in the groups before this one.
struct MaskGroup {
    std::uint64_t e, a, b;
    std::uint32_t cumA, cumB;
};

// Where a window's bytes come from: the file's mapping where it has one
// (used in place), else reads into a buffer.
class WindowSource {
public:
    static constexpr std::int64_t ChunkSize = std::int64_t{64} * 1024;
    // Bytes before a window the mask builders may load (only the last counts).
    static constexpr std::int64_t Front = 32;
    // Bytes after a window's data the mask builders may load.
    static constexpr std::int64_t Pad = 2048;

    // map: null or unmapped when the file is read instead.
    WindowSource(const UniqueFd& file, MappedFile* map) : m_file(file), m_map(map) {}

    // Bytes [p - Front, p + length + Pad) with the file's bytes [p, p + length)
    // at p (the result) and the byte before p (0 at the start); the rest
    // before is unspecified and the rest after is what lies there: zero
    // past `size`. Null on a read error or a file shorter than it was.
    const unsigned char* take(std::int64_t p, std::int64_t length, std::int64_t size) {
        const bool mapped = m_map && m_map->isMapped();
        if (mapped && p >= Front && p + length + Pad <= size) {
            const unsigned char* d = m_map->view(p - Front, p + length + Pad);
            return d ? d + Front : nullptr;
        }
        if (m_slot.empty())
            m_slot.assign(static_cast<std::size_t>(Front + ChunkSize + Pad), 0);
        unsigned char* d = m_slot.data() + Front;
        const std::int64_t from = p > 0 ? p - 1 : 0;
        const std::int64_t want = p + length - from;
        if (mapped) {
            const unsigned char* src = m_map->view(from, from + want);
            if (!src)
                return nullptr;
            std::memcpy(d - (p - from), src, static_cast<std::size_t>(want));
        } else if (m_file.readAt(d - (p - from), want, from) != want) {
            return nullptr;
        }
        if (p == 0)
            d[-1] = 0;
        std::memset(d + length, 0, static_cast<std::size_t>(Pad));
        return d;
    }

private:
    const UniqueFd& m_file;
    MappedFile* m_map;
    std::vector<unsigned char> m_slot;
};

// A window over a file for cutting it into sentence blocks quickly: 64 KiB
// of the file (in place in its mapping, or read), with the byte classes of
// every byte. Past the end of the file the window is zero, as the block work area
// is, so the last block is cut exactly as a byte-wise scan cuts it.
class SentenceWindow {
public:
    struct Block {
        std::int64_t end = 0; // offset after the cut (may pass the file's end)
        std::int64_t above32 = 0;
        std::int64_t from200 = 0;
    };

    // The window runs forward from `from`; map: the file's mapping or null.
    SentenceWindow(const UniqueFd& file, MappedFile* map, std::int64_t from, std::int64_t size)
        : m_size(size), m_source(file, map), m_groups(MaxGroups), m_base(from) {}

    // Makes the window hold what a block at p may take. False on a read error
    // or when the file is shorter than its size said.
    TVX_INLINE bool ensure(std::int64_t p) {
        const std::int64_t end = m_base + m_len;
        if (m_valid && p >= m_base && (p + BlockLimit <= end || end >= m_size)) [[likely]]
            return true;
        return refill(p);
    }

    // Hands the blocks from p on to onBlock(start, block) while the window
    // holds them (or until onBlock gives false, then false); p moves behind
    // each. The sentence ends are taken in order from the E bits, so a
    // block's end does not wait on the search from its start.
    template <bool Fast, class OnBlock>
    TVX_INLINE bool scan(std::int64_t& p, std::int64_t size, OnBlock& onBlock) {
        const MaskGroup* g = m_groups.data();
        const std::int64_t sizeR = size - m_base;
        // A block starting past this needs bytes the window has not read yet.
        const std::int64_t lastStart = m_base + m_len >= m_size ? sizeR : m_len - BlockLimit;
        constexpr std::int64_t NoEnd = std::numeric_limits<std::int64_t>::max() / 2;
        std::int64_t r = p - m_base;
        std::int64_t countedA = countA<Fast>(r);
        std::int64_t countedB = countB<Fast>(r);
        auto w = static_cast<std::size_t>((r + 1) >> 6);
        std::uint64_t bits = g[w].e & (~0ULL << ((r + 1) & 63));
        while (r < sizeR && r <= lastStart) {
            while (bits == 0 && ++w < m_groupCount)
                bits = g[w].e;
            const std::int64_t j =
                bits != 0 ? static_cast<std::int64_t>(w) * 64 + trailingZeros<Fast>(bits) : NoEnd;
            std::int64_t end;
            if (j - r < BlockLimit) {
                end = j; // the sentence end
                bits &= bits - 1;
            } else {
                end = r + BlockLimit; // no end within the block's reach
                if (j == end)
                    bits &= bits - 1; // an end right at the cut does not end the next block
            }
            const std::int64_t endA = countA<Fast>(end);
            const std::int64_t endB = countB<Fast>(end);
            const Block block{m_base + end, endA - countedA, endB - countedB};
            countedA = endA;
            countedB = endB;
            const std::int64_t start = m_base + r;
            r = std::min(end, sizeR);
            p = m_base + r;
            if (!onBlock(start, block))
                return false;
        }
        return true;
    }

    // The first zero byte in [from, to), or `to`.
    std::int64_t firstZero(std::int64_t from, std::int64_t to) const {
        if (from >= to)
            return to;
        const auto* z = static_cast<const unsigned char*>(
            std::memchr(at(from), 0, static_cast<std::size_t>(to - from)));
        return z ? from + (z - at(from)) : to;
    }
    // Whether [from, to) holds a byte of 128 or above.
    bool anyHigh(std::int64_t from, std::int64_t to) const {
        const unsigned char* s = at(from);
        const unsigned char* e = at(to);
        for (; s + 8 <= e; s += 8) {
            std::uint64_t word;
            std::memcpy(&word, s, 8);
            if (word & 0x8080808080808080ULL)
                return true;
        }
        for (; s < e; ++s)
            if (*s >= 128)
                return true;
        return false;
    }
    const unsigned char* at(std::int64_t p) const { return data() + (p - m_base); }
    std::int64_t dataEnd() const { return m_base + m_len; }
    // Changes whenever the window moves.
    std::uint64_t generation() const { return m_generation; }

private:
    // The window's bytes and the zeros after them (> one block and 4 groups).
    static constexpr std::size_t MaxGroups =
        static_cast<std::size_t>((WindowSource::ChunkSize + WindowSource::Pad) / 64);

    const unsigned char* data() const { return m_data; }

    template <bool Fast> TVX_INLINE std::int64_t countA(std::int64_t x) const {
        const MaskGroup& g = m_groups[static_cast<std::size_t>(x >> 6)];
        return g.cumA + popcount64<Fast>(g.a & lowBits(x & 63));
    }
    template <bool Fast> TVX_INLINE std::int64_t countB(std::int64_t x) const {
        const MaskGroup& g = m_groups[static_cast<std::size_t>(x >> 6)];
        return g.cumB + popcount64<Fast>(g.b & lowBits(x & 63));
    }

    // Moves the window to start at p with the next ChunkSize bytes.
    [[gnu::noinline]] bool refill(std::int64_t p);

    std::int64_t m_size;
    WindowSource m_source;
    std::vector<MaskGroup> m_groups;
    const unsigned char* m_data = nullptr;
    std::int64_t m_base;
    std::int64_t m_len = 0;
    bool m_valid = false;
    std::uint64_t m_generation = 0;
    std::size_t m_groupCount = 0;
};

// Runs onBlock(start, block) for the sentence blocks from p until the file
// ends or onBlock gives false; p ends behind the last block. False on a read
// error.
template <bool Fast, class OnBlock>
TVX_INLINE inline bool forEachBlockImpl(SentenceWindow& window, std::int64_t& p, std::int64_t size,
                                        OnBlock& onBlock) {
    while (p < size) {
        if (!window.ensure(p)) [[unlikely]]
            return false;
        if (!window.template scan<Fast>(p, size, onBlock))
            break;
    }
    return true;
}

#if defined(__x86_64__) || defined(__i386__)
template <class OnBlock>
__attribute__((target("popcnt,bmi"))) bool forEachBlockFast(SentenceWindow& window, std::int64_t& p,
                                                            std::int64_t size, OnBlock& onBlock) {
    return forEachBlockImpl<true>(window, p, size, onBlock);
}
#endif

template <class OnBlock>
bool forEachBlock(SentenceWindow& window, std::int64_t& p, std::int64_t size, OnBlock&& onBlock) {
#if defined(__x86_64__) || defined(__i386__)
    if (fastScan())
        return forEachBlockFast(window, p, size, onBlock);
#endif
    return forEachBlockImpl<false>(window, p, size, onBlock);
}

} // namespace tvx::scan
