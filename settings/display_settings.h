#pragma once
// TDisplaySettings: every display and reading setting and the main window's
// placement, in one raw record of exactly 56712 bytes that is stored byte for
// byte in the settings file. Numbers are little-endian whatever the host;
// bytes no field names (reserved) are kept as they are, so values written by
// other editions survive a load and save.

#include "platform/font_block.h"
#include "platform/little_endian.h"
#include "settings/detail/accessor_macros.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvx {

enum class FieldKind { Byte, Word, Int, Color };

// A window profile: placement and window options of one edition, 14128 bytes.
class TWindowProfile {
public:
    static constexpr int Size = 14128;
    explicit TWindowProfile(std::uint8_t* bytes) : m_bytes(bytes) {}

#define X(name, offset, kind) FieldKind_##kind##_Accessors(name, offset)
#include "settings/window_profile_fields.inc"
#undef X

private:
    std::uint8_t* m_bytes;
};

class TDisplaySettings {
public:
    static constexpr int Size = 56712;
    static constexpr int FontOffset = 36;
    static constexpr int ProfilesOffset = 196;
    static constexpr int ProfileCount = 3;

    TDisplaySettings() { m_bytes.fill(0); }

    const std::uint8_t* data() const { return m_bytes.data(); }
    std::uint8_t* data() { return m_bytes.data(); }
    std::array<std::uint8_t, Size>& bytes() { return m_bytes; }
    const std::array<std::uint8_t, Size>& bytes() const { return m_bytes; }

#define X(name, offset, kind) FieldKind_##kind##_Accessors(name, offset)
#include "settings/display_settings_fields.inc"
#undef X

    // The alignment word: VertAlign in the low byte, HorzAlign in the high byte.
    std::uint16_t alignWord() const;
    void setAlignWord(std::uint16_t word);

    TFontBlock Font() const;
    void setFont(const TFontBlock& font);

    // profile k of 0..2 (edition k), a view into this record.
    TWindowProfile profile(int k);
    const TWindowProfile profile(int k) const;

    bool operator==(const TDisplaySettings&) const = default;

private:
    std::array<std::uint8_t, Size> m_bytes;
};

// GetAlignPart: selector 0 gives the low byte (vertical), 1 the high byte.
std::uint8_t GetAlignPart(std::uint16_t word, int selector);
// SetAlignPart: selector 0 replaces the low byte, 1 the high; others change nothing.
void SetAlignPart(std::uint16_t& word, int selector, std::uint8_t value);

// Field access by name, for tvxtool and tests. Names are the record's field
// names, "Font.Height" ... "Font.FaceName" and "Profiles[K].Top" ...
struct FieldInfo {
    std::string name;
    int offset; // from the start of the record
    int size;
    enum class Type { Byte, Word, Int, Color, FaceName } type;
};
// Every named field in offset order.
const std::vector<FieldInfo>& allFields();
std::optional<FieldInfo> findField(const std::string& name);
// The value as text (decimal; the face name as UTF-8).
std::string fieldValueText(const TDisplaySettings& s, const FieldInfo& f);
// Parses and stores a value given in the same form; false when it does not parse.
bool setFieldValueText(TDisplaySettings& s, const FieldInfo& f, const std::string& text);

} // namespace tvx

namespace tvx {
// The record before any settings file is read: zero everywhere except what
// the reading panel's design writes (BackColor white, LineColor black,
// LineVisible 0, margins 0).
TDisplaySettings startupSettings();
} // namespace tvx
