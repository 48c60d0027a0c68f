// TvxTLT: the translation library the programs load at run time.
//
// It translates the programs' Russian texts into English when the user's
// language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, the first that is set) is
// neither Russian nor the "C"/"POSIX" default; otherwise it finds nothing and
// the Russian texts stay. Texts cross zero-terminated in code page 1251.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#define TVXTLT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Entry {
    const char* russian;
    const char* english;
};

constexpr Entry Catalog[] = {
#define X(russian, english) {russian, english},
#include "translation/catalog_en.inc"
#undef X
};

// UTF-8 to code page 1251 for ASCII and the Russian alphabet; nothing for
// any other character.
std::optional<std::string> to1251(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if ((c & 0xE0) != 0xC0 || i + 1 >= utf8.size())
            return std::nullopt;
        const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
        if (code >= 0x410 && code <= 0x44F)
            out += static_cast<char>(0xC0 + (code - 0x410));
        else if (code == 0x401)
            out += '\xA8';
        else if (code == 0x451)
            out += '\xB8';
        else
            return std::nullopt;
    }
    return out;
}

struct Table {
    std::vector<std::string> sources;
    std::vector<std::string> translations;
};

// Module-level: the catalog in code page 1251, built at first use; the
// translations handed out point into it for the life of the library.
const Table& table() {
    static const Table t = [] {
        Table built;
        for (const Entry& e : Catalog) {
            auto source = to1251(e.russian);
            auto translation = to1251(e.english);
            if (source && translation) {
                built.sources.push_back(*source);
                built.translations.push_back(*translation);
            }
        }
        return built;
    }();
    return t;
}

bool wantsEnglish() {
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        const std::string_view v(value);
        return !(v.starts_with("ru") || v == "C" || v.starts_with("C.") || v == "POSIX");
    }
    return false;
}

} // namespace

TVXTLT_EXPORT bool GetPerevod(std::uint16_t /*kind*/, const char** text, std::uint16_t* word) {
    if (word)
        *word = 0;
    if (!text || !*text || !wantsEnglish())
        return false;
    const Table& t = table();
    for (std::size_t i = 0; i < t.sources.size(); ++i) {
        if (t.sources[i] == *text) {
            *text = t.translations[i].c_str();
            if (word)
                *word = static_cast<std::uint16_t>(i + 1);
            return true;
        }
    }
    return false;
}

TVXTLT_EXPORT void SetRusToTextFile(const char* fileName) {
    if (!fileName)
        return;
    try {
        std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
        for (const std::string& s : table().sources)
            out << s << "\r\n";
    } catch (...) {
        // Quiet, like every failure of test mode.
    }
}

TVXTLT_EXPORT const char* HomeTvxnew() {
    return TVXTLT_HOME_PAGE;
}
