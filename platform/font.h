#pragma once
// A Qt font for a logical-font description, and the way back for the height.
//
// Height follows the Windows sign rule: negative is the character height
// (the em size in pixels), positive the cell height (ascent plus descent),
// 0 the default size. A width other than 0 becomes a horizontal stretch, so
// that the average character width is about that many pixels.

#include "platform/font_block.h"

#include <QFont>

namespace tvx {

inline constexpr int DefaultFontPixelSize = 16; // for height 0
// Larger heights (either sign) count as this: taller than any screen.
inline constexpr int MaxFontPixelSize = 4096;
inline constexpr const char* DefaultFaceName = "DejaVu Sans";

// Face (code page 1251 name decoded), size, stretch, weight (> 1 bold),
// italic / underline / strike-out when their byte is 1.
QFont qfontFromBlock(const TFontBlock& block);

// The block height of a Qt font: minus its pixel size (points at 96 dpi).
std::int32_t blockHeightOf(const QFont& font);

} // namespace tvx
