#include "text/intake/marked_text.h"

#include "text/intake/cp1251.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace tvx::intake {
namespace {

// What one UTF-16 unit does in the marked text.
enum UnitClass : std::uint8_t {
    Drop,     // not written
    Control,  // 0..9: the byte itself
    LineFeed, // 10: the byte, then the marker of the current script
    Sign,     // 11..31, 33..64: after a space the current marker, then the byte
    Space,    // 32
    Latin,    // 65..122: script 1
    Plain,    // 123..255 and the typographic signs of code page 1251: a byte, no marker
    Cyrillic, // the Cyrillic letters of code page 1251: script 2
    Hebrew,   // 1488..1514: script 3
};

struct UnitTable {
    std::array<std::uint8_t, 65536> cls{};
    std::array<std::uint8_t, 65536> byte{};
};

std::unique_ptr<UnitTable> buildUnitTable() {
    auto t = std::make_unique<UnitTable>();
    for (int c = 0; c < 256; ++c) {
        t->byte[c] = static_cast<std::uint8_t>(c);
        if (c <= 9)
            t->cls[c] = Control;
        else if (c == 10)
            t->cls[c] = LineFeed;
        else if (c == 32)
            t->cls[c] = Space;
        else if (c <= 64)
            t->cls[c] = Sign;
        else if (c <= 122)
            t->cls[c] = Latin;
        else
            t->cls[c] = Plain;
    }
    const auto& cp1251 = Cp1251Bytes();
    for (int c = 256; c < 65536; ++c) {
        if (const std::uint8_t b = cp1251[static_cast<size_t>(c)]) {
            t->byte[c] = b;
            t->cls[c] = (c >= 0x0400 && c <= 0x04FF) ? Cyrillic : Plain;
        }
    }
    for (int c = 1488; c <= 1514; ++c) {
        t->cls[c] = Hebrew;
        t->byte[c] = static_cast<std::uint8_t>(c - 1264); // code page 1255: 224..250
    }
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

// Shows the preparation window while `convert` runs, then writes the result
// as one line followed by CR LF.
bool convertWithWindow(std::u16string_view units, const QString& out, PreparationProgress* window,
                       void (*convert)(std::u16string_view, std::string&, const UnitProgress&)) {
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

    std::string text;
    convert(units, text,
            window ? UnitProgress([window](std::int64_t pos, std::int64_t n) {
                window->setPreparationProgress(pos, n);
            })
                   : UnitProgress());
    return WriteOneLine(out, text);
}

} // namespace

void MarkUnicodeText(std::u16string_view units, std::string& s, const UnitProgress& progress) {
    const UnitTable& t = unitTable();
    const auto n = static_cast<std::int64_t>(units.size());
    std::vector<char> scratch(std::min<size_t>(units.size(), SegmentUnits) * MaxBytesPerUnit);
    int script = 0;    // 0: none yet, 1 Latin, 2 Cyrillic, 3 Hebrew
    char16_t prev = 0; // the unit before; 0 before the first (never a space)
    std::int64_t i = 0;
    std::int64_t nextReport = 0;
    s.reserve(s.size() + units.size() + units.size() / 8);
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
            const char16_t c = units[static_cast<size_t>(i)];
            switch (t.cls[c]) {
            case Control:
            case Plain:
                *o++ = static_cast<char>(t.byte[c]);
                break;
            case Space:
                *o++ = ' ';
                break;
            case LineFeed:
                *o++ = '\n';
                if (script != 0)
                    o = putMarker(o, script);
                break;
            case Sign:
                if (prev == u' ' && script != 0)
                    o = putMarker(o, script);
                *o++ = static_cast<char>(c);
                break;
            case Latin:
            case Cyrillic:
            case Hebrew: {
                const int own = t.cls[c] == Latin ? 1 : t.cls[c] == Cyrillic ? 2 : 3;
                if (script != own)
                    o = putMarker(o, own);
                if (prev == u' ')
                    o = putMarker(o, own);
                *o++ = static_cast<char>(t.byte[c]);
                script = own;
                break;
            }
            default:
                break;
            }
            prev = c;
        }
        s.append(begin, static_cast<size_t>(o - begin));
    }
}

void UnicodeToMarkedText(std::u16string_view units, std::string& s, const UnitProgress& progress) {
    if (!units.empty() && units.front() == ByteOrderMark) {
        // The position reported counts the mark, as the gauge's maximum does.
        const auto n = static_cast<std::int64_t>(units.size());
        MarkUnicodeText(
            units.substr(1), s,
            progress ? UnitProgress([&](std::int64_t pos, std::int64_t) { progress(pos + 1, n); })
                     : UnitProgress());
        return;
    }
    if (progress)
        progress(0, static_cast<std::int64_t>(units.size()));
    const size_t start = s.size();
    s.resize(start + units.size() * 2);
    char* o = s.data() + start;
    for (char16_t c : units) {
        *o++ = static_cast<char>(c & 0xFF);
        *o++ = static_cast<char>(c >> 8);
    }
}

bool WriteOneLine(const QString& out, std::string_view bytes) {
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly))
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
    std::u16string units(static_cast<size_t>(size / 2), u'\0');
    const qint64 wanted = static_cast<qint64>(units.size()) * 2;
    if (wanted > 0 && file.read(reinterpret_cast<char*>(units.data()), wanted) != wanted)
        return false;
    file.close();
    if constexpr (std::endian::native == std::endian::big) {
        for (char16_t& c : units)
            c = static_cast<char16_t>((c >> 8) | (c << 8));
    }

    return convertWithWindow(units, out, window, &UnicodeToMarkedText);
}

bool WriteMarkedText(std::u16string_view units, const QString& out, PreparationProgress* window) {
    return convertWithWindow(units, out, window, &MarkUnicodeText);
}

} // namespace tvx::intake
