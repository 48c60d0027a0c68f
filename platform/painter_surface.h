#pragma once
// The drawing surface over QPainter: draws on a QImage, a QPixmap or any
// other paint device for the surface's lifetime (the painter is active from
// construction to destruction).
//
// Fonts come from tvx::qfontFromBlock; a word's bytes are decoded with the
// code page of the selected font's charset, so a Hebrew word is laid out
// right to left by Qt. measureText gives the horizontal advance and the
// font's line height; drawText places the top-left corner of the line at
// (x, y). Qt fonts are kept per distinct font block, so selecting a font is
// cheap; the result is the same as building it anew. The painter gets the
// selected font, the text colour and the background mode only when text is
// drawn: measuring needs none of them.
// A text is shaped once when it is first measured or drawn: its glyphs are
// drawn from then on, pixel for pixel what drawText gives; drawText itself
// draws what glyphs alone would show otherwise (underlined and struck-out
// fonts, an opaque background, blanks and control characters).
// A device that cannot be painted on (a null image of a window with no
// area) draws nothing; measuring still works.
// Needs a QGuiApplication (fonts). User-interface thread only.

#include "platform/surface.h"

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QList>
#include <QPainter>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QPaintDevice;

namespace tvx {

class PainterSurface final : public Surface {
public:
    explicit PainterSurface(QPaintDevice& device);
    ~PainterSurface() override;
    PainterSurface(const PainterSurface&) = delete;
    PainterSurface& operator=(const PainterSurface&) = delete;

    // The painter, for what the engine does not draw (e.g. copying images).
    QPainter& painter() { return m_painter; }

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
    // A text's advance and, where drawing them gives the pixels drawText
    // gives, its glyphs placed on a line whose baseline is `ascent` down.
    struct Shaped {
        int advance = 0;
        bool hasGlyphs = false;
        qreal ascent = 0;
        QList<QGlyphRun> glyphs;
    };
    struct CachedFont {
        CachedFont(const TFontBlock& block, QPaintDevice* device);
        QFont font;
        QFontMetrics metrics;
        int codePage;
        // Texts measured lately in this font, so that a word laid out, drawn
        // and boxed is shaped only once.
        mutable std::unordered_map<std::string, Shaped> shaped;
    };

    // `text` (the bytes, and their decoding) shaped in `font`; valid until
    // the next text is shaped.
    const Shaped& shapedOf(const CachedFont& font, std::string_view bytes, const QString& text);

    const CachedFont& fontFor(const TFontBlock& block);
    const CachedFont& current() const { return *m_stack.back(); }
    // Gives the painter the selected font, colour and background mode.
    void applyForDrawing();

    QPaintDevice& m_device;
    QPainter m_painter;
    int m_width;
    int m_height;
    // Keyed by the 60 bytes of the block; entries are stable while selected.
    std::unordered_map<std::string, std::unique_ptr<CachedFont>> m_cache;
    // m_stack[0] is the default font; selectFont pushes, releaseFont pops.
    std::vector<const CachedFont*> m_stack;
    // What the painter has, and what drawing text needs it to have.
    const CachedFont* m_applied = nullptr;
    std::optional<std::uint32_t> m_color; // none set yet: the painter's own pen
    std::optional<std::uint32_t> m_appliedColor;
    bool m_transparent = false;
    bool m_appliedTransparent = false;
};

} // namespace tvx
