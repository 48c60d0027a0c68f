#pragma once
// The reading font between the record's font block and a Qt font.

#include "platform/font_block.h"

#include <QFont>
#include <cstdint>

namespace tvx {

// What the font dialog edits: a Qt font plus the two things Qt fonts lack.
struct TPlatformFont {
    QFont font;
    std::uint32_t Color = 0;  // 0x00BBGGRR
    std::uint8_t CharSet = 0; // Windows charset code
};

// Sets `out` from the block and colour: name (up to its first zero byte),
// height, charset, bold when the weight is above 1, italic, underline and
// strike-out when their byte is exactly 1.
void FontFromBlock(const TFontBlock& block, std::uint32_t color, TPlatformFont& out);

// A block of zeros with the font's name, height, charset, weight 1000 or 1
// and style bytes 0/1; the colour goes to `color`.
void FontToBlock(const TPlatformFont& font, TFontBlock& block, std::uint32_t& color);

// The block after a font dialog opened on `shown` (FontFromBlock of `before`)
// gave `chosen`: `before` with only what the user changed written into it,
// so a dialog confirmed unchanged leaves the block byte for byte. The face,
// the size (compared in the dialog's whole points), bold (weight 1000 or 1),
// italic, underline, strike-out and the charset each count on their own;
// the width and the bytes the dialog cannot show stay.
TFontBlock mergeChosenFont(const TFontBlock& before, const TPlatformFont& shown,
                           const TPlatformFont& chosen);

} // namespace tvx
