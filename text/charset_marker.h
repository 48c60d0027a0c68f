#pragma once
// Charset markers and blanks, shared by the text file reader and the drawing
// engine. Text is 8-bit; a blank is any byte 0..32. A string may hold the
// charset markers "#&001" (charset 0), "#&002" (204) and "#&003" (177): five
// bytes saying in which charset the bytes after them are drawn, never drawn
// themselves. The default charset applies where no marker stands.
// User-interface thread only.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvx {

// Module-level state: the default charset, for the life of the program.
extern std::uint8_t DefaultCharset;

// A word that begins with "#&" loses every "#&" and the three bytes after
// it, and the result is the charset of the last marker known in the run at
// its start (`defaultCharset` when none is known); any other word is left as
// it is and gives `defaultCharset`.
std::uint8_t TakeCharset(std::string& word, std::uint8_t defaultCharset);
// The text without its markers (every "#&" and the three bytes after it).
std::string StripMarkers(std::string text);
// The charset that the five bytes of a marker choose: 0, 204 or 177, or -1
// when they are no known marker.
int charsetOfMarker(std::string_view marker);

// Calls run(charset, bytes) for each run of `text` that is drawn in one
// charset, left to right, markers removed: the bytes before the first "#&"
// in `current`, those after a marker in its charset (an unknown marker keeps
// the charset before it). Empty runs are not passed. Afterwards `current` is
// the charset of the last marker, the one in which the next word begins.
template <typename Run>
void forEachCharsetRun(std::string_view text, std::uint8_t& current, Run&& run) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find("#&", start);
        if (at != start) {
            const std::string_view bytes = text.substr(start, at - start);
            if (!bytes.empty())
                run(current, bytes);
        }
        if (at == std::string_view::npos)
            return;
        if (const int charset = charsetOfMarker(text.substr(at, 5)); charset >= 0)
            current = static_cast<std::uint8_t>(charset);
        start = std::min(text.size(), at + 5);
    }
}

// marker := the marker of charset 0, 204 or 177; left as it was for any other.
void MarkerOfCharset(std::uint8_t charset, std::string& marker);
void SetDefaultCharset(std::uint8_t charset);
std::uint8_t GetDefaultCharset();

// r := s without the blanks at its start, at its end, or both.
void TrimLeadingBlanks(const std::string& s, std::string& r);
void TrimTrailingBlanks(const std::string& s, std::string& r);
void TrimBlanks(const std::string& s, std::string& r);

} // namespace tvx
