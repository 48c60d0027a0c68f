#pragma once
// The text file reader's phrase search: the first place of a phrase in a run
// of bytes read with CR and LF as spaces, and whether a block read as code
// page 866 holds it. Candidates are the places where three of the phrase's
// bytes match, 16 places at a time (SSE2), 32 (AVX2) or 64 (AVX-512BW; these
// two chosen at run time).

#include <cstddef>
#include <vector>

namespace tvx::scan {

// The first place of `needle` in `hay` read with CR and LF as spaces, or
// null; the needle holds no CR or LF. The baseline (SSE2) build, or the
// portable byte loop.
const unsigned char* findPhrase(const unsigned char* hay, std::size_t n,
                                const unsigned char* needle, std::size_t len);

// findPhrase in the fastest build the processor runs.
const unsigned char* findPhraseBest(const unsigned char* hay, std::size_t n,
                                    const unsigned char* needle, std::size_t len);

// Whether the phrase is in a block read as code page 866 (converted to 1251
// up to its first zero byte, which ends it as a string).
bool foundInOemBlock(const unsigned char* text, std::size_t n, const unsigned char* needle,
                     std::size_t length, std::vector<unsigned char>& converted);

} // namespace tvx::scan
