#include "platform/codepage.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tvx::codepage {
namespace {

constexpr char16_t Undefined = 0xFFFD;

// One code page as a 256-entry table to Unicode and its reverse, built once
// through iconv. Single-byte code pages map each byte on its own, so a table
// is exact and much faster than a conversion call per word.
struct Table {
    std::array<char16_t, 256> toUni{};
    std::unordered_map<char16_t, unsigned char> fromUni;
};

Table buildTable(int cp) {
    Table t;
    const std::string name = cp == 20866 ? std::string("KOI8-R") : "CP" + std::to_string(cp);
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    for (int b = 0; b < 256; ++b) {
        t.toUni[b] = b < 128 ? static_cast<char16_t>(b) : Undefined;
        // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value
        if (b < 128 || cd == reinterpret_cast<iconv_t>(-1))
            continue;
        char in = static_cast<char>(b);
        char out[8];
        char* ip = &in;
        char* op = out;
        size_t il = 1;
        size_t ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Code pages with combining marks (1255, 1258) hold a character back
        // until the end of the input: flush it with a final empty call.
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
            iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1) && op - out == 2) {
            t.toUni[b] = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                               (static_cast<unsigned char>(out[1]) << 8));
        }
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
    for (int b = 255; b >= 0; --b)
        if (t.toUni[b] != Undefined)
            t.fromUni[t.toUni[b]] = static_cast<unsigned char>(b);
    return t;
}

const Table& tableOf(int cp) {
    // Module-level cache of the code-page tables; filled once per code page.
    static std::mutex mutex;
    static std::unordered_map<int, std::unique_ptr<Table>> tables;
    if (!isKnown(cp))
        cp = 1252;
    std::lock_guard lock(mutex);
    auto& slot = tables[cp];
    if (!slot)
        slot = std::make_unique<Table>(buildTable(cp));
    return *slot;
}

} // namespace

int ofCharset(std::uint8_t charset) {
    switch (charset) {
    case 0:
        return 1252;
    case 204:
        return 1251;
    case 177:
        return 1255;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 186:
        return 1257;
    case 238:
        return 1250;
    case 178:
        return 1256;
    case 163:
        return 1258;
    case 222:
        return 874;
    default:
        return 1252;
    }
}

bool isKnown(int cp) {
    return (cp >= 1250 && cp <= 1258) || cp == 866 || cp == 874 || cp == 20866;
}

QString toUnicode(std::string_view bytes, int cp) {
    const Table& t = tableOf(cp);
    QString out;
    out.resize(static_cast<qsizetype>(bytes.size()));
    QChar* d = out.data();
    for (unsigned char c : bytes)
        *d++ = QChar(t.toUni[c]);
    return out;
}

std::string fromUnicode(const QString& text, int cp, char replacement) {
    const Table& t = tableOf(cp);
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 128) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i; // one character outside the BMP: one replacement
            out.push_back(replacement);
            continue;
        }
        auto it = t.fromUni.find(u);
        out.push_back(it == t.fromUni.end() ? replacement : static_cast<char>(it->second));
    }
    return out;
}

std::string fromUtf8(std::string_view utf8, int cp, char replacement) {
    return fromUnicode(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), cp,
                       replacement);
}

std::string toUtf8(std::string_view bytes, int cp) {
    return toUnicode(bytes, cp).toStdString();
}

std::string recode(std::string_view bytes, int from, int to, char replacement) {
    const Table& src = tableOf(from);
    const Table& dst = tableOf(to);
    std::string out(bytes);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 128)
            continue;
        auto it = dst.fromUni.find(src.toUni[b]);
        c = it == dst.fromUni.end() ? replacement : static_cast<char>(it->second);
    }
    return out;
}

} // namespace tvx::codepage
