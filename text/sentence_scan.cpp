#include "text/sentence_scan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tvx::scan {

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

} // namespace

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
