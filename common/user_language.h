#pragma once
// The user's language as the programs and their translation library read it:
// the first of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG that
// is set, as its lower-case language code ("en" of "en_GB.UTF-8"); empty for
// the "C" and "POSIX" locales and when none is set. Header-only and free of
// Qt, so the translation library uses the same rule.

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tvx {

inline std::string userLanguage() {
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string_view v(value);
        v = v.substr(0, v.find(':'));
        if (v.empty())
            continue;
        if (v == "C" || v.starts_with("C.") || v == "POSIX")
            return {};
        std::string code;
        for (const char c : v) {
            if (!std::isalpha(static_cast<unsigned char>(c)))
                break;
            code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return code;
    }
    return {};
}

} // namespace tvx
