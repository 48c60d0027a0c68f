/*
 * Collects text draws at pixel positions and later lays them out as rows of characters.
 * CellSurface measures text and stores each draw with its raw bytes and charset; composeCells
 * decodes them in the order drawn, so a later draw overwrites the cells it shares with an earlier
 * one. Both reckon a draw's width as one cell per byte.
 */
#include "tools/tvxtool/terminal_view.h"

#include "platform/codepage.h"
#include "platform/recording_surface.h"

#include <algorithm>
#include <climits>

namespace tvx::tool {

std::vector<QString> composeCells(const std::vector<CellDraw>& draws, const CellGrid& grid) {
    const int columns = std::max(0, grid.columns);
    const int rows = std::max(0, grid.rows);
    // At least 1, since both sizes are divisors below.
    const int cw = std::max(1, grid.cellWidth);
    const int ch = std::max(1, grid.cellHeight);
    std::vector<std::vector<QString>> cells(
        static_cast<std::size_t>(rows),
        std::vector<QString>(static_cast<std::size_t>(columns), QStringLiteral(" ")));
    // Per row: where the previous draw ended, in pixels and in cells.
    std::vector<long long> endPixel(static_cast<std::size_t>(rows), LLONG_MIN);
    std::vector<int> endCell(static_cast<std::size_t>(rows), 0);
    for (const CellDraw& d : draws) {
        // Rounds to the nearest row: with ch 16, y 7 gives row 0 and y 8 gives row 1. Division
        // truncates towards zero, so y -9 would also give row 0; the separate test on d.y drops
        // it.
        const long long rowL = (static_cast<long long>(d.y) + ch / 2) / ch;
        if (d.y < -ch / 2 || rowL >= rows)
            continue;
        const auto row = static_cast<std::size_t>(rowL);
        const QString text = codepage::toUnicode(d.bytes, codepage::ofCharset(d.charset));
        // Rounds down for negative x too: with cw 8, x -1 gives column -1, where plain division
        // would give 0.
        long long column = d.x >= 0 ? d.x / cw : -((-static_cast<long long>(d.x) + cw - 1) / cw);
        // With cw 8, "abc" at x 0 ends at pixel 24 in cell 2. A draw at x 27 falls in column 3 and
        // is moved to 4, leaving cell 3 blank; one at exactly 24 continues in column 3.
        if (d.x > endPixel[row] && endPixel[row] != LLONG_MIN)
            column = std::max<long long>(column, endCell[row] + 2);
        // Starts one cell early because each character that is not a mark advances first; a
        // leading mark thus joins the cell before the draw.
        long long c = column - 1;
        for (const QChar ch16 : text) {
            const bool mark = ch16.category() == QChar::Mark_NonSpacing ||
                              ch16.category() == QChar::Mark_Enclosing;
            if (!mark)
                ++c;
            if (c < 0 || c >= columns)
                continue;
            QString& cell = cells[row][static_cast<std::size_t>(c)];
            if (mark)
                cell += ch16;
            else
                cell = QString(ch16);
        }
        endPixel[row] = static_cast<long long>(d.x) +
                        static_cast<long long>(d.bytes.size()) * cw; // the measuring width
        // Clamped to half the int range so that adding 2 for the next draw cannot overflow.
        endCell[row] = static_cast<int>(std::clamp<long long>(c, INT_MIN / 2, INT_MAX / 2));
    }
    std::vector<QString> out;
    out.reserve(cells.size());
    for (const auto& row : cells) {
        QString line;
        for (const QString& cell : row)
            line += cell;
        out.push_back(line);
    }
    return out;
}

TextSize CellSurface::measureText(std::string_view bytes) {
    const long long w = static_cast<long long>(bytes.size()) * RecordingSurface::charWidth(font());
    return {static_cast<int>(std::min<long long>(w, INT_MAX)),
            RecordingSurface::textHeight(font())};
}

void CellSurface::drawText(int x, int y, std::string_view bytes) {
    if (bytes.empty())
        return;
    m_draws.push_back({x, y, std::string(bytes), font().CharSet});
}

void CellSurface::fillRect(int x, int y, int width, int height, std::uint32_t) {
    // The fill may extend past the surface; the sums are widened so that they cannot overflow int.
    if (x <= 0 && y <= 0 && static_cast<long long>(x) + width >= m_width &&
        static_cast<long long>(y) + height >= m_height)
        m_draws.clear();
}

} // namespace tvx::tool
