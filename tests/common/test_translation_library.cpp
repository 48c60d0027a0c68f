// A translation library for the tests: the three entries over a small table,
// and a record of every call, so that tests see what crossed the boundary.
// Texts are code page 1251. Built twice: "full", and "bare" (TVXTEST_BARE)
// with HomeTvxnew alone, which gives an empty address.

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#define TVXTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Module-level: the table and the record live as long as the library.
std::vector<std::pair<std::string, std::string>>& table() {
    static std::vector<std::pair<std::string, std::string>> t = {
        {"\xD4\xE0\xE9\xEB", "File"},             // Файл
        {"\xCE\xF2\xEA\xF0\xFB\xF2\xFC", "Open"}, // Открыть
        {"-", "Dash"},
        {"\xC4\xE0\x04\x01\xCD\xE5\xF2\x04\x01", "Yes\x04\x01No\x04\x01"}, // Да, Нет as lines
    };
    return t;
}

constexpr std::size_t BuiltIn = 4;

std::string& record() {
    static std::string r;
    return r;
}

} // namespace

#ifndef TVXTEST_BARE

TVXTEST_EXPORT bool GetPerevod(std::uint16_t kind, const char** text, std::uint16_t* word) {
    record() += "GetPerevod " + std::to_string(kind) + " " + std::string(*text) + "\n";
    const std::string source = *text;
    if (source == "throw")
        throw std::runtime_error("lookup failed");
    const auto& t = table();
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].first == source) {
            *text = t[i].second.c_str();
            *word = static_cast<std::uint16_t>(i + 1);
            return true;
        }
    }
    *word = 0;
    return false;
}

TVXTEST_EXPORT void SetRusToTextFile(const char* fileName) {
    record() += "SetRusToTextFile " + std::string(fileName) + "\n";
    std::ofstream out(fileName, std::ios::binary);
    for (const auto& entry : table())
        out << entry.first << "\r\n";
}

TVXTEST_EXPORT const char* HomeTvxnew() {
    record() += "HomeTvxnew\n";
    return "https://tavrinex.example/home";
}

#else

TVXTEST_EXPORT const char* HomeTvxnew() {
    record() += "HomeTvxnew\n";
    return "";
}

#endif

// For the tests only: the record so far (one call per line), cleared by the
// reset, which also drops added entries; and a way to add a table entry.
TVXTEST_EXPORT const char* TvxTest_Record() {
    return record().c_str();
}

TVXTEST_EXPORT void TvxTest_Reset() {
    record().clear();
    table().resize(BuiltIn);
}

TVXTEST_EXPORT void TvxTest_Add(const char* source, const char* translation) {
    table().emplace_back(source, translation);
}
