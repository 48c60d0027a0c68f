#pragma once
// A drawing surface with fixed metrics that draws nothing and records every
// call, for tests and for measuring without a display (`tvxtool simulate`).
//
// Metrics, from the selected font (height 0 counts as 16; before any font is
// selected the font is a default block, height 0):
//   character width = max(1, abs(Height) / 2)
//   text height     = abs(Height)
//   text width      = number of bytes × character width
// Text is not decoded: a byte is a character, whatever the charset.

#include "platform/font_block.h"
#include "platform/surface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tvx {

class RecordingSurface final : public Surface {
public:
    struct Call {
        enum class Kind {
            SelectFont,
            ReleaseFont,
            SetTextColor,
            SetTransparent,
            Measure,
            Draw,
            Fill
        };
        Kind kind = Kind::Draw;
        // SelectFont: the font selected. Measure and Draw: the font then
        // selected (the default block when none is).
        TFontBlock font;
        // SetTextColor: the colour set; Fill: its colour; Draw: the text colour then set.
        std::uint32_t color = 0;
        int x = 0; // Draw, Fill
        int y = 0;
        int width = 0; // Fill: the rectangle; Measure: the result
        int height = 0;
        std::string bytes; // Measure, Draw: the raw text
    };

    explicit RecordingSurface(int width = 800, int height = 600)
        : m_width(width), m_height(height) {}

    // Recording is on from the start; off, calls only keep the font stack
    // and the colour (a long simulation does not grow the log).
    void setRecording(bool on) { m_recording = on; }
    bool recording() const { return m_recording; }

    std::vector<Call> calls;
    // The recorded calls of one kind, in order.
    std::vector<Call> callsOf(Call::Kind kind) const;
    void clear() { calls.clear(); }

    // Fonts selected and not yet released.
    int fontDepth() const { return static_cast<int>(m_fonts.size()); }
    // releaseFont calls with no font selected (a caller's mistake; ignored).
    int unbalancedReleases() const { return m_unbalancedReleases; }

    // The fixed metrics, for a font block.
    static int charWidth(const TFontBlock& font);
    static int textHeight(const TFontBlock& font);

    void selectFont(const TFontBlock& font) override;
    void releaseFont() override;
    void setTextColor(std::uint32_t color) override;
    void setTransparentBackground() override;
    TextSize measureText(std::string_view bytes) override;
    void drawText(int x, int y, std::string_view bytes) override;
    void fillRect(int x, int y, int width, int height, std::uint32_t color) override;

    int width() const override { return m_width; }
    int height() const override { return m_height; }

private:
    const TFontBlock& currentFont() const;
    void record(Call call);

    int m_width;
    int m_height;
    bool m_recording = true;
    std::vector<TFontBlock> m_fonts;
    TFontBlock m_defaultFont;
    std::uint32_t m_color = 0;
    int m_unbalancedReleases = 0;
};

} // namespace tvx
