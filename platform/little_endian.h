/*
 * Builds and splits integers by shifting single bytes, so p needs no alignment, only 2 or 4
 * accessible bytes, which the caller must ensure.
 */
#pragma once
// Little-endian reads and writes of fixed-width integers, whatever the host.

#include <cstdint>

namespace tvx {

inline std::uint16_t readU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t readU32(const std::uint8_t* p) {
    // Each byte is widened before its shift: as a promoted int, 0x80 << 24 would not fit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t readI32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(readU32(p));
}

inline void writeU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void writeU32(std::uint8_t* p, std::uint32_t v) {
    // Byte i takes the bits from 8 * i up: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void writeI32(std::uint8_t* p, std::int32_t v) {
    writeU32(p, static_cast<std::uint32_t>(v));
}

} // namespace tvx
