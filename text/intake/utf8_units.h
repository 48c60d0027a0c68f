#pragma once
// Decoding one UTF-8 sequence into UTF-16 units, as Qt's decoder does it.

#include <QChar>
#include <cstddef>

namespace tvx::intake {

// One UTF-8 sequence at `p` decoded into `o`: a well-formed sequence as its
// units, any other byte as one U+FFFD (decoding goes on at the next byte).
// That is what Qt's decoder gives, a cut sequence at the end included.
[[gnu::always_inline]] inline void decodeOneUtf8(const unsigned char*& p, const unsigned char* end,
                                                 char16_t*& o) {
    const unsigned b = *p;
    if (b < 0x80) {
        *o++ = static_cast<char16_t>(b);
        ++p;
        return;
    }
    const auto cont = [&](std::ptrdiff_t k) { return end - p > k && (p[k] & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF && cont(1)) {
        *o++ = static_cast<char16_t>(((b & 0x1F) << 6) | (p[1] & 0x3F));
        p += 2;
        return;
    }
    if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
        const unsigned cp = ((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
            *o++ = static_cast<char16_t>(cp);
            p += 3;
            return;
        }
    } else if (b >= 0xF0 && b <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        const unsigned cp =
            ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            *o++ = QChar::highSurrogate(cp);
            *o++ = QChar::lowSurrogate(cp);
            p += 4;
            return;
        }
    }
    *o++ = QChar::ReplacementCharacter;
    ++p;
}

} // namespace tvx::intake
