#pragma once
// The reading panel's drawing in a text terminal: a surface whose pixels are
// terminal cells scaled by the font's fixed metrics (those of the measuring
// surface `tvxtool simulate` uses, so both lay out a text alike), and the
// composition of what the engine drew into rows of characters.
//
// A cell is charWidth × textHeight pixels of the selected font. Text is
// decoded by the charset of the font it is drawn in (so the charset markers
// the engine takes out pick Latin, Cyrillic or Hebrew).

#include "platform/surface.h"
#include "presentation/reading_panel.h"

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace tvx::tool {

struct CellDraw {
    int x = 0; // pixels
    int y = 0;
    std::string bytes;
    std::uint8_t charset = 0;
};

struct CellGrid {
    int cellWidth = 8; // pixels of one cell
    int cellHeight = 16;
    int columns = 80;
    int rows = 23;
};

// The rows of the grid (each `columns` cells; a combining mark shares the
// cell of the character before it). A draw lands in the row nearest to its
// top and the column under its left edge; a draw that starts right of the
// previous one's end on the same row keeps at least one blank cell from it,
// so words a gap apart stay apart when the gap is under a cell. What falls
// outside is cut off.
std::vector<QString> composeCells(const std::vector<CellDraw>& draws, const CellGrid& grid);

// A surface with the measuring surface's metrics that keeps the text drawn
// since its last full clearing.
class CellSurface final : public Surface {
public:
    CellSurface(int width, int height) : m_width(width), m_height(height) {}
    void setSize(int width, int height) {
        m_width = width;
        m_height = height;
    }
    const std::vector<CellDraw>& draws() const { return m_draws; }

    void selectFont(const TFontBlock& font) override { m_fonts.push_back(font); }
    void releaseFont() override {
        if (!m_fonts.empty())
            m_fonts.pop_back();
    }
    void setTextColor(std::uint32_t) override {}
    void setTransparentBackground() override {}
    TextSize measureText(std::string_view bytes) override;
    void drawText(int x, int y, std::string_view bytes) override;
    // A fill of the whole surface clears it; smaller fills change nothing.
    void fillRect(int x, int y, int width, int height, std::uint32_t color) override;
    int width() const override { return m_width; }
    int height() const override { return m_height; }

private:
    const TFontBlock& font() const { return m_fonts.empty() ? m_default : m_fonts.back(); }
    int m_width;
    int m_height;
    std::vector<TFontBlock> m_fonts;
    TFontBlock m_default;
    std::vector<CellDraw> m_draws;
};

// The panel's view on a cell surface; present() hands the composed rows on.
class TerminalPanelView final : public PanelView {
public:
    using Present = std::function<void(const std::vector<CellDraw>&)>;
    TerminalPanelView(CellSurface& surface, Present present)
        : m_surface(surface), m_present(std::move(present)) {}
    Surface& offscreen() override { return m_surface; }
    int panelWidth() const override { return m_surface.width(); }
    int panelHeight() const override { return m_surface.height(); }
    int borderWidth() const override { return 0; }
    void present(int, int) override {
        if (m_present)
            m_present(m_surface.draws());
    }

private:
    CellSurface& m_surface;
    Present m_present;
};

} // namespace tvx::tool
