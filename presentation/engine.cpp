// The engine's module state, the string routines and the pacing measures
// (the charset markers: text/charset_marker.cpp). Layout and the line table: engine_layout.cpp;
// drawing: engine_draw.cpp.

#include "presentation/engine.h"

#include <algorithm>
#include <cstring>

namespace tvx::engine {

// Module-level state: one instance each for the life of the program (the
// engine is a set of plain routines over these tables; one reading panel).
Tstroki Lines;
Tstek_slov RecentWords;
TStroka CurrentLine;
TFontBlock WorkFont;
std::int32_t DrawX = 0;
std::int32_t DrawY = 0;

namespace {

bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}
bool isControl(char c) {
    return static_cast<unsigned char>(c) < 32;
}

} // namespace

bool ScanWord(const std::string& text, std::string& word, int& pos) {
    if (pos < 1)
        pos = 1; // positions are 1-based; nothing lies before the first
    if (text.empty() || static_cast<int>(text.size()) < pos)
        return false;
    word.clear();
    std::size_t i = static_cast<std::size_t>(pos) - 1;
    do {
        if (!isBlank(text[i]))
            word += text[i];
        ++i;
    } while (i < text.size() && !isBlank(text[i]));
    pos = static_cast<int>(i) + 1;
    return true;
}

void TakeFirstWord(std::string& text, std::string& word) {
    word.clear();
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(0, first);
    const std::size_t space = text.find(' ');
    if (space == std::string::npos) {
        word = text;
        return;
    }
    word = text.substr(0, space);
    text.erase(0, space);
}

void RemoveBlanks(std::string& s) {
    std::erase_if(s, isBlank);
}

void RemoveControlChars(std::string& s) {
    std::erase_if(s, isControl);
}

void PushRecentWord(const std::string& word) {
    if (RecentWords.Top < 1 || RecentWords.Top > Tstek_slov::Capacity)
        RecentWords.Top = 1; // a ring never used starts at its first slot
    RecentWords.Words[static_cast<std::size_t>(RecentWords.Top)] = word;
    RecentWords.Top = RecentWords.Top >= Tstek_slov::Capacity ? 1 : RecentWords.Top + 1;
}

bool IsRecentWord(const std::string& word, int depth) {
    // A ring never used (Top 0) is examined as if it started at slot 1; a
    // depth beyond the ring examines every slot once.
    const int top = std::clamp(RecentWords.Top, 1, Tstek_slov::Capacity);
    depth = std::min(depth, Tstek_slov::Capacity);
    for (int j = 1; j <= depth; ++j) {
        const int slot = j < top ? top - j : Tstek_slov::Capacity - j + top;
        if (RecentWords.Words[static_cast<std::size_t>(slot)] == word)
            return true;
    }
    return false;
}

int RepetitionCredit(std::string text, int depth, int base) {
    if (text.empty())
        return 0;
    if (RecentWords.Top == 0)
        RecentWords.Top = 1;
    long long c = 0;
    long long d = 0;
    std::string word;
    do {
        TakeFirstWord(text, word);
        if (IsRecentWord(word, depth))
            ++c;
        ++d;
        if (!word.empty())
            PushRecentWord(word);
    } while (word != text);
    return static_cast<int>(c * base / (d + 1));
}

int CapitalPosition(const std::string& text) {
    int result = 0;
    const auto consider = [&](int code) {
        const std::size_t at = text.find(static_cast<char>(code));
        if (at != std::string::npos)
            result = static_cast<int>(at) + 1;
    };
    // Cyrillic capitals of code page 1251 (168, Ё, is not among them), then A..Z.
    for (int code = 192; code <= 223; ++code)
        consider(code);
    for (int code = 65; code <= 90; ++code)
        consider(code);
    return result;
}

int BufferLength(const char* buffer, int maxLen) {
    if (maxLen < 0)
        return 0;
    const void* zero = std::memchr(buffer, 0, static_cast<std::size_t>(maxLen) + 1);
    return zero ? static_cast<int>(static_cast<const char*>(zero) - buffer) : maxLen;
}

void CopyToBuffer(const std::string& text, char* buffer, int maxLen) {
    if (maxLen < 0)
        return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(maxLen));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace tvx::engine
