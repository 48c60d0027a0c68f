// The engine's module state, the string routines and the pacing measures
// (the charset markers: text/charset_marker.cpp). Layout and the line table: engine_layout.cpp;
// drawing: engine_draw.cpp.

#include "presentation/engine.h"

#include <algorithm>
#include <cstring>
#include <vector>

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
    std::string& slot = RecentWords.Words[static_cast<std::size_t>(RecentWords.Top)];
    if (slot != word) {
        if (!slot.empty()) {
            const auto old = RecentWords.Counts.find(slot);
            if (old != RecentWords.Counts.end() && --old->second == 0)
                RecentWords.Counts.erase(old);
            --RecentWords.Filled;
        }
        if (!word.empty()) {
            ++RecentWords.Counts[word];
            ++RecentWords.Filled;
        }
        slot = word;
    }
    RecentWords.Top = RecentWords.Top >= Tstek_slov::Capacity ? 1 : RecentWords.Top + 1;
}

bool IsRecentWord(const std::string& word, int depth) {
    depth = std::min(depth, Tstek_slov::Capacity);
    if (depth <= 0)
        return false;
    // Slots never filled hold the empty word.
    std::int32_t held = Tstek_slov::Capacity - RecentWords.Filled;
    if (!word.empty()) {
        const auto it = RecentWords.Counts.find(word);
        held = it == RecentWords.Counts.end() ? 0 : it->second;
    }
    if (held == 0 || depth == Tstek_slov::Capacity)
        return held > 0;
    // A shallower look goes back slot by slot from the newest word. A ring
    // never used (Top 0) is examined as if it started at slot 1.
    const int top = std::clamp(RecentWords.Top, 1, Tstek_slov::Capacity);
    for (int j = 1; j <= depth; ++j) {
        const int slot = j < top ? top - j : Tstek_slov::Capacity - j + top;
        if (RecentWords.Words[static_cast<std::size_t>(slot)] == word)
            return true;
    }
    return false;
}

namespace {

// The words the repetition credit looks at, in order, the empty ones among
// them (a trailing blank gives one).
template <class Visit> void forEachCreditWord(std::string text, Visit visit) {
    std::string word;
    do {
        TakeFirstWord(text, word);
        visit(word);
    } while (word != text);
}

} // namespace

int RepetitionCredit(std::string text, int depth, int base) {
    if (text.empty())
        return 0;
    if (RecentWords.Top == 0)
        RecentWords.Top = 1;
    long long c = 0;
    long long d = 0;
    forEachCreditWord(std::move(text), [&](const std::string& word) {
        if (IsRecentWord(word, depth))
            ++c;
        ++d;
        if (!word.empty())
            PushRecentWord(word);
    });
    return static_cast<int>(c * base / (d + 1));
}

CreditForecast forecastRepetitionCredit(const std::string& text, int base, std::int64_t most) {
    if (text.empty())
        return {most, 0};
    std::vector<std::string> words; // the non-empty ones, which each call records
    long long d = 0;
    forEachCreditWord(text, [&](const std::string& word) {
        ++d;
        if (!word.empty())
            words.push_back(word);
    });
    const auto n = static_cast<long long>(words.size());
    constexpr long long capacity = Tstek_slov::Capacity;
    if (n > capacity)
        return {}; // the text's own words push each other out
    if (n > 0) {
        const long long top = RecentWords.Top;
        if (top < 1 || top > capacity)
            return {};
        for (long long i = 0; i < n; ++i) {
            long long slot = top - 1 - i; // the (i + 1)-th newest
            if (slot < 1)
                slot += capacity;
            if (RecentWords.Words[static_cast<std::size_t>(slot)] != words[n - 1 - i])
                return {};
        }
    }
    // Each word is then found at its turn in every call: its copy from the
    // call before is among the last n recorded. An empty word is recent
    // while a slot was never filled; each call fills at most n of them.
    const long long empties = d - n;
    long long calls = most;
    long long c = n;
    if (empties > 0 && RecentWords.Filled < capacity) {
        c += empties;
        if (n > 0)
            calls = std::min(calls, (capacity - 1 - RecentWords.Filled) / n);
    }
    return {std::max(0LL, calls), static_cast<int>(c * base / (d + 1))};
}

int CapitalPosition(const std::string& text) {
    // The first place of the capital that comes last in the order Cyrillic
    // capitals of code page 1251 (192..223; 168, Ё, is not among them), then
    // A..Z; 0 when the text holds none. One pass over the text.
    int bestRank = -1;
    int result = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        int rank = -1;
        if (c >= 192 && c <= 223)
            rank = c - 192;
        else if (c >= 'A' && c <= 'Z')
            rank = 32 + (c - 'A');
        if (rank > bestRank) {
            bestRank = rank;
            result = static_cast<int>(i) + 1;
        }
    }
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
