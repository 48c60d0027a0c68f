#pragma once
// The text layout and drawing engine: plain routines over module-level tables
// (the line table, the ring of recent words, the line being built, the work
// font, the drawing origin; the default charset is text/charset_marker.h's).
// All text is 8-bit (code page 1251 for Russian); a blank is any byte 0..32.
// Strings may hold charset markers "#&001" (charset 0), "#&002" (204) and
// "#&003" (177), which are never drawn. Sizes are pixels of the surface.
// Positions in strings are 1-based where a routine takes one.
// User-interface thread only.

#include "platform/font_block.h"
#include "platform/surface.h"
#include "settings/display_settings.h"
#include "text/charset_marker.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace tvx::engine {

struct TStroka {
    std::int32_t Height = 0;
    std::int32_t Width = 0;
    std::string Text;
};

struct Tstroki {
    static constexpr int Capacity = 500;
    std::int32_t Count = 0;
    std::int32_t Current = 0; // 1-based line being filled in page mode; 0 counts as 1
    std::array<TStroka, Capacity + 1> Items; // Items[1..500]; Items[0] unused
};

// The ring of recent words. Words are written only through PushRecentWord,
// which keeps Counts and Filled in step with the slots; a ring is emptied by
// assigning Tstek_slov{}.
struct Tstek_slov {
    static constexpr int Capacity = 1000;
    std::array<std::string, Capacity + 1> Words; // Words[1..1000]; Words[0] unused
    std::int32_t Top = 0;                        // slot the next word goes into; 0: never used
    // How many slots hold each non-empty word (words held by no slot are
    // absent), and how many slots hold a non-empty word: the ring is asked
    // for a word in constant time.
    std::unordered_map<std::string, std::int32_t> Counts;
    std::int32_t Filled = 0;
};

// Module-level state of the engine, living as long as the program.
extern Tstroki Lines;
extern Tstek_slov RecentWords;
extern TStroka CurrentLine;
extern TFontBlock WorkFont;
extern std::int32_t DrawX;
extern std::int32_t DrawY;

inline constexpr int PortionCapacity = 10005; // characters of a portion buffer

// Markers and strings (the marker and blank routines and the default charset
// are text/charset_marker.h's).
using tvx::DefaultCharset;
using tvx::GetDefaultCharset;
using tvx::MarkerOfCharset;
using tvx::SetDefaultCharset;
using tvx::StripMarkers;
using tvx::TakeCharset;
using tvx::TrimBlanks;
using tvx::TrimLeadingBlanks;
using tvx::TrimTrailingBlanks;
bool ScanWord(const std::string& text, std::string& word, int& pos);
void TakeFirstWord(std::string& text, std::string& word);
void RemoveBlanks(std::string& s);
void RemoveControlChars(std::string& s);

// Measuring and tables.
int LayoutWords(const std::string& text, Surface& surface, int width,
                const TDisplaySettings& settings);
int MeasureLine(Surface& surface, int wordGap, const std::string& text,
                const TDisplaySettings& settings, TextSize& size);
// Widths of running-line units (marker and character) measured before. Valid
// only while the settings, the default charset and the surface stay as they
// were: for measuring a growing line many times within one step.
using TickerWidthMemo = std::unordered_map<std::string, int>;
int MeasureTicker(Surface& surface, int wordGap, const std::string& text,
                  const TDisplaySettings& settings, TextSize& size,
                  TickerWidthMemo* memo = nullptr);
int SampleHeight(Surface& surface, const std::string& sample, const TDisplaySettings& settings);
void ClearLines();
void PushLine(const TStroka& line);
void AppendToCurrentLine(const std::string& word, const TStroka& line);
bool AppendToPage(const std::string& word, const TStroka& line, int maxLines);
void AppendRowWord(const std::string& word, int width, int height);
void DropFirstRowWord();
int RowWidth(int wordGap);
// `buffer` holds maxLen + 1 bytes.
void AppendTicker(const char* buffer, int maxLen, std::string& ticker, bool full);

// Drawing; the surface is already filled with the background. `w` and `h`
// are the panel's size; `frame` is the width of the frame inside it, so the
// drawing area is w - 2 * frame wide from x 0. Left- and right-aligned text
// keeps at least `frame` pixels from the frame on either side: a line
// placed nearer moves in, and a line too wide for the room between the two
// margins begins where a left-aligned one begins. Centred text is placed on
// `w` alone.
void DrawPage(Surface& s, int w, int h, int vhag, int hhag, const TDisplaySettings& settings,
              int frame);
void DrawBlank(Surface& s, int w, int h, int vhag, int hhag, const TDisplaySettings& settings);
void DrawRisingLines(Surface& s, int w, int h, int vhag, int hhag, const TDisplaySettings& settings,
                     int frame);
void DrawFallingLines(Surface& s, int w, int h, int vhag, int hhag,
                      const TDisplaySettings& settings, int frame);
void DrawPageLines(Surface& s, int w, int h, int vhag, int hhag, const TDisplaySettings& settings,
                   int frame);
void DrawWordRow(Surface& s, int w, int h, int vhag, int hhag, const TDisplaySettings& settings);
void DrawTicker(Surface& s, int w, int h, int hhag, const TDisplaySettings& settings);
void DrawWord(Surface& s, const std::string& word, int x, int y, const TDisplaySettings& settings);
int AlignOffset(int total, int used, int gap, int mode);
int PageHeight(int w, int wordGap, int lineGap);

// Pacing measures.
void PushRecentWord(const std::string& word);
bool IsRecentWord(const std::string& word, int depth);
int RepetitionCredit(std::string text, int depth, int base);
// What the coming calls RepetitionCredit(text, Tstek_slov::Capacity, base)
// give while the ring changes through them alone, as far as the ring shows
// it now: the first `calls` of them (none when it cannot be told, at most
// `most`) each give `credit`. Told when the text holds no word to record or
// the ring's newest words are the text's own, in order (a call for the text
// has just recorded them).
struct CreditForecast {
    std::int64_t calls = 0;
    int credit = 0;
};
CreditForecast forecastRepetitionCredit(const std::string& text, int base, std::int64_t most);
int CapitalPosition(const std::string& text);
// `buffer` holds maxLen + 1 bytes.
int BufferLength(const char* buffer, int maxLen);
void CopyToBuffer(const std::string& text, char* buffer, int maxLen);

} // namespace tvx::engine
