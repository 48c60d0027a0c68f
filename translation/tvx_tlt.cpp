// TvxTLT: the translation library the programs load at run time.
//
// It holds an English and a Ukrainian catalog and translates the programs'
// Russian texts into the user's language (common/user_language.h: LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG, the first that is set) when it is English or
// Ukrainian; for any other language it finds nothing and the Russian texts
// stay. Texts cross zero-terminated in code page 1251.
//
// Besides the catalog's own texts it finds two kinds of text whole:
// - a list, as the translation layer sends one (every line ended by the
//   bytes 4 and 1, its hidden CR LF), when it finds every line;
// - a text without Russian or Ukrainian letters (numbers, "OK", ">>"),
//   which is its own translation.

#include "common/user_language.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#define TVXTLT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Entry {
    const char* russian;
    const char* translated;
};

constexpr Entry English[] = {
#define X(russian, english) {russian, english},
#include "translation/catalog_en.inc"
#undef X
};

constexpr Entry Ukrainian[] = {
#define X(russian, ukrainian) {russian, ukrainian},
#include "translation/catalog_uk.inc"
#undef X
};

// The line end of a list as the translation layer hides it (CR LF, each
// byte lowered by 9).
constexpr std::string_view HiddenLineEnd = "\x04\x01";

// The code page 1251 byte of a character beyond ASCII that the catalogs use.
std::optional<char> byte1251(unsigned code) {
    if (code >= 0x410 && code <= 0x44F)
        return static_cast<char>(0xC0 + (code - 0x410));
    switch (code) {
    case 0x401:
        return '\xA8'; // Ё
    case 0x451:
        return '\xB8'; // ё
    case 0x404:
        return '\xAA'; // Є
    case 0x454:
        return '\xBA'; // є
    case 0x406:
        return '\xB2'; // І
    case 0x456:
        return '\xB3'; // і
    case 0x407:
        return '\xAF'; // Ї
    case 0x457:
        return '\xBF'; // ї
    case 0x490:
        return '\xA5'; // Ґ
    case 0x491:
        return '\xB4'; // ґ
    case 0x2019:
        return '\x92'; // ’
    case 0x2013:
        return '\x96'; // –
    case 0x2014:
        return '\x97'; // —
    case 0x2026:
        return '\x85'; // …
    case 0xAB:
        return '\xAB'; // «
    case 0xBB:
        return '\xBB'; // »
    case 0x2116:
        return '\xB9'; // №
    default:
        return std::nullopt;
    }
}

// UTF-8 to code page 1251; nothing for a character the page lacks or a
// broken sequence.
std::optional<std::string> to1251(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
        if (length == 0 || i + length > utf8.size())
            return std::nullopt;
        unsigned code = c & (length == 2 ? 0x1Fu : 0x0Fu);
        for (int k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        const std::optional<char> b = byte1251(code);
        if (!b)
            return std::nullopt;
        out += *b;
        i += length;
    }
    return out;
}

struct Table {
    std::vector<std::string> sources;
    std::unordered_map<std::string, std::string> translations;
};

template <std::size_t N> Table build(const Entry (&catalog)[N]) {
    Table built;
    for (const Entry& e : catalog) {
        auto source = to1251(e.russian);
        auto translation = to1251(e.translated);
        if (source && translation && built.translations.emplace(*source, *translation).second)
            built.sources.push_back(*source);
    }
    return built;
}

// Module-level: the catalogs in code page 1251, built at first use; the
// translations handed out point into them, or into `answer`, until the
// next lookup.
const Table& englishTable() {
    static const Table t = build(English);
    return t;
}
const Table& ukrainianTable() {
    static const Table t = build(Ukrainian);
    return t;
}
std::string answer;

// The catalog of the user's language, or none.
const Table* userTable() {
    const std::string language = tvx::userLanguage();
    if (language == "en")
        return &englishTable();
    if (language == "uk")
        return &ukrainianTable();
    return nullptr;
}

bool hasLetters(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0xC0 || c == 0xA8 || c == 0xB8 || c == 0xAA || c == 0xBA || c == 0xAF ||
            c == 0xBF || c == 0xB2 || c == 0xB3 || c == 0xA5 || c == 0xB4)
            return true;
    }
    return false;
}

std::optional<std::string> translateOne(const Table& table, std::string_view text) {
    if (!hasLetters(text))
        return std::string(text);
    const auto found = table.translations.find(std::string(text));
    if (found == table.translations.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> translate(const Table& table, std::string_view text) {
    if (text.find(HiddenLineEnd) == std::string_view::npos)
        return translateOne(table, text);
    std::string out;
    while (!text.empty()) {
        const std::size_t end = text.find(HiddenLineEnd);
        const std::optional<std::string> line = translateOne(table, text.substr(0, end));
        if (!line)
            return std::nullopt;
        out += *line;
        if (end == std::string_view::npos)
            break;
        out += HiddenLineEnd;
        text.remove_prefix(end + HiddenLineEnd.size());
    }
    return out;
}

} // namespace

TVXTLT_EXPORT bool GetPerevod(std::uint16_t /*kind*/, const char** text, std::uint16_t* word) {
    if (word)
        *word = 0;
    if (!text || !*text)
        return false;
    const Table* table = userTable();
    if (!table)
        return false;
    std::optional<std::string> found = translate(*table, *text);
    if (!found)
        return false;
    answer = std::move(*found);
    *text = answer.c_str();
    return true;
}

TVXTLT_EXPORT void SetRusToTextFile(const char* fileName) {
    if (!fileName)
        return;
    try {
        const Table* table = userTable();
        std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
        for (const std::string& s : (table ? *table : englishTable()).sources)
            out << s << "\r\n";
    } catch (...) {
        // Quiet, like every failure of test mode.
    }
}

TVXTLT_EXPORT const char* HomeTvxnew() {
    return TVXTLT_HOME_PAGE;
}
