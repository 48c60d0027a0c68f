// Font preparation, measuring, and the operations on the line table.

#include "presentation/engine.h"
#include "presentation/engine_detail.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace tvx::engine {

namespace detail {

void prepareFont(const TDisplaySettings& settings) {
    WorkFont.Height = 100;
    WorkFont.Width = 0;
    WorkFont.Escapement = 0;
    WorkFont.Orientation = 0;
    WorkFont.Weight = 0;
    WorkFont.Italic = 0;
    WorkFont.Underline = 0;
    WorkFont.setFaceName("System");
    WorkFont.OutPrecision = 1;
    // Strike-out, charset, clip precision, quality and pitch-and-family keep
    // their values; they matter only for a reading font without a face name.
    if (settings.data()[TDisplaySettings::FontOffset + 28] != 0)
        WorkFont = settings.Font();
}

WordFont::WordFont(Surface& surface, std::uint8_t charset, std::uint32_t color)
    : m_surface(surface) {
    WorkFont.CharSet = charset;
    m_surface.selectFont(WorkFont);
    m_surface.setTransparentBackground();
    m_surface.setTextColor(color);
}

WordFont::~WordFont() {
    m_surface.releaseFont();
}

TextSize measureRuns(Surface& surface, std::string_view word, std::uint8_t& current,
                     const TDisplaySettings& settings) {
    TextSize size{0, 0};
    bool any = false;
    forEachCharsetRun(word, current, [&](std::uint8_t charset, std::string_view bytes) {
        const WordFont font(surface, charset, settings.TextColor());
        const TextSize run = surface.measureText(bytes);
        size.cx = any ? saturate(static_cast<long long>(size.cx) + run.cx) : run.cx;
        size.cy = any ? std::max(size.cy, run.cy) : run.cy;
        any = true;
    });
    if (!any) {
        const WordFont font(surface, current, settings.TextColor());
        size = surface.measureText({});
    }
    return size;
}

int alignMode(std::uint8_t value) {
    return value <= 2 ? value : 0;
}

int saturate(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

} // namespace detail

namespace {

constexpr int LineCapacity = Tstroki::Capacity;

// The used entries of the table that really exist (Count may exceed the
// capacity after a portion of too many words; such a table is not drawn).
int usedEntries() {
    return std::clamp(Lines.Count, 0, LineCapacity);
}

// The width and height of `text` measured in `charset`.
TextSize measureIn(Surface& surface, std::uint8_t charset, std::string_view text,
                   const TDisplaySettings& settings) {
    detail::WordFont font(surface, charset, settings.TextColor());
    return surface.measureText(text);
}

// The charset a marker chooses, else the reading font's.
std::uint8_t charsetOf(std::string word, const TDisplaySettings& settings) {
    return TakeCharset(word, detail::fontCharset(settings));
}

} // namespace

int LayoutWords(const std::string& text, Surface& surface, int /*width*/,
                const TDisplaySettings& settings) {
    detail::prepareFont(settings);
    if (text.empty()) {
        Lines.Count = 0;
        return 0;
    }
    int i = 1;
    int pos = 1;
    int lastHeight = 0;
    // Each word begins in the charset the word before it ended in, as the
    // page draws them (DrawPage).
    std::uint8_t current = detail::fontCharset(settings);
    std::string word;
    while (ScanWord(text, word, pos)) {
        if (word.empty())
            continue;
        // Words past the table's end are counted but not kept: a Count above
        // the capacity makes the page draw nothing.
        if (i <= LineCapacity) {
            const TextSize size = detail::measureRuns(surface, word, current, settings);
            TStroka& item = Lines.Items[static_cast<std::size_t>(i)];
            item.Height = size.cy;
            item.Width = size.cx;
            item.Text = word;
            lastHeight = size.cy;
        }
        ++i;
    }
    // The closing entry: only its height is set; it ends the last row.
    if (i <= LineCapacity)
        Lines.Items[static_cast<std::size_t>(i)].Height = lastHeight;
    Lines.Count = i;
    return i;
}

int MeasureLine(Surface& surface, int wordGap, const std::string& text,
                const TDisplaySettings& settings, TextSize& size) {
    detail::prepareFont(settings);
    long long sum = 0;
    // From the line's start each word begins in the charset the word before
    // it ended in, as the line is drawn (drawLines).
    std::uint8_t current = detail::fontCharset(settings);
    const auto addWord = [&](std::string word, bool withGap) {
        RemoveControlChars(word);
        sum += detail::measureRuns(surface, word, current, settings).cx;
        if (withGap)
            sum += wordGap;
    };
    std::size_t start = 0;
    for (std::size_t space; (space = text.find(' ', start)) != std::string::npos; start = space + 1)
        addWord(text.substr(start, space - start), true);
    addWord(text.substr(start), false);
    size.cx = detail::saturate(sum);
    size.cy = SampleHeight(surface, "\xE0\xE1\xE2", settings); // "абв"
    return size.cx;
}

namespace detail {

bool nextTickerUnit(std::string_view& text, std::string& marker, std::string& character) {
    const std::size_t at = text.find("#&");
    if (at == std::string_view::npos)
        return false;
    marker = std::string(text.substr(at, 5));
    character = text.size() > 5 ? std::string(1, text[5]) : std::string();
    text = text.size() > 6 ? text.substr(6) : std::string_view();
    return true;
}

} // namespace detail

int MeasureTicker(Surface& surface, int wordGap, const std::string& text,
                  const TDisplaySettings& settings, TextSize& size, TickerWidthMemo* memo) {
    detail::prepareFont(settings);
    long long sum = 0;
    int last = 0;
    std::string_view rest = text;
    std::string marker;
    std::string character;
    while (detail::nextTickerUnit(rest, marker, character)) {
        if (memo) {
            // The marker's length first: "#&0" + "0" is not "#&00" + "".
            std::string key(1, static_cast<char>(marker.size()));
            key += marker;
            key += character;
            const auto [at, added] = memo->try_emplace(std::move(key), 0);
            if (added)
                at->second =
                    measureIn(surface, charsetOf(marker, settings), character, settings).cx;
            last = at->second;
        } else {
            last = measureIn(surface, charsetOf(marker, settings), character, settings).cx;
        }
        sum += last;
        if (character == " ")
            sum += wordGap;
    }
    size.cx = last;
    size.cy = SampleHeight(surface, "\xE0\xE1\xE2", settings); // "абв"
    return detail::saturate(sum);
}

int SampleHeight(Surface& surface, const std::string& sample, const TDisplaySettings& settings) {
    detail::prepareFont(settings);
    return measureIn(surface, detail::fontCharset(settings), sample, settings).cy;
}

void ClearLines() {
    Lines.Count = 0;
    Lines.Current = 0;
    for (TStroka& item : Lines.Items)
        item = TStroka{};
}

void PushLine(const TStroka& line) {
    // The history keeps 300 lines: Items[1..299] move to Items[2..300].
    constexpr std::size_t History = 300;
    std::move_backward(Lines.Items.begin() + 1, Lines.Items.begin() + History,
                       Lines.Items.begin() + History + 1);
    Lines.Items[1] = line;
}

void AppendToCurrentLine(const std::string& word, const TStroka& line) {
    if (Lines.Current <= 0)
        Lines.Current = 1;
    Lines.Current = std::min(Lines.Current, LineCapacity);
    TStroka& item = Lines.Items[static_cast<std::size_t>(Lines.Current)];
    if (item.Text.empty())
        item.Text = word;
    else
        item.Text += " " + word;
    item.Height = line.Height;
    item.Width = line.Width;
}

bool AppendToPage(const std::string& word, const TStroka& line, int maxLines) {
    const int c = Lines.Current <= 0 ? 1 : Lines.Current;
    // A page never holds more lines than the table.
    if (std::min(maxLines, LineCapacity) > c) {
        Lines.Current = c + 1;
        AppendToCurrentLine(word, line);
        return false;
    }
    ClearLines();
    Lines.Current = 1;
    AppendToCurrentLine(word, line);
    return true;
}

void AppendRowWord(const std::string& word, int width, int height) {
    // Once the table is full further words are dropped.
    if (Lines.Count >= LineCapacity)
        return;
    Lines.Count = Lines.Count <= 0 ? 1 : Lines.Count + 1;
    Lines.Items[static_cast<std::size_t>(Lines.Count)] = TStroka{height, width, word};
}

void DropFirstRowWord() {
    const int n = usedEntries();
    if (n <= 1)
        return;
    // Copies, not moves: the former last entry stays beyond Count.
    std::copy(Lines.Items.begin() + 2, Lines.Items.begin() + n + 1, Lines.Items.begin() + 1);
    Lines.Count = n - 1;
}

int RowWidth(int wordGap) {
    long long sum = 0;
    for (int k = 1; k <= usedEntries(); ++k)
        sum += static_cast<long long>(Lines.Items[static_cast<std::size_t>(k)].Width) + wordGap;
    return detail::saturate(sum);
}

void AppendTicker(const char* buffer, int maxLen, std::string& ticker, bool full) {
    if (maxLen < 0)
        return;
    const std::size_t n = strnlen(buffer, static_cast<std::size_t>(maxLen) + 1);
    if (n == 0)
        return;
    if (full)
        ticker.erase(0, std::min(n, ticker.size()));
    ticker.append(buffer, n);
}

int AlignOffset(int total, int used, int gap, int mode) {
    switch (mode) {
    case 1:
        return detail::saturate((static_cast<long long>(total) - used + gap) / 2);
    case 2:
        return detail::saturate(static_cast<long long>(total) - used + gap);
    default:
        return 0;
    }
}

int PageHeight(int w, int wordGap, int lineGap) {
    const int n = usedEntries();
    long long open = 0;
    long long total = 0;
    for (int i = 1; i <= n; ++i) {
        const TStroka& item = Lines.Items[static_cast<std::size_t>(i)];
        if (open + item.Width > w || i == n) {
            total += static_cast<long long>(item.Height) + lineGap;
            open = static_cast<long long>(item.Width) + wordGap;
        } else {
            open += static_cast<long long>(item.Width) + wordGap;
        }
    }
    return detail::saturate(total);
}

} // namespace tvx::engine
