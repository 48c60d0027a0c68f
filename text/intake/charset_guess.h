#pragma once
// Which 8-bit code page a text that is not UTF-8 is in, told by how Russian
// its letters read under each (letter-pair frequencies), or plainly Western.

#include <string_view>

namespace tvx::intake {

struct CharsetGuess {
    int codePage = 1251; // 1251, 20866 (KOI8-R), 866 or 1252
    bool tie = false;    // no candidate read clearly more Russian than the others
    // With a tie: the candidates that read about as Russian as the best.
    bool tied1251 = false;
    bool tiedKoi8 = false;
    bool tied866 = false;
};

// The guess for `sample` (a bounded piece of the text holding its first
// bytes above 127; the caller keeps it small, the work is linear). A sample
// of fewer than 8 high bytes tells too little: code page 1251, no tie.
CharsetGuess guessEightBitCharset(std::string_view sample);

} // namespace tvx::intake
