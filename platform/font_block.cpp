/*
 * Converts the font description to and from its fixed 60-byte record, and its face name to and
 * from a string. fromBytes() and toBytes() must use the same offsets: five 32-bit numbers, eight
 * single bytes from 20, then the name at 28.
 */
#include "platform/font_block.h"

#include "platform/little_endian.h"

#include <algorithm>
#include <cstring>

namespace tvx {

std::string TFontBlock::faceName() const {
    // Without a zero byte, the search stops at the array's end and all 32 bytes are the name.
    const auto end = std::find(FaceName.begin(), FaceName.end(), '\0');
    return std::string(FaceName.begin(), end);
}

void TFontBlock::setFaceName(const std::string& name1251) {
    // Clearing first leaves no tail of a longer old name, which operator== would count as a
    // difference.
    FaceName.fill('\0');
    const std::size_t n = std::min<std::size_t>(name1251.size(), FaceNameSize - 1);
    std::memcpy(FaceName.data(), name1251.data(), n);
}

TFontBlock TFontBlock::fromBytes(const std::uint8_t* b) {
    TFontBlock f;
    f.Height = readI32(b + 0);
    f.Width = readI32(b + 4);
    f.Escapement = readI32(b + 8);
    f.Orientation = readI32(b + 12);
    f.Weight = readI32(b + 16);
    f.Italic = b[20];
    f.Underline = b[21];
    f.StrikeOut = b[22];
    f.CharSet = b[23];
    f.OutPrecision = b[24];
    f.ClipPrecision = b[25];
    f.Quality = b[26];
    f.PitchAndFamily = b[27];
    std::memcpy(f.FaceName.data(), b + 28, FaceNameSize);
    return f;
}

void TFontBlock::toBytes(std::uint8_t* b) const {
    writeI32(b + 0, Height);
    writeI32(b + 4, Width);
    writeI32(b + 8, Escapement);
    writeI32(b + 12, Orientation);
    writeI32(b + 16, Weight);
    b[20] = Italic;
    b[21] = Underline;
    b[22] = StrikeOut;
    b[23] = CharSet;
    b[24] = OutPrecision;
    b[25] = ClipPrecision;
    b[26] = Quality;
    b[27] = PitchAndFamily;
    std::memcpy(b + 28, FaceName.data(), FaceNameSize);
}

} // namespace tvx
