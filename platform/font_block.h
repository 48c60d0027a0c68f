#pragma once
// The 60-byte logical-font description shared by the settings record and the
// layout engine: the Windows LOGFONTA layout, stored little-endian.

#include <array>
#include <cstdint>
#include <string>

namespace tvx {

struct TFontBlock {
    static constexpr int Size = 60;
    static constexpr int FaceNameSize = 32;

    std::int32_t Height = 0; // < 0: character height, > 0: cell height, 0: default
    std::int32_t Width = 0;  // 0: proportional; else average character width
    std::int32_t Escapement = 0;
    std::int32_t Orientation = 0;
    std::int32_t Weight = 0; // > 1 reads as bold
    std::uint8_t Italic = 0;
    std::uint8_t Underline = 0;
    std::uint8_t StrikeOut = 0;
    std::uint8_t CharSet = 0; // Windows charset code (0, 204, 177, ...)
    std::uint8_t OutPrecision = 0;
    std::uint8_t ClipPrecision = 0;
    std::uint8_t Quality = 0;
    std::uint8_t PitchAndFamily = 0;
    std::array<char, FaceNameSize> FaceName{}; // code page 1251, zero-terminated

    // Face name up to its first zero byte (at most 32 bytes), code page 1251.
    std::string faceName() const;
    // Stores at most 31 bytes and zero-fills the rest.
    void setFaceName(const std::string& name1251);

    static TFontBlock fromBytes(const std::uint8_t* bytes); // reads 60 bytes
    void toBytes(std::uint8_t* bytes) const;                // writes 60 bytes

    bool operator==(const TFontBlock&) const = default;
};

} // namespace tvx
