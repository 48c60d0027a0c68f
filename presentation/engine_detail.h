#pragma once
// Internals shared by the engine's source files: font preparation and the
// one-font-per-word drawing step.

#include "presentation/engine.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tvx::engine::detail {

// Resets WorkFont and, when the reading font has a face name, copies it over.
void prepareFont(const TDisplaySettings& settings);

// Selects a font made from WorkFont in `charset`, makes text backgrounds
// transparent and sets `color`; releases the font again when destroyed. One
// object per word or character measured or drawn.
class WordFont {
public:
    WordFont(Surface& surface, std::uint8_t charset, std::uint32_t color);
    ~WordFont();
    WordFont(const WordFont&) = delete;
    WordFont& operator=(const WordFont&) = delete;

private:
    Surface& m_surface;
};

// The size of `word` as it is drawn: run by run (forEachCharsetRun from
// `current`, which it advances), the widths added, the greatest height. A
// word of markers alone is measured as empty text in the charset it leaves.
TextSize measureRuns(Surface& surface, std::string_view word, std::uint8_t& current,
                     const TDisplaySettings& settings);

// Alignment values other than 0, 1 and 2 count as 0.
int alignMode(std::uint8_t value);

// The charset of words without a marker: that of the reading font.
inline std::uint8_t fontCharset(const TDisplaySettings& settings) {
    return settings.data()[TDisplaySettings::FontOffset + 23];
}

// One unit of a running line: the marker at the first "#&" and the character
// at position 6; `text` continues from position 7. False when no "#&" is left.
bool nextTickerUnit(std::string_view& text, std::string& marker, std::string& character);

// Narrows a 64-bit pixel position to int, saturating (huge line counts or
// steps from a corrupt record must not overflow).
int saturate(long long v);

} // namespace tvx::engine::detail
