/*
 * Reads and writes the raw settings record, both through typed access to its alignment word, font
 * and profiles and by field name with values as text. buildFields() lists the fields from the same
 * tables that generate the accessors, so names and offsets agree in both. An entry found with
 * findField() then tells fieldValueText() and setFieldValueText() which bytes to use and how to
 * read them.
 */
#include "settings/display_settings.h"

#include "platform/codepage.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace tvx {

std::uint16_t TDisplaySettings::alignWord() const {
    return readU16(&m_bytes[0]);
}
// Replaces both alignments at once; to change one, read the word, use SetAlignPart() and write it
// back.
void TDisplaySettings::setAlignWord(std::uint16_t word) {
    writeU16(&m_bytes[0], word);
}

// Gives a copy, so a change to it reaches the record only through setFont().
TFontBlock TDisplaySettings::Font() const {
    return TFontBlock::fromBytes(&m_bytes[FontOffset]);
}
void TDisplaySettings::setFont(const TFontBlock& font) {
    font.toBytes(&m_bytes[FontOffset]);
}

// Points into this record, so it must not outlive it. k is not checked; profile 2 starts at 196 +
// 2 * 14128 = 28452.
TWindowProfile TDisplaySettings::profile(int k) {
    return TWindowProfile(&m_bytes[ProfilesOffset + TWindowProfile::Size * k]);
}

// The const on the returned type is what makes setter calls on the result fail to compile.
const TWindowProfile TDisplaySettings::profile(int k) const {
    // The view is const here: callers of the const overload only read.
    return TWindowProfile(
        const_cast<std::uint8_t*>(&m_bytes[ProfilesOffset + TWindowProfile::Size * k]));
}

// Any selector but 0 gives the high byte: 0x0201 gives 1 for selector 0 and 2 for selector 1.
std::uint8_t GetAlignPart(std::uint16_t word, int selector) {
    return selector == 0 ? static_cast<std::uint8_t>(word & 0xFF)
                         : static_cast<std::uint8_t>(word >> 8);
}

// The mask keeps the other byte: 0x0201 with selector 1 and value 5 becomes 0x0501.
void SetAlignPart(std::uint16_t& word, int selector, std::uint8_t value) {
    if (selector == 0)
        word = static_cast<std::uint16_t>((word & 0xFF00) | value);
    else if (selector == 1)
        word = static_cast<std::uint16_t>((word & 0x00FF) | (value << 8));
}

namespace {

FieldInfo::Type typeOf(FieldKind k) {
    switch (k) {
    case FieldKind::Byte:
        return FieldInfo::Type::Byte;
    case FieldKind::Word:
        return FieldInfo::Type::Word;
    case FieldKind::Int:
        return FieldInfo::Type::Int;
    case FieldKind::Color:
        return FieldInfo::Type::Color;
    }
    // Reached only by a value outside the enumeration.
    return FieldInfo::Type::Byte;
}

int sizeOf(FieldInfo::Type t) {
    switch (t) {
    case FieldInfo::Type::Byte:
        return 1;
    case FieldInfo::Type::Word:
        return 2;
    case FieldInfo::Type::Int:
    case FieldInfo::Type::Color:
        return 4;
    case FieldInfo::Type::FaceName:
        return TFontBlock::FaceNameSize;
    }
    return 1;
}

// Relies on the record's table being in offset order, with its first entry before the font and at
// least one after it.
std::vector<FieldInfo> buildFields() {
    std::vector<FieldInfo> out;
    auto add = [&out](std::string name, int offset, FieldInfo::Type t) {
        out.push_back({std::move(name), offset, sizeOf(t), t});
    };
    struct Entry {
        const char* name;
        int offset;
        FieldKind kind;
    };
    static constexpr Entry record[] = {
#define X(name, offset, kind) {#name, offset, FieldKind::kind},
#include "settings/display_settings_fields.inc"
#undef X
    };
    static constexpr Entry profile[] = {
#define X(name, offset, kind) {#name, offset, FieldKind::kind},
#include "settings/window_profile_fields.inc"
#undef X
    };
    using T = FieldInfo::Type;
    const int fo = TDisplaySettings::FontOffset;
    for (const Entry& e : record) {
        // The font is not expanded from the table; its parts go in once, before the first entry
        // beyond offset 36. After that the last offset is 64 (36 + 28, the face name), so the test
        // fails for the later entries.
        if (e.offset > fo && out.back().offset < fo) {
            // These offsets must match the layout of TFontBlock's bytes: five 4-byte numbers,
            // eight single bytes, then the face name at 28.
            add("Font.Height", fo + 0, T::Int);
            add("Font.Width", fo + 4, T::Int);
            add("Font.Escapement", fo + 8, T::Int);
            add("Font.Orientation", fo + 12, T::Int);
            add("Font.Weight", fo + 16, T::Int);
            add("Font.Italic", fo + 20, T::Byte);
            add("Font.Underline", fo + 21, T::Byte);
            add("Font.StrikeOut", fo + 22, T::Byte);
            add("Font.CharSet", fo + 23, T::Byte);
            add("Font.OutPrecision", fo + 24, T::Byte);
            add("Font.ClipPrecision", fo + 25, T::Byte);
            add("Font.Quality", fo + 26, T::Byte);
            add("Font.PitchAndFamily", fo + 27, T::Byte);
            add("Font.FaceName", fo + 28, T::FaceName);
        }
        add(e.name, e.offset, typeOf(e.kind));
    }
    for (int k = 0; k < TDisplaySettings::ProfileCount; ++k) {
        // A field at offset 8 of profile 1 lies at 196 + 14128 + 8 = 14332 in the record.
        const int base = TDisplaySettings::ProfilesOffset + TWindowProfile::Size * k;
        for (const Entry& e : profile)
            add("Profiles[" + std::to_string(k) + "]." + e.name, base + e.offset, typeOf(e.kind));
    }
    return out;
}

// The whole text must be the number: "12a", " 12", "+12" and an empty text fail. out may be
// written even then, so callers parse into a local.
template <typename T> bool parseNumber(const std::string& text, T& out) {
    const char* b = text.data();
    const char* e = b + text.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && !text.empty();
}

} // namespace

const std::vector<FieldInfo>& allFields() {
    // Built on the first call and kept to the program's end, so the reference stays valid.
    static const std::vector<FieldInfo> fields = buildFields();
    return fields;
}

std::optional<FieldInfo> findField(const std::string& name) {
    for (const FieldInfo& f : allFields())
        if (f.name == name)
            return f;
    return std::nullopt;
}

std::string fieldValueText(const TDisplaySettings& s, const FieldInfo& f) {
    const std::uint8_t* p = s.data() + f.offset;
    switch (f.type) {
    case FieldInfo::Type::Byte:
        return std::to_string(p[0]);
    case FieldInfo::Type::Word:
        return std::to_string(readU16(p));
    case FieldInfo::Type::Int:
        return std::to_string(readI32(p));
    case FieldInfo::Type::Color:
        return std::to_string(readU32(p));
    case FieldInfo::Type::FaceName: {
        const auto* c = reinterpret_cast<const char*>(p);
        // The length is bounded because a name that fills the field has no final zero.
        return codepage::toUtf8(std::string(c, strnlen(c, TFontBlock::FaceNameSize)), 1251);
    }
    }
    return {};
}

// Each case checks the text before it writes, so a false result leaves the record as it was.
bool setFieldValueText(TDisplaySettings& s, const FieldInfo& f, const std::string& text) {
    std::uint8_t* p = s.data() + f.offset;
    switch (f.type) {
    case FieldInfo::Type::Byte: {
        unsigned v = 0;
        // Parsed wider than the field and then checked, so "256" is refused and does not wrap to
        // 0.
        if (!parseNumber(text, v) || v > 255)
            return false;
        p[0] = static_cast<std::uint8_t>(v);
        return true;
    }
    case FieldInfo::Type::Word: {
        unsigned v = 0;
        if (!parseNumber(text, v) || v > 0xFFFF)
            return false;
        writeU16(p, static_cast<std::uint16_t>(v));
        return true;
    }
    case FieldInfo::Type::Int: {
        std::int32_t v = 0;
        if (!parseNumber(text, v))
            return false;
        writeI32(p, v);
        return true;
    }
    case FieldInfo::Type::Color: {
        std::uint32_t v = 0;
        if (!parseNumber(text, v))
            return false;
        writeU32(p, v);
        return true;
    }
    case FieldInfo::Type::FaceName: {
        const std::string cp = codepage::fromUtf8(text, 1251);
        // Measured after conversion, because the limit is in code page 1251 bytes: a Cyrillic
        // letter takes one there but two in UTF-8. One byte is left for the final zero.
        if (cp.size() > TFontBlock::FaceNameSize - 1)
            return false;
        // The zero after the name is the memset's.
        std::memset(p, 0, TFontBlock::FaceNameSize);
        std::memcpy(p, cp.data(), cp.size()); // NOLINT(bugprone-not-null-terminated-result)
        return true;
    }
    }
    return false;
}

} // namespace tvx

namespace tvx {
TDisplaySettings startupSettings() {
    TDisplaySettings s;
    s.setBackColor(0x00FFFFFF);
    s.setLineColor(0x00000000);
    s.setLineVisible(0);
    return s;
}
} // namespace tvx
