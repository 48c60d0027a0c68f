// Accessor generators for the record's field tables; included inside the
// record classes, which hold `m_bytes` (pointer or array).
#ifndef TVX_SETTINGS_ACCESSOR_MACROS
#define TVX_SETTINGS_ACCESSOR_MACROS
// Turns one row of a field table into a getter, a setter and an offset constant over the raw
// bytes. X(Foo, 8, Byte) would give Foo(), setFoo() and Offset_Foo = 8. The classes' X macro
// pastes the row's kind into the macro name, so a new kind needs a macro here named in the same
// pattern. The accessors do not check the offset: the tables must keep each field, at its full
// size, inside the record.
#define FieldKind_Byte_Accessors(name, offset)                                                     \
    std::uint8_t name() const {                                                                    \
        return m_bytes[offset];                                                                    \
    }                                                                                              \
    void set##name(std::uint8_t v) {                                                               \
        m_bytes[offset] = v;                                                                       \
    }                                                                                              \
    static constexpr int Offset_##name = offset;
// Takes the bytes at offset and offset + 1, low byte first: 0x1234 at offset 6 is 34 in byte 6 and
// 12 in byte 7.
#define FieldKind_Word_Accessors(name, offset)                                                     \
    std::uint16_t name() const {                                                                   \
        return ::tvx::readU16(&m_bytes[offset]);                                                   \
    }                                                                                              \
    void set##name(std::uint16_t v) {                                                              \
        ::tvx::writeU16(&m_bytes[offset], v);                                                      \
    }                                                                                              \
    static constexpr int Offset_##name = offset;
// Signed, in the four bytes from offset to offset + 3, so the next field may start at offset + 4
// at the earliest.
#define FieldKind_Int_Accessors(name, offset)                                                      \
    std::int32_t name() const {                                                                    \
        return ::tvx::readI32(&m_bytes[offset]);                                                   \
    }                                                                                              \
    void set##name(std::int32_t v) {                                                               \
        ::tvx::writeI32(&m_bytes[offset], v);                                                      \
    }                                                                                              \
    static constexpr int Offset_##name = offset;
// Four bytes like Int but unsigned: the bytes 00 00 00 FF read as 4278190080 here, and as
// -16777216 through Int.
#define FieldKind_Color_Accessors(name, offset)                                                    \
    std::uint32_t name() const {                                                                   \
        return ::tvx::readU32(&m_bytes[offset]);                                                   \
    }                                                                                              \
    void set##name(std::uint32_t v) {                                                              \
        ::tvx::writeU32(&m_bytes[offset], v);                                                      \
    }                                                                                              \
    static constexpr int Offset_##name = offset;
#endif
