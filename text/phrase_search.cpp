/*
 * Finds the first place of a phrase by testing three of its bytes at many places at once and
 * comparing in full only where all three match. findPhraseBest picks the widest loop the processor
 * runs; each loop stops while whole loads still fit and leaves the tail to the next narrower one,
 * down to the byte loop in findPhrase. The stages go from left to right and hand on only places
 * not yet tried, so the first hit is the earliest one. foundInOemBlock converts a block through a
 * table first, then uses the same search.
 */
#include "text/phrase_search.h"

#include "platform/codepage.h"
#include "text/sentence_scan.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tvx::scan {

namespace {

// Code page 866 to 1251, one byte each; "?" for what 1251 lacks.
const std::array<unsigned char, 256>& oemToAnsiTable() {
    // Module-level cache, filled once on first use and constant afterwards.
    static const std::array<unsigned char, 256> table = [] {
        // C++ lets one thread initialise a static local while others wait, so the table is
        // complete before anyone reads it.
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
    // Reads up to len bytes of hay, so the caller must have checked that many are left. Only hay
    // goes through searchByte: the needle "a b" also matches a, LF, b.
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
        // Takes the first two such places: "an owl" gives 0 and 1, and the last one, found below,
        // is 5.
        for (std::size_t i = 0; i < len && found < 2; ++i)
            if (needle[i] != ' ')
                at[found++] = i;
        if (found == 0)
            return;
        // With a single non-space byte the place is repeated, so the loops can compare three
        // without a special case: " a " gives 1, 1, 1.
        if (found == 1)
            at[1] = at[0];
        std::size_t last = len;
        // Cannot run below 0, as at least one byte that is not a space was found above.
        while (needle[last - 1] == ' ')
            --last;
        at[2] = last - 1;
        usable = true;
    }
};

} // namespace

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
        // A probe place is at most len - 1, so this bound keeps the 16-byte loads inside hay and
        // leaves room for the whole phrase at each of the 16 places. With n 50 and len 5 the
        // blocks start at 0 and 16, and the byte loop takes 32 to 45.
        for (; i + len - 1 + 16 <= n; i += 16) {
            const auto load = [&](std::size_t at) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + at));
            };
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(probe.at[0]), b0),
                                            _mm_cmpeq_epi8(load(probe.at[1]), b1)),
                              _mm_cmpeq_epi8(load(probe.at[2]), b2))));
            // Bit 0 stands for place i, so going from the lowest set bit up finds the earliest
            // place first. A mask of binary 0110 tries i + 1, then i + 2.
            while (mask != 0) {
                const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(mask));
                if (samePhrase(hay + k, needle, len))
                    return hay + k;
                mask &= mask - 1;
            }
        }
    }
#endif
    // Takes the tail, or all of hay when the needle is all spaces or there is no SSE2.
    for (; i + len <= n; ++i) {
        if (samePhrase(hay + i, needle, len))
            return hay + i;
    }
    return nullptr;
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// findPhrase, 32 places at a time.
__attribute__((target("avx2,bmi"))) const unsigned char* findPhraseFast(const unsigned char* hay,
                                                                        std::size_t n,
                                                                        const unsigned char* needle,
                                                                        std::size_t len) {
    const PhraseProbe probe(needle, len);
    // An empty needle has no usable probe either, so it ends up in findPhrase too, which gives
    // null for it.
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
    // Every place before i has been tried over the phrase's full length, so starting at i misses
    // no phrase that runs across the last block's end.
    const unsigned char* rest = findPhrase(hay + i, n - i, needle, len);
    return rest;
}

// findPhrase, 64 places at a time (each probe compared only where the ones
// before matched).
__attribute__((target("avx512bw,avx2,bmi"))) const unsigned char*
findPhraseWide(const unsigned char* hay, std::size_t n, const unsigned char* needle,
               std::size_t len) {
    const PhraseProbe probe(needle, len);
    if (!probe.usable || len > n)
        return findPhrase(hay, n, needle, len);
    const __m512i b0 = _mm512_set1_epi8(static_cast<char>(needle[probe.at[0]]));
    const __m512i b1 = _mm512_set1_epi8(static_cast<char>(needle[probe.at[1]]));
    const __m512i b2 = _mm512_set1_epi8(static_cast<char>(needle[probe.at[2]]));
    std::size_t i = 0;
    for (; i + len - 1 + 64 <= n; i += 64) {
        __mmask64 mask = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(hay + i + probe.at[0]), b0);
        // Only places still set in mask are compared and the rest come out as 0, so the results
        // need no joining afterwards.
        mask = _mm512_mask_cmpeq_epi8_mask(mask, _mm512_loadu_si512(hay + i + probe.at[1]), b1);
        mask = _mm512_mask_cmpeq_epi8_mask(mask, _mm512_loadu_si512(hay + i + probe.at[2]), b2);
        while (mask != 0) {
            const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(mask));
            if (samePhrase(hay + k, needle, len))
                return hay + k;
            mask &= mask - 1;
        }
    }
    // The tail goes down to 32, 16 and single places in turn. AVX2 code runs here, so wideScan()
    // may hold only where that works too.
    return findPhraseFast(hay + i, n - i, needle, len);
}
#endif

} // namespace

const unsigned char* findPhraseBest(const unsigned char* hay, std::size_t n,
                                    const unsigned char* needle, std::size_t len) {
#if defined(__x86_64__) || defined(__i386__)
    // Asked before fastScan(), or a processor with both would never get to the 64-byte loop.
    if (wideScan())
        return findPhraseWide(hay, n, needle, len);
    if (fastScan())
        return findPhraseFast(hay, n, needle, len);
#endif
    return findPhrase(hay, n, needle, len);
}

bool foundInOemBlock(const unsigned char* text, std::size_t n, const unsigned char* needle,
                     std::size_t length, std::vector<unsigned char>& converted) {
    const auto* zero = static_cast<const unsigned char*>(std::memchr(text, 0, n));
    // The caller's vector keeps its capacity, so converting block after block need not allocate
    // each time.
    converted.assign(text, zero ? zero : text + n);
    const auto& oemToAnsi = oemToAnsiTable();
    // CR and LF turn into spaces before the table is asked. The needle must already be in code
    // page 1251.
    for (unsigned char& c : converted)
        c = oemToAnsi[searchByte(c)];
    return findPhrase(converted.data(), converted.size(), needle, length) != nullptr;
}

} // namespace tvx::scan
