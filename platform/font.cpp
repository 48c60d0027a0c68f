#include "platform/font.h"

#include "platform/codepage.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace tvx {

QFont qfontFromBlock(const TFontBlock& block) {
    QFont f;
    const std::string face = block.faceName();
    f.setFamily(face.empty() ? QString::fromLatin1(DefaultFaceName)
                             : codepage::toUnicode(face, 1251));
    // A height from a damaged record is brought into range first (minus
    // the smallest 32-bit value has no 32-bit result).
    const int height = std::clamp(block.Height, -MaxFontPixelSize, MaxFontPixelSize);
    int px = DefaultFontPixelSize;
    if (height < 0) {
        px = -height;
    } else if (height > 0) {
        // Cell height: scale the em size so that ascent + descent match.
        f.setPixelSize(height);
        const int cell = QFontMetrics(f).height();
        px = cell > 0 ? static_cast<int>(std::lround(double(height) * height / cell)) : height;
    }
    f.setPixelSize(std::clamp(px, 1, MaxFontPixelSize));
    if (block.Width > 0) {
        const int avg = QFontMetrics(f).averageCharWidth();
        if (avg > 0)
            f.setStretch(
                std::clamp(static_cast<int>(std::lround(100.0 * block.Width / avg)), 1, 4000));
    }
    f.setBold(block.Weight > 1);
    f.setItalic(block.Italic == 1);
    f.setUnderline(block.Underline == 1);
    f.setStrikeOut(block.StrikeOut == 1);
    return f;
}

std::int32_t blockHeightOf(const QFont& font) {
    if (font.pixelSize() > 0)
        return -font.pixelSize();
    if (font.pointSizeF() > 0)
        return -static_cast<std::int32_t>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    return 0;
}

} // namespace tvx
