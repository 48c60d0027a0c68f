/*
 * Converts between the stored font block and the platform font, and merges a font choice into a
 * stored block. FontToBlock() writes a block afresh, while mergeChosenFont() changes only what
 * differs between the font shown and the one chosen.
 */
#include "settings/font_conversion.h"

#include "platform/codepage.h"
#include "platform/font.h"

#include <QFontInfo>

namespace tvx {

void FontFromBlock(const TFontBlock& block, std::uint32_t color, TPlatformFont& out) {
    out.font = qfontFromBlock(block);
    out.Color = color;
    out.CharSet = block.CharSet;
}

void FontToBlock(const TPlatformFont& font, TFontBlock& block, std::uint32_t& color) {
    // Starts from a default block, so fields not set below lose their earlier values.
    block = TFontBlock{};
    block.setFaceName(codepage::fromUnicode(font.font.family(), 1251));
    block.Height = blockHeightOf(font.font);
    block.CharSet = font.CharSet;
    color = font.Color;
    // Only bold or not bold survives, as 1000 or 1.
    block.Weight = font.font.bold() ? 1000 : 1;
    block.Italic = font.font.italic() ? 1 : 0;
    block.Underline = font.font.underline() ? 1 : 0;
    block.StrikeOut = font.font.strikeOut() ? 1 : 0;
}

namespace {

// The size as a font dialog shows it: whole points.
int dialogPoints(const QFont& font) {
    // pointSize() is -1 for a font sized in pixels; QFontInfo then gives the points.
    return font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
}

std::uint8_t flag(bool on) {
    return on ? 1 : 0;
}

} // namespace

TFontBlock mergeChosenFont(const TFontBlock& before, const TPlatformFont& shown,
                           const TPlatformFont& chosen) {
    // Starting from the stored block keeps what the font objects cannot carry: a Weight of 700
    // stays 700 if shown and chosen are both bold.
    TFontBlock block = before;
    if (chosen.font.family().compare(shown.font.family(), Qt::CaseInsensitive) != 0)
        block.setFaceName(codepage::fromUnicode(chosen.font.family(), 1251));
    if (dialogPoints(chosen.font) != dialogPoints(shown.font))
        block.Height = blockHeightOf(chosen.font);
    if (chosen.font.bold() != shown.font.bold())
        block.Weight = chosen.font.bold() ? 1000 : 1;
    if (chosen.font.italic() != shown.font.italic())
        block.Italic = flag(chosen.font.italic());
    if (chosen.font.underline() != shown.font.underline())
        block.Underline = flag(chosen.font.underline());
    if (chosen.font.strikeOut() != shown.font.strikeOut())
        block.StrikeOut = flag(chosen.font.strikeOut());
    if (chosen.CharSet != shown.CharSet)
        block.CharSet = chosen.CharSet;
    return block;
}

} // namespace tvx
