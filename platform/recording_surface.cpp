/*
 * Stands in for a real drawing surface by computing text sizes from the font height alone and
 * logging the calls. The font stack and the text colour are updated whether or not recording is
 * on, so measuring gives the same results either way and a log switched on later starts with the
 * right state.
 */
#include "platform/recording_surface.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>

namespace tvx {

namespace {

constexpr long long DefaultHeight = 16; // for a font height of 0

long long absHeight(const TFontBlock& font) {
    // Widened before taking the absolute value, because the negative of the smallest int does not
    // fit an int.
    const long long h = std::llabs(static_cast<long long>(font.Height));
    return h == 0 ? DefaultHeight : h;
}

int clampInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

} // namespace

int RecordingSurface::charWidth(const TFontBlock& font) {
    // A height of -13 gives 13 / 2 = 6; a height of 1 would give 0 and is raised to 1.
    return clampInt(std::max<long long>(1, absHeight(font) / 2));
}

int RecordingSurface::textHeight(const TFontBlock& font) {
    return clampInt(absHeight(font));
}

std::vector<RecordingSurface::Call> RecordingSurface::callsOf(Call::Kind kind) const {
    std::vector<Call> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
                 [kind](const Call& c) { return c.kind == kind; });
    return out;
}

const TFontBlock& RecordingSurface::currentFont() const {
    // The reference points into the font stack, so it holds only until the next selectFont or
    // releaseFont.
    return m_fonts.empty() ? m_defaultFont : m_fonts.back();
}

void RecordingSurface::record(Call call) {
    if (m_recording)
        calls.push_back(std::move(call));
}

void RecordingSurface::selectFont(const TFontBlock& font) {
    m_fonts.push_back(font);
    // Tested here as well as in record(), so that no Call with its font and text copies is built
    // when recording is off.
    if (m_recording)
        record(Call{Call::Kind::SelectFont, font, 0, 0, 0, 0, 0, {}});
}

void RecordingSurface::releaseFont() {
    if (m_fonts.empty())
        ++m_unbalancedReleases;
    else
        m_fonts.pop_back();
    // Logged after the pop, so the entry holds the font that is current again; an unbalanced
    // release is logged too.
    if (m_recording)
        record(Call{Call::Kind::ReleaseFont, currentFont(), 0, 0, 0, 0, 0, {}});
}

void RecordingSurface::setTextColor(std::uint32_t color) {
    m_color = color;
    if (m_recording)
        record(Call{Call::Kind::SetTextColor, currentFont(), color, 0, 0, 0, 0, {}});
}

void RecordingSurface::setTransparentBackground() {
    if (m_recording)
        record(Call{Call::Kind::SetTransparent, currentFont(), m_color, 0, 0, 0, 0, {}});
}

TextSize RecordingSurface::measureText(std::string_view bytes) {
    const TFontBlock& font = currentFont();
    // Multiplied in long long and then clamped, so a huge text cannot overflow. Five bytes at
    // height -16 measure 5 × 8 = 40 by 16.
    const TextSize size{clampInt(static_cast<long long>(bytes.size()) * charWidth(font)),
                        textHeight(font)};
    if (m_recording)
        record(
            Call{Call::Kind::Measure, font, m_color, 0, 0, size.cx, size.cy, std::string(bytes)});
    return size;
}

void RecordingSurface::drawText(int x, int y, std::string_view bytes) {
    if (m_recording)
        record(Call{Call::Kind::Draw, currentFont(), m_color, x, y, 0, 0, std::string(bytes)});
}

void RecordingSurface::fillRect(int x, int y, int width, int height, std::uint32_t color) {
    if (m_recording)
        record(Call{Call::Kind::Fill, currentFont(), color, x, y, width, height, {}});
}

} // namespace tvx
