#include "text/charset_marker.h"

#include <algorithm>
#include <string_view>

namespace tvx {

// Module-level state: one for the life of the program.
std::uint8_t DefaultCharset = 0;

namespace {

constexpr std::string_view MarkerLead = "#&";
constexpr std::size_t MarkerLength = 5;

bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// Deletes the five characters that begin at the first "#&" (fewer at the
// end of the text); false when the text holds no "#&".
bool deleteFirstMarker(std::string& text) {
    const std::size_t at = text.find(MarkerLead);
    if (at == std::string::npos)
        return false;
    text.erase(at, MarkerLength);
    return true;
}

} // namespace

std::uint8_t TakeCharset(std::string& word, std::uint8_t defaultCharset) {
    if (word.compare(0, MarkerLead.size(), MarkerLead) != 0)
        return defaultCharset;
    std::uint8_t result = defaultCharset;
    while (word.find(MarkerLead) != std::string::npos) {
        // The word's first five characters decide, wherever the "#&" that is
        // deleted stands: only a run of markers at the start has an effect.
        const std::string_view head = std::string_view(word).substr(0, MarkerLength);
        if (head == "#&001")
            result = 0;
        else if (head == "#&002")
            result = 204;
        else if (head == "#&003")
            result = 177;
        deleteFirstMarker(word);
    }
    return result;
}

int charsetOfMarker(std::string_view marker) {
    if (marker == "#&001")
        return 0;
    if (marker == "#&002")
        return 204;
    if (marker == "#&003")
        return 177;
    return -1;
}

std::string StripMarkers(std::string text) {
    while (deleteFirstMarker(text)) {
    }
    return text;
}

void MarkerOfCharset(std::uint8_t charset, std::string& marker) {
    switch (charset) {
    case 0:
        marker = "#&001";
        break;
    case 204:
        marker = "#&002";
        break;
    case 177:
        marker = "#&003";
        break;
    default:
        break;
    }
}

void SetDefaultCharset(std::uint8_t charset) {
    DefaultCharset = charset;
}

std::uint8_t GetDefaultCharset() {
    return DefaultCharset;
}

void TrimLeadingBlanks(const std::string& s, std::string& r) {
    const auto it = std::find_if_not(s.begin(), s.end(), isBlank);
    r.assign(it, s.end());
}

void TrimTrailingBlanks(const std::string& s, std::string& r) {
    const auto it = std::find_if_not(s.rbegin(), s.rend(), isBlank);
    r.assign(s.begin(), it.base());
}

void TrimBlanks(const std::string& s, std::string& r) {
    std::string leading;
    TrimLeadingBlanks(s, leading);
    TrimTrailingBlanks(leading, r);
}

} // namespace tvx
