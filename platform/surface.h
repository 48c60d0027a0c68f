#pragma once
// The drawing surface the layout engine and the reading panel draw on.
//
// Text arrives as 8-bit bytes; the surface decodes them for drawing with the
// code page of the selected font's charset (TFontBlock::CharSet). Fonts are
// selected and released in pairs, like a device context: selectFont pushes,
// releaseFont pops back to the previous one. Colours are 0x00BBGGRR.
// Not thread-safe; used from the user-interface thread only.

#include "platform/font_block.h"

#include <cstdint>
#include <string_view>

namespace tvx {

struct TextSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const TextSize&) const = default;
};

class Surface {
public:
    virtual ~Surface() = default;

    // Creates a font from the description and selects it.
    virtual void selectFont(const TFontBlock& font) = 0;
    // Reselects the font that was selected before and releases the created one.
    virtual void releaseFont() = 0;
    virtual void setTextColor(std::uint32_t color) = 0;
    // Text backgrounds are transparent from now on.
    virtual void setTransparentBackground() = 0;
    // Width and height of the text in the selected font.
    virtual TextSize measureText(std::string_view bytes) = 0;
    // Draws the text with its top-left corner at (x, y).
    virtual void drawText(int x, int y, std::string_view bytes) = 0;
    // Fills the rectangle with a solid colour.
    virtual void fillRect(int x, int y, int width, int height, std::uint32_t color) = 0;

    virtual int width() const = 0;
    virtual int height() const = 0;
};

} // namespace tvx
