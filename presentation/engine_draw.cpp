// The drawing routines of the six movement modes and the static page.

#include "presentation/engine.h"
#include "presentation/engine_detail.h"

#include <algorithm>

namespace tvx::engine {

namespace {

constexpr int LineCapacity = Tstroki::Capacity;

const TStroka& lineAt(int k) {
    return Lines.Items[static_cast<std::size_t>(k)];
}

enum class Measure { No, Yes };

// Draws one piece of text at (x, y) run by run, each run in the charset its
// marker chose (forEachCharsetRun from `current`, which it advances); markers
// are not drawn. With Measure::Yes returns the piece's width (else 0). An
// empty piece draws nothing and is 0 wide.
int drawPiece(Surface& s, std::string_view piece, int x, int y, std::uint32_t color,
              std::uint8_t& current, Measure measure) {
    long long a = 0;
    bool any = false;
    // Each run is drawn once the next one is known: only a run that another
    // follows needs its width for drawing.
    std::uint8_t pendingCharset = 0;
    std::string_view pending;
    const auto draw = [&](Measure widthNeeded) {
        const detail::WordFont font(s, pendingCharset, color);
        const int width = widthNeeded == Measure::Yes ? s.measureText(pending).cx : 0;
        s.drawText(detail::saturate(x + a), y, pending);
        a += width;
    };
    forEachCharsetRun(piece, current, [&](std::uint8_t charset, std::string_view bytes) {
        if (any) {
            draw(Measure::Yes);
        } else {
            DrawX = x;
            DrawY = y;
            any = true;
        }
        pendingCharset = charset;
        pending = bytes;
    });
    if (!any)
        return 0;
    draw(measure);
    return measure == Measure::Yes ? detail::saturate(a) : 0;
}

// The x of a line `width` wide aligned by `horizontal`, from its designed x
// and the x a left-aligned line gets: left- and right-aligned lines keep at
// least `frame` from the frame (the drawing area ends at w - 2 * frame), a
// line too wide for that begins at `leftX`; centred lines stay as designed.
long long keptOffTheFrame(long long designed, long long leftX, long long width, int w, int frame,
                          int horizontal) {
    if (horizontal == 1)
        return designed;
    const long long margin = std::max(0, frame);
    leftX = std::max(leftX, margin);
    if (horizontal != 2)
        return leftX;
    const long long rightEnd = static_cast<long long>(w) - 3 * margin;
    return std::max(leftX, std::min(designed, rightEnd - width));
}

enum class LineOrder { Rising, Falling, Page };

// Modes 1 to 3: a block of LineCount lines, each placed by its own size and
// drawn piece by piece (pieces are separated by single spaces).
void drawLines(Surface& s, int w, int h, int vhag, int hhag, const TDisplaySettings& settings,
               int frame, LineOrder order) {
    detail::prepareFont(settings);
    const long long n = static_cast<std::uint16_t>(settings.LineCount());
    const long long block = (n - 1) * vhag;
    long long off = order == LineOrder::Rising ? block : 0;
    const long long step = order == LineOrder::Rising ? -static_cast<long long>(vhag) : vhag;
    const int vertical = detail::alignMode(settings.VertAlign());
    const int horizontal = detail::alignMode(settings.HorzAlign());
    // Lines beyond the table do not exist: they would be empty and draw nothing.
    const long long shown = std::min<long long>(n, LineCapacity);
    for (int l = 1; l <= shown; ++l, off += step) {
        const TStroka& t = lineAt(l);
        if (t.Text.empty())
            continue;
        long long y = off;
        if (vertical == 1)
            y = h / 2 - t.Height / 2 - block / 2 + off;
        else if (vertical == 2)
            y = static_cast<long long>(h) - t.Height - block + off;
        const long long left = t.Height / 6;
        long long x = left;
        if (horizontal == 1)
            x = (static_cast<long long>(w) - t.Width) / 2;
        else if (horizontal == 2)
            x = static_cast<long long>(w) - t.Width - t.Height / 6;
        x = keptOffTheFrame(x, left, t.Width, w, frame, horizontal);

        bool active = false;
        if (order == LineOrder::Page)
            active = l == Lines.Current;
        else
            active = l == 1;
        const std::uint32_t color = active ? settings.ActiveLineColor() : settings.TextColor();

        long long a = 0;
        std::size_t start = 0;
        // The line was measured from its start (MeasureLine).
        std::uint8_t current = detail::fontCharset(settings);
        for (;;) {
            const std::size_t space = t.Text.find(' ', start);
            const bool last = space == std::string::npos;
            const std::string_view piece =
                std::string_view(t.Text).substr(start, last ? std::string::npos : space - start);
            const int width = drawPiece(s, piece, detail::saturate(x + a), detail::saturate(y),
                                        color, current, last ? Measure::No : Measure::Yes);
            if (last)
                break;
            a += static_cast<long long>(width) + hhag;
            start = space + 1;
        }
    }
}

} // namespace

void DrawWord(Surface& s, const std::string& word, int x, int y, const TDisplaySettings& settings) {
    std::uint8_t current = detail::fontCharset(settings);
    drawPiece(s, word, x, y, settings.TextColor(), current, Measure::No);
}

void DrawPage(Surface& s, int w, int h, int vhag, int hhag, const TDisplaySettings& settings,
              int frame) {
    if (Lines.Count > LineCapacity)
        return;
    detail::prepareFont(settings);
    const int count = Lines.Count;
    const int gap = detail::saturate(static_cast<long long>(vhag) - lineAt(1).Height);
    const int total = PageHeight(w, hhag, gap);
    long long y = AlignOffset(h, total, gap, detail::alignMode(settings.VertAlign()));
    const int horizontal = detail::alignMode(settings.HorzAlign());
    long long open = 0; // width of the open row, each word followed by one gap
    int first = 1;      // first item of the open row
    // Each word begins in the charset the word before it ended in, as the
    // words were measured (LayoutWords).
    std::uint8_t current = detail::fontCharset(settings);
    for (int i = 1; i <= count; ++i) {
        const TStroka& item = lineAt(i);
        if (open + item.Width > w || i == count) {
            // The row's width without the gap after its last word.
            const long long width = open - hhag;
            long long x = AlignOffset(w, detail::saturate(open), hhag, horizontal);
            x = keptOffTheFrame(x, 0, width, w, frame, horizontal);
            for (int k = first; k < i; ++k) {
                drawPiece(s, lineAt(k).Text, detail::saturate(x), detail::saturate(y),
                          settings.TextColor(), current, Measure::No);
                x += static_cast<long long>(lineAt(k).Width) + hhag;
            }
            y += static_cast<long long>(item.Height) + gap;
            open = static_cast<long long>(item.Width) + hhag;
            first = i;
        } else {
            open += static_cast<long long>(item.Width) + hhag;
        }
    }
}

void DrawBlank(Surface& s, int /*w*/, int /*h*/, int /*vhag*/, int /*hhag*/,
               const TDisplaySettings& settings) {
    detail::prepareFont(settings);
    s.setTransparentBackground();
    s.setTextColor(settings.TextColor());
}

void DrawRisingLines(Surface& s, int w, int h, int vhag, int hhag, const TDisplaySettings& settings,
                     int frame) {
    drawLines(s, w, h, vhag, hhag, settings, frame, LineOrder::Rising);
}

void DrawFallingLines(Surface& s, int w, int h, int vhag, int hhag,
                      const TDisplaySettings& settings, int frame) {
    drawLines(s, w, h, vhag, hhag, settings, frame, LineOrder::Falling);
}

void DrawPageLines(Surface& s, int w, int h, int vhag, int hhag, const TDisplaySettings& settings,
                   int frame) {
    drawLines(s, w, h, vhag, hhag, settings, frame, LineOrder::Page);
}

void DrawWordRow(Surface& s, int /*w*/, int h, int /*vhag*/, int hhag,
                 const TDisplaySettings& settings) {
    if (Lines.Count > LineCapacity)
        return;
    detail::prepareFont(settings);
    long long x = 0;
    for (int k = 1; k <= Lines.Count; ++k) {
        const TStroka& item = lineAt(k);
        // Each word of the row was measured alone (MeasureLine).
        DrawWord(s, item.Text, detail::saturate(x), (h - item.Height) / 2, settings);
        x += static_cast<long long>(item.Width) + hhag;
    }
}

void DrawTicker(Surface& s, int /*w*/, int h, int hhag, const TDisplaySettings& settings) {
    detail::prepareFont(settings);
    const TStroka& t = lineAt(20);
    int y = 0;
    switch (detail::alignMode(settings.VertAlign())) {
    case 1:
        y = h / 2 - t.Height / 2;
        break;
    case 2:
        y = detail::saturate(static_cast<long long>(h) - t.Height);
        break;
    default:
        break;
    }
    constexpr int Left = 5;
    long long a = 0;
    std::string_view rest = t.Text;
    std::string marker;
    std::string character;
    while (detail::nextTickerUnit(rest, marker, character)) {
        if (character.empty())
            continue;
        const std::uint8_t charset = TakeCharset(marker, detail::fontCharset(settings));
        detail::WordFont font(s, charset, settings.TextColor());
        const int width = s.measureText(character).cx;
        const int x = detail::saturate(Left + a);
        DrawX = x;
        DrawY = y;
        s.drawText(x, y, character);
        a += width;
        if (character == " ")
            a += hhag;
    }
}

} // namespace tvx::engine
