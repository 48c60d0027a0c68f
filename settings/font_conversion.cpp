#include "settings/font_conversion.h"

#include "platform/codepage.h"
#include "platform/font.h"

namespace tvx {

void FontFromBlock(const TFontBlock& block, std::uint32_t color, TPlatformFont& out) {
    out.font = qfontFromBlock(block);
    out.Color = color;
    out.CharSet = block.CharSet;
}

void FontToBlock(const TPlatformFont& font, TFontBlock& block, std::uint32_t& color) {
    block = TFontBlock{};
    block.setFaceName(codepage::fromUnicode(font.font.family(), 1251));
    block.Height = blockHeightOf(font.font);
    block.CharSet = font.CharSet;
    color = font.Color;
    block.Weight = font.font.bold() ? 1000 : 1;
    block.Italic = font.font.italic() ? 1 : 0;
    block.Underline = font.font.underline() ? 1 : 0;
    block.StrikeOut = font.font.strikeOut() ? 1 : 0;
}

} // namespace tvx
