#include "text/read_text_file.h"

#include "platform/codepage.h"
#include "platform/little_endian.h"
#include "presentation/engine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tvx {

// ---------------------------------------------------------------- FileHandle

namespace detail {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.release();
    }
    return *this;
}

FileHandle::~FileHandle() {
    close();
}

int FileHandle::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void FileHandle::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::int64_t FileHandle::size() const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t FileHandle::readAt(void* buffer, std::int64_t n, std::int64_t offset) const {
    if (m_fd < 0)
        return -1;
    auto* out = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(m_fd, out + done, static_cast<std::size_t>(n - done),
                                    static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace detail

namespace {

// Inlined into the scanning loops, which are compiled for several processors.
#define TVX_INLINE __attribute__((always_inline))

// TVX_READER_SCAN (tests only): 0 the portable byte loop, 1 the x86-64
// baseline; unset, the best the processor offers.
#if defined(TVX_READER_SCAN) && TVX_READER_SCAN == 0
#define TVX_READER_NO_SSE2 1
#endif

// Bytes a sentence block may hold: a block is cut at its sentence end or
// after this many bytes.
constexpr int BlockLimit = 1001;
// Bytes FillBuffer reads, and the last position it scans for a cut.
constexpr int FillArea = 1000;
constexpr int FillLimit = 999;
// Index entries gathered before they go to memory and to "index.dat".
constexpr std::size_t BatchSize = 16 * 1024;
// IndexText hands out at most this many bytes of a block.
constexpr int IndexTextLimit = 1000;

constexpr const char* NoFileNameMessage = "Не задано имя файла!";
constexpr const char* NoFileMessage = "Файл не существует или его нельзя открыть!";
constexpr const char* TooLongMessage = "Файл слишком велик для чтения!";

bool isBlank(unsigned char c) {
    return c <= 32;
}
bool isSentencePunct(unsigned char c) {
    return c == '.' || c == '!' || c == '?';
}

int saturate(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

bool isRegularFile(const std::string& name) {
    struct stat st {};
    return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

detail::FileHandle openForReading(const std::string& name) {
    return detail::FileHandle(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
}

// The scanning loops come in two builds: "fast" for processors with AVX2,
// BMI1 and popcnt (chosen at run time), and the x86-64 baseline (SSE2), which
// is also the portable code elsewhere. Both give the same results.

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

// One block's step of the 1251-or-866 score (-50..50); true when the score is
// then above 0. above32: the block's bytes above 32; from200: those of 200 and above.
[[gnu::always_inline]] inline bool ansiScoreStep(int& score, std::int64_t above32,
                                                 std::int64_t from200) {
    if (above32 == 0)
        above32 = 1;
    if (from200 == 0) {
        if (score > -50)
            --score;
    } else if (from200 <= 1000 && 10 * from200 >= 4 * above32) { // (10 * b) div a > 3
        if (score < 50)
            ++score;
    }
    return score > 0;
}

// Whether the processor runs the fast build; asked once.
bool fastScan() {
    // Module-level constant, filled on first use.
    static const bool fast = [] {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(TVX_READER_SCAN)
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }();
    return fast;
}

std::uint64_t lowBits(std::int64_t n) {
    return n >= 64 ? ~0ULL : (1ULL << n) - 1;
}

// Code page 866 to 1251, one byte each; "?" for what 1251 lacks.
const std::array<unsigned char, 256>& oemToAnsiTable() {
    // Module-level cache, filled once on first use and constant afterwards.
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const std::string one(1, static_cast<char>(b));
            const std::string out = codepage::recode(one, 866, 1251);
            t[static_cast<std::size_t>(b)] =
                out.size() == 1 ? static_cast<unsigned char>(out[0]) : '?';
        }
        return t;
    }();
    return table;
}

// A byte as the search compares it: CR and LF read as spaces.
inline unsigned char searchByte(unsigned char c) {
    return c == '\r' || c == '\n' ? ' ' : c;
}

// Whether hay, read so, begins with needle (which holds no CR or LF).
inline bool samePhrase(const unsigned char* hay, const unsigned char* needle, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i)
        if (searchByte(hay[i]) != needle[i])
            return false;
    return true;
}

// Three places of the needle that are not spaces (a space also matches CR
// and LF), for a quick look before the whole comparison; none when the
// needle is all spaces.
struct PhraseProbe {
    std::size_t at[3] = {0, 0, 0};
    bool usable = false;
    explicit PhraseProbe(const unsigned char* needle, std::size_t len) {
        std::size_t found = 0;
        for (std::size_t i = 0; i < len && found < 2; ++i)
            if (needle[i] != ' ')
                at[found++] = i;
        if (found == 0)
            return;
        if (found == 1)
            at[1] = at[0];
        std::size_t last = len;
        while (needle[last - 1] == ' ')
            --last;
        at[2] = last - 1;
        usable = true;
    }
};

// The first place of `needle` in `hay` read with CR and LF as spaces, or
// null. Candidates are the places where three bytes match, 16 at a time.
const unsigned char* findPhrase(const unsigned char* hay, std::size_t n,
                                const unsigned char* needle, std::size_t len) {
    if (len == 0 || len > n)
        return nullptr;
    const PhraseProbe probe(needle, len);
    std::size_t i = 0;
#if defined(__SSE2__) && !defined(TVX_READER_NO_SSE2)
    if (probe.usable) {
        const __m128i b0 = _mm_set1_epi8(static_cast<char>(needle[probe.at[0]]));
        const __m128i b1 = _mm_set1_epi8(static_cast<char>(needle[probe.at[1]]));
        const __m128i b2 = _mm_set1_epi8(static_cast<char>(needle[probe.at[2]]));
        for (; i + len - 1 + 16 <= n; i += 16) {
            const auto load = [&](std::size_t at) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + at));
            };
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(probe.at[0]), b0),
                                            _mm_cmpeq_epi8(load(probe.at[1]), b1)),
                              _mm_cmpeq_epi8(load(probe.at[2]), b2))));
            while (mask != 0) {
                const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(mask));
                if (samePhrase(hay + k, needle, len))
                    return hay + k;
                mask &= mask - 1;
            }
        }
    }
#endif
    for (; i + len <= n; ++i) {
        if (samePhrase(hay + i, needle, len))
            return hay + i;
    }
    return nullptr;
}

#if defined(__x86_64__) || defined(__i386__)
// findPhrase, 32 places at a time.
__attribute__((target("avx2,bmi"))) const unsigned char* findPhraseFast(const unsigned char* hay,
                                                                        std::size_t n,
                                                                        const unsigned char* needle,
                                                                        std::size_t len) {
    const PhraseProbe probe(needle, len);
    if (!probe.usable || len > n)
        return findPhrase(hay, n, needle, len);
    const __m256i b0 = _mm256_set1_epi8(static_cast<char>(needle[probe.at[0]]));
    const __m256i b1 = _mm256_set1_epi8(static_cast<char>(needle[probe.at[1]]));
    const __m256i b2 = _mm256_set1_epi8(static_cast<char>(needle[probe.at[2]]));
    std::size_t i = 0;
    for (; i + len - 1 + 32 <= n; i += 32) {
        const __m256i x0 =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + probe.at[0]));
        const __m256i x1 =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + probe.at[1]));
        const __m256i x2 =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + probe.at[2]));
        auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(x0, b0), _mm256_cmpeq_epi8(x1, b1)),
                             _mm256_cmpeq_epi8(x2, b2))));
        while (mask != 0) {
            const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(mask));
            if (samePhrase(hay + k, needle, len))
                return hay + k;
            mask &= mask - 1;
        }
    }
    const unsigned char* rest = findPhrase(hay + i, n - i, needle, len);
    return rest;
}
#endif

const unsigned char* findPhraseBest(const unsigned char* hay, std::size_t n,
                                    const unsigned char* needle, std::size_t len) {
#if defined(__x86_64__) || defined(__i386__)
    if (fastScan())
        return findPhraseFast(hay, n, needle, len);
#endif
    return findPhrase(hay, n, needle, len);
}

// Byte classes of 64 bytes of a window, one bit per byte: E (a sentence end:
// the byte before is . ! or ? and this one a blank), A (above 32), B (200 or
// above); and the counts of A and B bits in the groups before this one.
struct MaskGroup {
    std::uint64_t e, a, b;
    std::uint32_t cumA, cumB;
};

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
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
            const __m128i xp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k - 1));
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
            const auto* at = reinterpret_cast<const __m256i*>(s + 32 * k);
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

// Reads a file forward from an offset in chunks of ChunkSize bytes into two
// slots in turn, each with room for Front bytes before its chunk and Pad
// bytes after it.
class ChunkReader {
public:
    static constexpr std::int64_t ChunkSize = 64 * 1024;
    static constexpr std::int64_t Front = 1088; // a block's rest and the byte before it
    static constexpr std::int64_t Pad = 2048;

    ChunkReader(const detail::FileHandle& file, std::int64_t from, std::int64_t size)
        : m_file(file), m_from(from), m_size(size) {}

    // Chunk `index` (0, 1, 2, ... in turn) in a slot, and its length; -1 on
    // a read error or a file shorter than its size said. The slot of the
    // chunk before stays as it was.
    unsigned char* take(std::int64_t index, std::int64_t& length) {
        std::vector<unsigned char>& slot = m_slots[static_cast<std::size_t>(index % 2)];
        const std::int64_t want =
            std::clamp<std::int64_t>(m_size - m_from - index * ChunkSize, 0, ChunkSize);
        if (slot.empty())
            slot.assign(static_cast<std::size_t>(Front + ChunkSize + Pad), 0);
        const std::int64_t got =
            m_file.readAt(slot.data() + Front, want, m_from + index * ChunkSize);
        length = got == want ? want : -1;
        return slot.data();
    }

private:
    const detail::FileHandle& m_file;
    const std::int64_t m_from;
    const std::int64_t m_size;
    std::array<std::vector<unsigned char>, 2> m_slots;
};

// A window over a file for cutting it into sentence blocks quickly: a few
// hundred KiB of the file read in one go, with the byte classes of every
// byte. Past the end of the file the window is zero, as the block work area
// is, so the last block is cut exactly as a byte-wise scan cuts it.
class SentenceWindow {
public:
    struct Block {
        std::int64_t end = 0; // offset after the cut (may pass the file's end)
        std::int64_t above32 = 0;
        std::int64_t from200 = 0;
    };

    // The window runs forward from `from`.
    SentenceWindow(const detail::FileHandle& file, std::int64_t from, std::int64_t size)
        : m_size(size), m_chunks(file, from, size), m_groups(MaxGroups), m_base(from) {}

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

    // scan for the index: the ends of the blocks go to ends[used..room) and
    // the score moves, all in registers. False when ends is full.
    template <bool Fast>
    TVX_INLINE bool scanEnds(std::int64_t& p, std::int64_t size, std::int32_t* ends,
                             std::size_t& used, std::size_t room, int& score) {
        const MaskGroup* g = m_groups.data();
        const std::int64_t sizeR = size - m_base;
        const std::int64_t lastStart = m_base + m_len >= m_size ? sizeR : m_len - BlockLimit;
        constexpr std::int64_t NoEnd = std::numeric_limits<std::int64_t>::max() / 2;
        std::int64_t r = p - m_base;
        std::int64_t countedA = countA<Fast>(r);
        std::int64_t countedB = countB<Fast>(r);
        auto w = static_cast<std::size_t>((r + 1) >> 6);
        std::uint64_t bits = g[w].e & (~0ULL << ((r + 1) & 63));
        std::size_t n = used;
        int sc = score;
        bool roomLeft = true;
        while (r < sizeR && r <= lastStart) {
            if (n == room) {
                roomLeft = false;
                break;
            }
            while (bits == 0 && ++w < m_groupCount)
                bits = g[w].e;
            const std::int64_t j =
                bits != 0 ? static_cast<std::int64_t>(w) * 64 + trailingZeros<Fast>(bits) : NoEnd;
            std::int64_t end;
            if (j - r < BlockLimit) {
                end = j;
                bits &= bits - 1;
            } else {
                end = r + BlockLimit;
                if (j == end)
                    bits &= bits - 1;
            }
            const std::int64_t endA = countA<Fast>(end);
            const std::int64_t endB = countB<Fast>(end);
            ansiScoreStep(sc, endA - countedA, endB - countedB);
            countedA = endA;
            countedB = endB;
            r = std::min(end, sizeR);
            ends[n++] = static_cast<std::int32_t>(m_base + r);
        }
        p = m_base + r;
        used = n;
        score = sc;
        return roomLeft;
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
    static constexpr std::size_t MaxGroups = static_cast<std::size_t>(
        (ChunkReader::Front + ChunkReader::ChunkSize + ChunkReader::Pad) / 64);

    const unsigned char* data() const { return m_data; }

    template <bool Fast> TVX_INLINE std::int64_t countA(std::int64_t x) const {
        const MaskGroup& g = m_groups[static_cast<std::size_t>(x >> 6)];
        return g.cumA + popcount64<Fast>(g.a & lowBits(x & 63));
    }
    template <bool Fast> TVX_INLINE std::int64_t countB(std::int64_t x) const {
        const MaskGroup& g = m_groups[static_cast<std::size_t>(x >> 6)];
        return g.cumB + popcount64<Fast>(g.b & lowBits(x & 63));
    }

    // Moves the window to start at p (inside it, or its start when it is
    // new) with the next chunk after its end.
    [[gnu::noinline]] bool refill(std::int64_t p) {
        const std::int64_t keep = m_valid ? m_base + m_len - p : 0;
        const unsigned char before = m_valid && p > m_base ? m_data[p - m_base - 1] : 0;
        const unsigned char* rest = m_valid ? m_data + (p - m_base) : nullptr;
        m_valid = false;
        std::int64_t length = 0;
        unsigned char* slot = m_chunks.take(m_chunk++, length);
        if (length < 0 || p < m_base || keep < 0 || keep > ChunkReader::Front - 1)
            return false;
        unsigned char* d = slot + ChunkReader::Front - keep;
        if (keep > 0)
            std::memcpy(d, rest, static_cast<std::size_t>(keep));
        d[-1] = before;

        m_data = d;
        m_base = p;
        m_len = keep + length;
        // Groups to the last place a block may look at, and a few more.
        const std::int64_t groups = (m_len + BlockLimit + 1 + 63) / 64 + 4;
        std::memset(d + m_len, 0, static_cast<std::size_t>(groups * 64 - m_len));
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

    std::int64_t m_size;
    ChunkReader m_chunks;
    std::int64_t m_chunk = 0; // the next chunk to take
    std::vector<MaskGroup> m_groups;
    unsigned char* m_data = nullptr;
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

// The index over the whole file: block ends in batches through flush(ends, count).
template <bool Fast, class Flush>
TVX_INLINE inline void indexBlocksImpl(SentenceWindow& window, std::int64_t size,
                                       std::int32_t* ends, std::size_t room, std::size_t& used,
                                       int& score, Flush& flush) {
    std::int64_t p = 0;
    while (p < size) {
        if (!window.ensure(p)) [[unlikely]]
            return; // a failed read ends the index where it got
        if (!window.template scanEnds<Fast>(p, size, ends, used, room, score))
            flush();
    }
}

#if defined(__x86_64__) || defined(__i386__)
template <class Flush>
__attribute__((target("popcnt,bmi"))) void
indexBlocksFast(SentenceWindow& window, std::int64_t size, std::int32_t* ends, std::size_t room,
                std::size_t& used, int& score, Flush& flush) {
    indexBlocksImpl<true>(window, size, ends, room, used, score, flush);
}
#endif

template <class Flush>
void indexBlocks(SentenceWindow& window, std::int64_t size, std::int32_t* ends, std::size_t room,
                 std::size_t& used, int& score, Flush&& flush) {
#if defined(__x86_64__) || defined(__i386__)
    if (fastScan())
        return indexBlocksFast(window, size, ends, room, used, score, flush);
#endif
    indexBlocksImpl<false>(window, size, ends, room, used, score, flush);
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

// "index.dat": 32-bit little-endian offsets, written through a buffer. A file
// that cannot be created or written is quietly left as far as it got.
class IndexFileWriter {
public:
    explicit IndexFileWriter(const std::string& path) : m_file(std::fopen(path.c_str(), "wb")) {}
    IndexFileWriter(const IndexFileWriter&) = delete;
    IndexFileWriter& operator=(const IndexFileWriter&) = delete;

    void put(const std::int32_t* values, std::size_t count) {
        if (!m_file)
            return;
        m_bytes.resize(count * 4);
        for (std::size_t i = 0; i < count; ++i)
            writeI32(m_bytes.data() + 4 * i, values[i]);
        if (std::fwrite(m_bytes.data(), 1, m_bytes.size(), m_file.get()) != m_bytes.size())
            m_file.reset(); // a write failed: stop writing
    }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> m_file;
    std::vector<std::uint8_t> m_bytes;
};

std::string indexFilePath(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return "index.dat"; // a name without a folder lies in the current one
    return fileName.substr(0, slash) + "/index.dat";
}

} // namespace

// ---------------------------------------------------------------- properties

void TReadTextFile::setFileName(const std::string& fileName) {
    m_fileName = fileName;
    const std::size_t slash = fileName.rfind('/');
    m_folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash);
}

int TReadTextFile::LengthText() const {
    return saturate(m_length);
}
int TReadTextFile::PositionText() const {
    return saturate(m_position);
}

bool TReadTextFile::TimerIndicatorEnabled() {
    if (m_panelShowSpeed)
        m_timerIndicatorEnabled = m_panelShowSpeed->TimerIndicatorEnabled();
    return m_timerIndicatorEnabled;
}

void TReadTextFile::setTimerIndicatorEnabled(bool enabled) {
    if (!FileOpened())
        return;
    m_timerIndicatorEnabled = enabled;
    if (m_panelShowSpeed)
        m_panelShowSpeed->setTimerIndicatorEnabled(enabled);
}

QTime TReadTextFile::PeriodTime() const {
    return m_panelShowSpeed ? m_panelShowSpeed->PeriodTime() : QTime(0, 0);
}

void TReadTextFile::setPeriodTime(QTime period) {
    if (m_panelShowSpeed)
        m_panelShowSpeed->setPeriodTime(period);
}

// ---------------------------------------------------------------- open, close

void TReadTextFile::OpenText() {
    if (FileOpened())
        return;
    if (m_fileName.empty()) {
        if (OnErrorOpenFile)
            OnErrorOpenFile(*this, NoFileNameMessage);
        return;
    }
    if (!isRegularFile(m_fileName)) {
        if (OnErrorOpenFile)
            OnErrorOpenFile(*this, NoFileMessage);
        return;
    }
    detail::FileHandle file = openForReading(m_fileName);
    if (!file.isOpen())
        throw std::system_error(errno, std::generic_category(), m_fileName);
    const std::int64_t size = file.size();
    if (size < 0)
        throw std::system_error(errno, std::generic_category(), m_fileName);
    if (size > MaxLength) {
        if (OnErrorOpenFile)
            OnErrorOpenFile(*this, TooLongMessage);
        return;
    }
    m_file = std::move(file);
    m_length = size;
    m_position = 0;
    buildIndex();
    if (OnOpenFile)
        OnOpenFile(*this, m_fileName);
    if (m_panelShowSpeed) {
        m_panelShowSpeed->setIndicatorMax(LengthText());
        m_panelShowSpeed->setIndicatorValue(0);
        m_panelShowSpeed->setStartTime(QTime::currentTime());
    }
    m_trBufer.clear();
}

void TReadTextFile::CloseText() {
    if (!FileOpened())
        return;
    m_file.close();
    m_position = 0;
    m_trBufer.clear();
}

void TReadTextFile::buildIndex() {
    // The index in memory is rebuilt even when "index.dat" cannot be written.
    m_index.clear();
    const std::string path = indexFilePath(m_fileName);
    // Never truncate the text itself when it is the one called "index.dat".
    struct stat indexStat {};
    struct stat textStat {};
    const bool indexIsText =
        ::stat(path.c_str(), &indexStat) == 0 && ::fstat(m_file.fd(), &textStat) == 0 &&
        indexStat.st_dev == textStat.st_dev && indexStat.st_ino == textStat.st_ino;
    IndexFileWriter out(indexIsText ? std::string() : path);
    // Block ends gather here and go to the index and its file in batches.
    std::vector<std::int32_t> batch(BatchSize);
    std::size_t used = 0;
    batch[used++] = 0;
    const auto flush = [&]() {
        out.put(batch.data(), used);
        m_index.insert(m_index.end(), batch.begin(),
                       batch.begin() + static_cast<std::ptrdiff_t>(used));
        used = 0;
    };
    if (m_length > 0) {
        SentenceWindow window(m_file, 0, m_length);
        int score = m_ansiScore;
        indexBlocks(window, m_length, batch.data(), BatchSize, used, score, flush);
        m_ansiScore = score;
    }
    flush();
}

// ---------------------------------------------------------------- reading

bool TReadTextFile::FillBuffer() {
    const std::int64_t fileSize = std::max<std::int64_t>(0, m_file.size());
    const std::int64_t p = m_position;
    if (p >= fileSize) {
        if (OnReadTextFile)
            OnReadTextFile(*this, false, saturate(p), saturate(fileSize));
        return false;
    }
    if (OnReadTextFile)
        OnReadTextFile(*this, true, saturate(p), saturate(fileSize));
    std::array<unsigned char, FillArea> area{};
    m_file.readAt(area.data(), std::min<std::int64_t>(FillArea, fileSize - p), p);
    int cut = 0;
    for (int i = 1; i <= FillLimit; ++i) {
        if (isBlank(area[static_cast<std::size_t>(i)])) {
            cut = i;
            if (isSentencePunct(area[static_cast<std::size_t>(i - 1)]))
                break;
        }
    }
    if (cut == 0)
        cut = FillLimit; // a run without a blank goes out as one word
    m_position = p + cut;
    std::string buffer(reinterpret_cast<const char*>(area.data()), static_cast<std::size_t>(cut));
    for (char& c : buffer) {
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    }
    m_trBufer = buffer;
    m_textBufer = std::move(buffer);
    return true;
}

void TReadTextFile::indicatorUpdate() {
    if (!m_panelShowSpeed)
        return;
    m_panelShowSpeed->setIndicatorMax(LengthText());
    m_panelShowSpeed->setIndicatorValue(
        m_position > m_length ? LengthText()
                              : saturate(m_position - static_cast<std::int64_t>(m_trBufer.size())));
}

bool TReadTextFile::ReadWord(std::string& word) {
    indicatorUpdate();
    std::string rest;
    engine::TrimLeadingBlanks(m_trBufer, rest);
    m_trBufer = std::move(rest);
    if (!m_trBufer.empty()) {
        const std::size_t space = m_trBufer.find(' ');
        if (space == std::string::npos) {
            word = std::move(m_trBufer);
            m_trBufer.clear();
        } else {
            word = m_trBufer.substr(0, space);
            m_trBufer.erase(0, space + 1);
        }
        if (OnReadBufer)
            OnReadBufer(*this, word,
                        saturate(m_position - static_cast<std::int64_t>(m_trBufer.size())),
                        LengthText());
        return true;
    }
    word.clear();
    if (FillBuffer())
        return true;
    if (OnEndBufer)
        OnEndBufer(*this);
    if (m_panelShowSpeed)
        m_panelShowSpeed->setTimerIndicatorEnabled(false);
    return false;
}

bool TReadTextFile::ReadChunk(std::string& chunk, int& count) {
    indicatorUpdate();
    if (!m_trBufer.empty()) {
        // A count below 1 takes nothing (and so hands out the marker alone).
        const std::size_t take = count > 0 ? static_cast<std::size_t>(count) : 0;
        if (m_trBufer.size() < take) {
            chunk = std::move(m_trBufer);
            m_trBufer.clear();
            count = static_cast<int>(chunk.size());
        } else {
            for (;;) {
                const std::size_t marker = m_trBufer.find("#&");
                if (marker == std::string::npos || marker + 2 > take + 1)
                    break;
                m_charsetMarker = m_trBufer.substr(marker, 5);
                m_trBufer.erase(marker, 5);
            }
            if (m_charsetMarker.empty())
                engine::MarkerOfCharset(engine::GetDefaultCharset(), m_charsetMarker);
            chunk = m_charsetMarker + m_trBufer.substr(0, take);
            m_trBufer.erase(0, std::min(take, m_trBufer.size()));
        }
        if (OnReadBufer)
            OnReadBufer(*this, chunk,
                        saturate(m_position - static_cast<std::int64_t>(m_trBufer.size())),
                        LengthText());
        return true;
    }
    chunk.clear();
    if (FillBuffer()) {
        if (OnEndBufer)
            OnEndBufer(*this);
        return true;
    }
    return false;
}

void TReadTextFile::SetCharset(std::uint8_t charset) {
    m_charsetMarker.clear();
    engine::MarkerOfCharset(charset, m_charsetMarker);
}

// ---------------------------------------------------------------- the index

void TReadTextFile::GoToIndex(int index) {
    if (!FileOpened() || index < 0 || index > LastIndex())
        return;
    m_selectedIndex = index;
    m_position = m_index[static_cast<std::size_t>(index) + 1];
    m_trBufer.clear();
    if (OnTextIndex)
        OnTextIndex(*this, index, IndexText(index));
}

std::string TReadTextFile::IndexText(int index) {
    if (!FileOpened() || index < 0 || index > LastIndex() || !isRegularFile(m_fileName))
        return {};
    const detail::FileHandle file = openForReading(m_fileName);
    if (!file.isOpen())
        return {};
    const std::int64_t from = m_index[static_cast<std::size_t>(index)];
    const std::int64_t length =
        std::min<std::int64_t>(m_index[static_cast<std::size_t>(index) + 1] - from, IndexTextLimit);
    std::string text(static_cast<std::size_t>(length), '\0');
    const std::int64_t got = file.readAt(text.data(), length, from);
    text.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    std::string trimmed;
    engine::TrimBlanks(text, trimmed);
    return trimmed;
}

int TReadTextFile::IndexOfPosition(int position) const {
    if (!FileOpened())
        return -1;
    if (position < 0)
        return -2;
    const auto it = std::lower_bound(m_index.begin(), m_index.end(), position);
    if (it == m_index.end())
        return LastIndex();
    return static_cast<int>(it - m_index.begin()) - 1;
}

// ---------------------------------------------------------------- search

bool TReadTextFile::updateAnsiScore(std::int64_t above32, std::int64_t from200) {
    return ansiScoreStep(m_ansiScore, above32, from200);
}

bool TReadTextFile::LooksLikeAnsi(std::string_view block) {
    std::int64_t a = 0;
    std::int64_t b = 0;
    for (const char ch : block) {
        const auto c = static_cast<unsigned char>(ch);
        a += c > 32;
        b += c >= 200;
    }
    return updateAnsiScore(a, b);
}

int TReadTextFile::FindText(const std::string& phrase, bool& newSearch) {
    if (!isRegularFile(m_fileName))
        return -1;
    const detail::FileHandle file = openForReading(m_fileName);
    const std::int64_t size = file.size();
    if (!file.isOpen() || size < 0)
        return -1;
    std::int64_t q = newSearch ? 0 : m_position;
    newSearch = false;
    if (q > size)
        q = size;

    // Blocks hold no CR, LF or zero byte (as strings), so a phrase with one is never found.
    const bool canMatch =
        !phrase.empty() && phrase.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos;
    const auto* needle = reinterpret_cast<const unsigned char*>(phrase.data());
    const std::size_t needleLength = phrase.size();
    const auto& oemToAnsi = oemToAnsiTable();

    bool found = false;
    if (q < size) {
        SentenceWindow window(file, q, size);
        // The first place of the phrase in the window at or after the start
        // of the block at hand, NoMatch when there is none up to the window's end.
        constexpr std::int64_t NoMatch = std::numeric_limits<std::int64_t>::max() / 2;
        std::uint64_t matchGeneration = 0;
        std::int64_t match = NoMatch;
        const auto findFrom = [&](std::int64_t from) {
            const unsigned char* hit =
                findPhraseBest(window.at(from), static_cast<std::size_t>(window.dataEnd() - from),
                               needle, needleLength);
            match = hit ? from + (hit - window.at(from)) : NoMatch;
            matchGeneration = window.generation();
        };
        const auto length = static_cast<std::int64_t>(needleLength);
        std::vector<unsigned char> converted;
        int score = m_ansiScore;
        forEachBlock(window, q, size, [&](std::int64_t start, const auto& block) TVX_INLINE {
            const bool ansi = ansiScoreStep(score, block.above32, block.from200);
            if (!canMatch)
                return true;
            if (window.generation() != matchGeneration) [[unlikely]]
                findFrom(start);
            const std::int64_t dataEnd = std::min(block.end, size);
            if (ansi || !window.anyHigh(start, dataEnd)) {
                if (match < dataEnd) [[unlikely]] {
                    // In the block, and no zero byte ends its text before the phrase.
                    found = match + length <= dataEnd && window.firstZero(start, match) == match;
                    if (!found)
                        findFrom(dataEnd);
                }
            } else {
                // An OEM (code page 866) block is read in code page 1251, up to
                // the first zero byte, which ends it as a string.
                const unsigned char* text = window.at(start);
                converted.assign(text, text + (window.firstZero(start, dataEnd) - start));
                for (unsigned char& c : converted)
                    c = oemToAnsi[searchByte(c)];
                found =
                    findPhrase(converted.data(), converted.size(), needle, needleLength) != nullptr;
                if (!found && match < dataEnd)
                    findFrom(dataEnd);
            }
            return !found;
        });
        m_ansiScore = score;
    }
    if (!found || q >= size)
        newSearch = true;
    if (q == 0)
        return 0;
    if (!FileOpened())
        return -1;
    const auto it = std::lower_bound(m_index.begin(), m_index.end(), q);
    return it == m_index.end() ? LastIndex() : static_cast<int>(it - m_index.begin()) - 1;
}

} // namespace tvx
