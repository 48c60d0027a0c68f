#include "text/read_text_file.h"

#include "platform/codepage.h"
#include "platform/little_endian.h"
#include "platform/mapped_file.h"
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

// Where a window's bytes come from: the file's mapping where it has one
// (used in place), else reads into a buffer.
class WindowSource {
public:
    static constexpr std::int64_t ChunkSize = 64 * 1024;
    // Bytes before a window the mask builders may load (only the last counts).
    static constexpr std::int64_t Front = 32;
    // Bytes after a window's data the mask builders may load.
    static constexpr std::int64_t Pad = 2048;

    // map: null or unmapped when the file is read instead.
    WindowSource(const detail::FileHandle& file, MappedFile* map) : m_file(file), m_map(map) {}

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
    const detail::FileHandle& m_file;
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
    SentenceWindow(const detail::FileHandle& file, MappedFile* map, std::int64_t from,
                   std::int64_t size)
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

    // scan for the index: the ends of the blocks go to ends[used..room),
    // their score kinds to kinds[used..room), and the score moves, all in
    // registers. False when ends is full.
    template <bool Fast>
    TVX_INLINE bool scanEnds(std::int64_t& p, std::int64_t size, std::int32_t* ends,
                             std::uint8_t* kinds, std::size_t& used, std::size_t room, int& score) {
        const std::int64_t sizeR = size - m_base;
        const std::int64_t lastStart = m_base + m_len >= m_size ? sizeR : m_len - BlockLimit;
        std::int64_t r = p - m_base;
        std::int64_t countedA = countA<Fast>(r);
        std::int64_t countedB = countB<Fast>(r);
        const MaskGroup* g = m_groups.data();
        constexpr std::int64_t NoEnd = std::numeric_limits<std::int64_t>::max() / 2;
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
            const unsigned kind = scoreKind(endA - countedA, endB - countedB);
            sc = scoreAfter(sc, kind);
            countedA = endA;
            countedB = endB;
            r = std::min(end, sizeR);
            kinds[n] = static_cast<std::uint8_t>(kind);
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
    [[gnu::noinline]] bool refill(std::int64_t p) {
        m_valid = false;
        const std::int64_t length =
            std::clamp<std::int64_t>(m_size - p, 0, WindowSource::ChunkSize);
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

// The index over the whole file: block ends and their score kinds in
// batches through flush(). False when a failed read ended it early.
template <bool Fast, class Flush>
TVX_INLINE inline bool indexBlocksImpl(SentenceWindow& window, std::int64_t size,
                                       std::int32_t* ends, std::uint8_t* kinds, std::size_t room,
                                       std::size_t& used, int& score, Flush& flush) {
    std::int64_t p = 0;
    while (p < size) {
        if (!window.ensure(p)) [[unlikely]]
            return false; // a failed read ends the index where it got
        if (!window.template scanEnds<Fast>(p, size, ends, kinds, used, room, score))
            flush();
    }
    return true;
}

#if defined(__x86_64__) || defined(__i386__)
template <class Flush>
__attribute__((target("popcnt,bmi"))) bool
indexBlocksFast(SentenceWindow& window, std::int64_t size, std::int32_t* ends, std::uint8_t* kinds,
                std::size_t room, std::size_t& used, int& score, Flush& flush) {
    return indexBlocksImpl<true>(window, size, ends, kinds, room, used, score, flush);
}
#endif

template <class Flush>
bool indexBlocks(SentenceWindow& window, std::int64_t size, std::int32_t* ends, std::uint8_t* kinds,
                 std::size_t room, std::size_t& used, int& score, Flush&& flush) {
#if defined(__x86_64__) || defined(__i386__)
    if (fastScan())
        return indexBlocksFast(window, size, ends, kinds, room, used, score, flush);
#endif
    return indexBlocksImpl<false>(window, size, ends, kinds, room, used, score, flush);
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

// "index.dat": 32-bit little-endian offsets. The old file is written over
// and cut to the new length when done, rather than emptied first: its pages
// and blocks are reused, where emptying a file and writing it anew makes the
// file system allocate and flush it all again. A file that cannot be
// created or written is quietly left as far as it got.
class IndexFileWriter {
public:
    explicit IndexFileWriter(const std::string& path)
        : m_file(path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) {}
    IndexFileWriter(const IndexFileWriter&) = delete;
    IndexFileWriter& operator=(const IndexFileWriter&) = delete;
    ~IndexFileWriter() {
        if (m_file.isOpen())
            (void)::ftruncate(m_file.fd(), static_cast<off_t>(m_written));
    }

    void put(const std::int32_t* values, std::size_t count) {
        if (!m_file.isOpen() || m_failed)
            return;
        m_bytes.resize(count * 4);
        for (std::size_t i = 0; i < count; ++i)
            writeI32(m_bytes.data() + 4 * i, values[i]);
        std::size_t done = 0;
        while (done < m_bytes.size()) {
            const ssize_t n = ::write(m_file.fd(), m_bytes.data() + done, m_bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_failed = true; // a write failed: stop writing
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        m_written += static_cast<std::int64_t>(done);
    }

private:
    detail::FileHandle m_file;
    std::int64_t m_written = 0;
    bool m_failed = false;
    std::vector<std::uint8_t> m_bytes;
};

std::string indexFilePath(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return "index.dat"; // a name without a folder lies in the current one
    return fileName.substr(0, slash) + "/index.dat";
}

// Whether the phrase is in a block read as code page 866 (converted to 1251
// up to its first zero byte, which ends it as a string).
bool foundInOemBlock(const unsigned char* text, std::size_t n, const unsigned char* needle,
                     std::size_t length, std::vector<unsigned char>& converted) {
    const auto* zero = static_cast<const unsigned char*>(std::memchr(text, 0, n));
    converted.assign(text, zero ? zero : text + n);
    const auto& oemToAnsi = oemToAnsiTable();
    for (unsigned char& c : converted)
        c = oemToAnsi[searchByte(c)];
    return findPhrase(converted.data(), converted.size(), needle, length) != nullptr;
}

// Ranges of a file's bytes: in place in its mapping when it has one, else
// read into a buffer.
class FileBytes {
public:
    FileBytes(const detail::FileHandle& file, MappedFile& map) : m_file(file), m_map(map) {}

    // The longest range view() gives.
    std::int64_t maxRange() const {
        return m_map.isMapped() ? MappedFile::WindowSize / 2 : ReadSize;
    }
    // Bytes [from, to) (at most maxRange()); null on a read error or a file
    // shorter than it was.
    const unsigned char* view(std::int64_t from, std::int64_t to) {
        if (m_map.isMapped())
            return m_map.view(from, to);
        m_buffer.resize(static_cast<std::size_t>(to - from));
        return m_file.readAt(m_buffer.data(), to - from, from) == to - from ? m_buffer.data()
                                                                            : nullptr;
    }

private:
    static constexpr std::int64_t ReadSize = 64 * 1024;
    const detail::FileHandle& m_file;
    MappedFile& m_map;
    std::vector<unsigned char> m_buffer;
};

constexpr std::uint64_t ScoreDownBits = 0x5555555555555555ULL;
constexpr std::uint64_t ScoreUpBits = 0xAAAAAAAAAAAAAAAAULL;

// The search through the blocks of an indexed file that has not changed
// since, from block `from` on: the blocks and their score kinds come from
// the index, so the score is only replayed and the phrase is looked for in
// the file's bytes a stretch of blocks read as code page 1251 at a time.
// Gives the same as cutting the blocks again.
class IndexedSearch {
public:
    IndexedSearch(const std::deque<std::int32_t>& index, const std::deque<std::uint64_t>& kinds,
                  FileBytes& map, const unsigned char* needle, std::size_t length, bool canMatch)
        : m_index(index), m_kinds(kinds), m_map(map), m_needle(needle), m_length(length),
          m_canMatch(canMatch) {}

    // From block `from` with the score at `score`: true when found; q ends
    // behind the block that holds the phrase, at the end of the text, or
    // before the first block that could not be read.
    bool run(std::size_t from, int& score, std::int64_t& q) {
        const std::size_t blocks = m_index.size() - 1;
        std::size_t b = from;
        while (b < blocks) {
            const std::int64_t start = m_index[b];
            // Blocks [b, limit): as many as one view holds, at least one.
            std::size_t limit = static_cast<std::size_t>(
                std::upper_bound(m_index.begin() + static_cast<std::ptrdiff_t>(b) + 1,
                                 m_index.end(), start + m_map.maxRange() - BlockLimit) -
                m_index.begin() - 1);
            limit = std::clamp(limit, b + 1, blocks);
            const int scoreBefore = score;
            const std::size_t oem = stepWhileAnsi(b, limit, score);
            if (m_canMatch && oem > b) {
                const unsigned char* text = m_map.view(start, m_index[oem]);
                if (!text) {
                    score = scoreBefore;
                    q = start;
                    return false;
                }
                const std::size_t hit = findInAnsiBlocks(b, oem, text);
                if (hit < oem) {
                    score = scoreBefore;
                    replay(b, hit + 1, score);
                    q = m_index[hit + 1];
                    return true;
                }
            }
            if (oem == limit) {
                b = limit;
                continue;
            }
            // Block `oem` reads as code page 866.
            const std::int64_t oemStart = m_index[oem];
            const std::int64_t oemEnd = m_index[oem + 1];
            if (m_canMatch) {
                const unsigned char* text = m_map.view(oemStart, oemEnd);
                if (!text) {
                    q = oemStart;
                    return false;
                }
                score = scoreAfter(score, kindOf(oem));
                if (foundInOemBlock(text, static_cast<std::size_t>(oemEnd - oemStart), m_needle,
                                    m_length, m_converted)) {
                    q = oemEnd;
                    return true;
                }
            } else {
                score = scoreAfter(score, kindOf(oem));
            }
            b = oem + 1;
        }
        q = m_index[blocks];
        return false;
    }

private:
    unsigned kindOf(std::size_t block) const {
        return static_cast<unsigned>(m_kinds[block >> 5] >> (2 * (block & 31))) & 3U;
    }

    // Steps the score over blocks [b, limit) while each leaves it above 0;
    // gives the first block that would not (its step not taken), or limit.
    std::size_t stepWhileAnsi(std::size_t b, std::size_t limit, int& score) const {
        while (b < limit) {
            // 32 blocks at once when none lowers the score.
            if ((b & 31) == 0 && b + 32 <= limit && score > 0) {
                const std::uint64_t word = m_kinds[b >> 5];
                if ((word & ScoreDownBits) == 0) {
                    score = std::min(50, score + popcount64<false>(word & ScoreUpBits));
                    b += 32;
                    continue;
                }
            }
            const int next = scoreAfter(score, kindOf(b));
            if (next <= 0)
                return b;
            score = next;
            ++b;
        }
        return limit;
    }

    // The score over blocks [b, to), all read as code page 1251.
    void replay(std::size_t b, std::size_t to, int& score) const {
        for (; b < to; ++b)
            score = scoreAfter(score, kindOf(b));
    }

    // The first of blocks [b, to) that holds the phrase in its bytes (text:
    // those of the blocks), or `to`.
    std::size_t findInAnsiBlocks(std::size_t b, std::size_t to, const unsigned char* text) const {
        const std::int64_t base = m_index[b];
        const std::int64_t end = m_index[to];
        std::int64_t from = base;
        while (from < end) {
            const unsigned char* hit = findPhraseBest(
                text + (from - base), static_cast<std::size_t>(end - from), m_needle, m_length);
            if (!hit)
                return to;
            const std::int64_t at = base + (hit - text);
            // The block that holds the place: m_index[k] <= at < m_index[k + 1].
            const auto k = static_cast<std::size_t>(
                std::upper_bound(m_index.begin() + static_cast<std::ptrdiff_t>(b),
                                 m_index.begin() + static_cast<std::ptrdiff_t>(to) + 1, at) -
                m_index.begin() - 1);
            const std::int64_t blockStart = m_index[k];
            const std::int64_t blockEnd = m_index[k + 1];
            // Inside the block, and no zero byte ends its text before the phrase.
            if (at + static_cast<std::int64_t>(m_length) <= blockEnd &&
                !std::memchr(text + (blockStart - base), 0,
                             static_cast<std::size_t>(at - blockStart)))
                return k;
            from = blockEnd; // no later place in this block can do better
        }
        return to;
    }

    const std::deque<std::int32_t>& m_index;
    const std::deque<std::uint64_t>& m_kinds;
    FileBytes& m_map;
    const unsigned char* m_needle;
    std::size_t m_length;
    bool m_canMatch;
    std::vector<unsigned char> m_converted;
};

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

TReadTextFile::FileStamp TReadTextFile::stampOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    constexpr std::int64_t Ns = 1000000000;
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * Ns + st.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(st.st_ctim.tv_sec) * Ns + st.st_ctim.tv_nsec};
}

void TReadTextFile::buildIndex() {
    // The index in memory is rebuilt even when "index.dat" cannot be written.
    m_index.clear();
    m_blockKinds.clear();
    m_indexStamp = stampOf(m_file.fd());
    const std::string path = indexFilePath(m_fileName);
    // Never truncate the text itself when it is the one called "index.dat".
    struct stat indexStat {};
    const bool indexIsText = ::stat(path.c_str(), &indexStat) == 0 &&
                             static_cast<std::uint64_t>(indexStat.st_dev) == m_indexStamp.device &&
                             static_cast<std::uint64_t>(indexStat.st_ino) == m_indexStamp.inode;
    IndexFileWriter out(indexIsText ? std::string() : path);
    // Block ends and their score kinds gather here and go to the index and
    // its file in batches.
    std::vector<std::int32_t> batch(BatchSize);
    std::vector<std::uint8_t> kinds(BatchSize);
    std::size_t used = 0;
    batch[used++] = 0;
    // The kinds of the blocks after the last whole word, from bit 0 up to kindBits.
    std::uint64_t kindWord = 0;
    unsigned kindBits = 0;
    const auto flush = [&]() {
        out.put(batch.data(), used);
        // Entry e of the index ends block e - 1; entry 0 ends none.
        std::uint64_t word = kindWord;
        unsigned bits = kindBits;
        for (std::size_t i = m_index.empty() ? 1 : 0; i < used; ++i) {
            word |= static_cast<std::uint64_t>(kinds[i]) << bits;
            bits += 2;
            if (bits == 64) {
                m_blockKinds.push_back(word);
                word = 0;
                bits = 0;
            }
        }
        kindWord = word;
        kindBits = bits;
        m_index.insert(m_index.end(), batch.begin(),
                       batch.begin() + static_cast<std::ptrdiff_t>(used));
        used = 0;
    };
    bool complete = true;
    if (m_length > 0) {
        // Read, not mapped: a mapped window measured no faster here (its page
        // faults cost about what the copy does) and takes more memory.
        SentenceWindow window(m_file, nullptr, 0, m_length);
        int score = m_ansiScore;
        complete = indexBlocks(window, m_length, batch.data(), kinds.data(), BatchSize, used, score,
                               flush);
        m_ansiScore = score;
    }
    flush();
    if (kindBits != 0)
        m_blockKinds.push_back(kindWord);
    m_indexComplete = complete && m_indexStamp.size == m_length && m_index.back() == m_length;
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
    const FileStamp stamp = stampOf(file.fd());
    const std::int64_t size = stamp.size;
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

    MappedFile map(file.fd(), size);
    FileBytes bytes(file, map);
    // The file indexed at open and unchanged since: its blocks are those of
    // the index from any entry of it on.
    const bool indexed = FileOpened() && m_indexComplete && stamp == m_indexStamp;
    constexpr std::size_t NoEntry = std::numeric_limits<std::size_t>::max();
    std::size_t entry = NoEntry; // the index entry at q, once q has met one
    std::size_t nextEntry = 0;   // the first index entry not before q
    if (indexed) {
        nextEntry = static_cast<std::size_t>(std::lower_bound(m_index.begin(), m_index.end(), q) -
                                             m_index.begin());
        if (m_index[nextEntry] == q)
            entry = nextEntry;
    }

    bool found = false;
    int score = m_ansiScore;
    if (q < size && entry == NoEntry) {
        // Cut the blocks from q: up to the first block end the index shares
        // when it applies, else to the end.
        SentenceWindow window(file, &map, q, size);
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
        forEachBlock(window, q, size, [&](std::int64_t start, const auto& block) TVX_INLINE {
            const bool ansi = ansiScoreStep(score, block.above32, block.from200);
            const std::int64_t dataEnd = std::min(block.end, size);
            if (canMatch) {
                if (window.generation() != matchGeneration) [[unlikely]]
                    findFrom(start);
                if (ansi || !window.anyHigh(start, dataEnd)) {
                    if (match < dataEnd) [[unlikely]] {
                        // In the block, and no zero byte ends its text before the phrase.
                        found =
                            match + length <= dataEnd && window.firstZero(start, match) == match;
                        if (!found)
                            findFrom(dataEnd);
                    }
                } else {
                    found =
                        foundInOemBlock(window.at(start), static_cast<std::size_t>(dataEnd - start),
                                        needle, needleLength, converted);
                    if (!found && match < dataEnd)
                        findFrom(dataEnd);
                }
                if (found)
                    return false;
            }
            if (indexed) {
                while (nextEntry < m_index.size() && m_index[nextEntry] < dataEnd)
                    ++nextEntry;
                if (nextEntry < m_index.size() && m_index[nextEntry] == dataEnd) {
                    entry = nextEntry;
                    return false;
                }
            }
            return true;
        });
    }
    if (!found && q < size && entry != NoEntry) {
        IndexedSearch search(m_index, m_blockKinds, bytes, needle, needleLength, canMatch);
        found = search.run(entry, score, q);
    }
    m_ansiScore = score;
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
