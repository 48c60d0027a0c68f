#include "text/intake/marked_text.h"

#include "text/intake/cp1251.h"
#include "text/intake/work_file.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace tvx::intake {
namespace {

// What one UTF-16 unit does in the marked text. The letters come last, their
// kind minus FirstScript plus 1 being their script's number.
enum Kind : std::uint8_t {
    Drop,     // not written
    Byte,     // 0..9, 32, 123..255 and the typographic signs of code page 1251
    Sign,     // 11..31, 33..64: after a space the current marker, then the byte
    LineFeed, // 10: the byte, then the marker of the current script
    Latin,    // 65..122: script 1
    Cyrillic, // the Cyrillic letters of code page 1251: script 2
    Hebrew,   // 1488..1514 (code page 1255 bytes 224..250): script 3
};
constexpr int FirstScript = Latin;

// Each unit's kind (high byte) and output byte (low byte).
using UnitTable = std::array<std::uint16_t, 65536>;

constexpr std::uint16_t entry(Kind kind, int byte) {
    return static_cast<std::uint16_t>((kind << 8) | (byte & 0xFF));
}

std::unique_ptr<UnitTable> buildUnitTable() {
    auto t = std::make_unique<UnitTable>();
    t->fill(entry(Drop, 0));
    for (int c = 0; c < 256; ++c) {
        Kind kind = Byte;
        if (c == 10)
            kind = LineFeed;
        else if ((c >= 11 && c <= 31) || (c >= 33 && c <= 64))
            kind = Sign;
        else if (c >= 65 && c <= 122)
            kind = Latin;
        (*t)[static_cast<size_t>(c)] = entry(kind, c);
    }
    const auto& cp1251 = Cp1251Bytes();
    for (int c = 256; c < 65536; ++c) {
        if (const std::uint8_t b = cp1251[static_cast<size_t>(c)])
            (*t)[static_cast<size_t>(c)] = entry((c >= 0x0400 && c <= 0x04FF) ? Cyrillic : Byte, b);
    }
    for (int c = 1488; c <= 1514; ++c)
        (*t)[static_cast<size_t>(c)] = entry(Hebrew, c - 1264);
    return t;
}

const UnitTable& unitTable() {
    // Module-level: built once, read-only afterwards.
    static const std::unique_ptr<UnitTable> table = buildUnitTable();
    return *table;
}

inline char* putMarker(char* o, int script) {
    std::memcpy(o, "#&00", 4);
    o[4] = static_cast<char>('0' + script);
    return o + 5;
}

constexpr size_t SegmentUnits = 1 << 16;
constexpr size_t MaxBytesPerUnit = 11; // two markers and the byte

// Next position at which the whole percentage of pos/n grows.
std::int64_t nextPercentStep(std::int64_t pos, std::int64_t n) {
    const std::int64_t percent = pos * 100 / n;
    return ((percent + 1) * n + 99) / 100;
}

// Receives the marked text piece by piece.
using Sink = bool (*)(void* target, const char* bytes, size_t size);

// The marked branch over units after the mark; false when the sink fails.
bool markUnits(std::u16string_view units, void* target, Sink sink, const UnitProgress& progress) {
    const UnitTable& t = unitTable();
    const auto n = static_cast<std::int64_t>(units.size());
    std::vector<char> scratch(std::min<size_t>(units.size(), SegmentUnits) * MaxBytesPerUnit);
    int script = 0;          // 0: none yet, 1 Latin, 2 Cyrillic, 3 Hebrew
    bool afterSpace = false; // the unit before was a space (never before the first)
    std::int64_t i = 0;
    std::int64_t nextReport = 0;
    const char16_t* const u = units.data();
    while (i < n) {
        if (progress && i >= nextReport) {
            progress(i, n);
            nextReport = nextPercentStep(i, n);
        }
        std::int64_t end = std::min<std::int64_t>(n, i + static_cast<std::int64_t>(SegmentUnits));
        if (progress)
            end = std::min(end, nextReport);
        char* const begin = scratch.data();
        char* o = begin;
        for (; i < end; ++i) {
            const char16_t c = u[i];
            const std::uint16_t e = t[c];
            const int kind = e >> 8;
            if (kind >= FirstScript) {
                const int own = kind - FirstScript + 1;
                if (own != script) {
                    o = putMarker(o, own);
                    script = own;
                }
                if (afterSpace)
                    o = putMarker(o, own);
                *o++ = static_cast<char>(e & 0xFF);
                afterSpace = false;
                continue;
            }
            if (kind == Byte) {
                *o++ = static_cast<char>(e & 0xFF);
            } else if (kind == Sign) {
                if (afterSpace && script != 0)
                    o = putMarker(o, script);
                *o++ = static_cast<char>(e & 0xFF);
            } else if (kind == LineFeed) {
                *o++ = '\n';
                if (script != 0)
                    o = putMarker(o, script);
            }
            afterSpace = c == u' ';
        }
        if (!sink(target, begin, static_cast<size_t>(o - begin)))
            return false;
    }
    return true;
}

bool appendToString(void* target, const char* bytes, size_t size) {
    static_cast<std::string*>(target)->append(bytes, size);
    return true;
}

bool writeToFile(void* target, const char* bytes, size_t size) {
    const auto wanted = static_cast<qint64>(size);
    return static_cast<WorkFile*>(target)->write(bytes, wanted);
}

// Both branches of UnicodeToMarkedText into a sink. The position reported
// counts the mark, as the gauge's maximum does.
bool convertUnits(std::u16string_view units, bool hasMark, void* target, Sink sink,
                  const UnitProgress& progress) {
    if (!hasMark || (!units.empty() && units.front() == ByteOrderMark)) {
        const size_t skip = hasMark ? 1 : 0;
        if (!hasMark || !progress)
            return markUnits(units.substr(skip), target, sink, progress);
        const auto n = static_cast<std::int64_t>(units.size());
        return markUnits(units.substr(1), target, sink,
                         [&](std::int64_t pos, std::int64_t) { progress(pos + 1, n); });
    }
    // No mark: each unit as two bytes, low first.
    if (progress)
        progress(0, static_cast<std::int64_t>(units.size()));
    std::vector<char> scratch(std::min<size_t>(units.size(), SegmentUnits) * 2);
    for (size_t k = 0; k < units.size(); k += SegmentUnits) {
        const size_t count = std::min(SegmentUnits, units.size() - k);
        for (size_t j = 0; j < count; ++j) {
            scratch[2 * j] = static_cast<char>(units[k + j] & 0xFF);
            scratch[2 * j + 1] = static_cast<char>(units[k + j] >> 8);
        }
        if (!sink(target, scratch.data(), count * 2))
            return false;
    }
    return true;
}

// Shows the preparation window while the units are converted and written
// to `out` as one line followed by CR LF. `hasMark`: the units may begin with
// the byte-order mark (UnicodeToMarkedText); else they are text without one.
bool convertToFile(std::u16string_view units, bool hasMark, const QString& out,
                   PreparationProgress* window) {
    struct WindowScope {
        PreparationProgress* w;
        explicit WindowScope(PreparationProgress* shown) : w(shown) {
            if (w)
                w->showPreparation();
        }
        ~WindowScope() {
            if (w)
                w->closePreparation();
        }
        WindowScope(const WindowScope&) = delete;
        WindowScope& operator=(const WindowScope&) = delete;
    } scope(window);

    WorkFile file(out);
    if (!file.open())
        return false;
    const UnitProgress progress = window ? UnitProgress([window](std::int64_t pos, std::int64_t n) {
        window->setPreparationProgress(pos, n);
    })
                                         : UnitProgress();
    if (!convertUnits(units, hasMark, &file, &writeToFile, progress))
        return false;
    file.write("\r\n", 2);
    return file.commit();
}

} // namespace

void MarkUnicodeText(std::u16string_view units, std::string& s, const UnitProgress& progress) {
    s.reserve(s.size() + units.size() * 2);
    convertUnits(units, false, &s, &appendToString, progress);
}

void UnicodeToMarkedText(std::u16string_view units, std::string& s, const UnitProgress& progress) {
    s.reserve(s.size() + units.size() * 2);
    convertUnits(units, true, &s, &appendToString, progress);
}

bool WriteOneLine(const QString& out, std::string_view bytes) {
    WorkFile file(out);
    if (!file.open())
        return false;
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.write("\r\n", 2);
    return file.commit();
}

bool ConvertUnicodeFile(const QString& in, const QString& out, PreparationProgress* window) {
    QFile file(in);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const size_t n = static_cast<size_t>(size / 2);
    if (n == 0)
        return convertToFile({}, true, out, window);
    // The units are read in place from the mapped file where the host is
    // little-endian; otherwise they are read and swapped.
    if constexpr (std::endian::native == std::endian::little) {
        if (uchar* mapped = file.map(0, static_cast<qint64>(n) * 2)) {
            static_assert(alignof(char16_t) <= 4096, "a mapping is page-aligned");
            const std::u16string_view units(reinterpret_cast<const char16_t*>(mapped), n);
            const bool ok = convertToFile(units, true, out, window);
            file.unmap(mapped);
            return ok;
        }
    }
    std::u16string units(n, u'\0');
    const qint64 wanted = static_cast<qint64>(n) * 2;
    if (file.read(reinterpret_cast<char*>(units.data()), wanted) != wanted)
        return false;
    file.close();
    if constexpr (std::endian::native == std::endian::big) {
        for (char16_t& c : units)
            c = static_cast<char16_t>((c >> 8) | (c << 8));
    }
    return convertToFile(units, true, out, window);
}

bool WriteMarkedText(std::u16string_view units, const QString& out, PreparationProgress* window) {
    return convertToFile(units, false, out, window);
}

} // namespace tvx::intake
