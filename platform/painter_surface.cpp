#include "platform/painter_surface.h"

#include "platform/codepage.h"
#include "platform/font.h"

#include <QColor>
#include <QPaintDevice>
#include <algorithm>

namespace tvx {

namespace {

// Entries beyond this many distinct fonts are dropped when no font is
// selected (a font dialog session can make many).
constexpr std::size_t CacheLimit = 256;

QColor qcolorOf(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

std::string keyOf(const TFontBlock& block) {
    std::string key(TFontBlock::Size, '\0');
    block.toBytes(reinterpret_cast<std::uint8_t*>(key.data()));
    return key;
}

} // namespace

PainterSurface::CachedFont::CachedFont(const TFontBlock& block, QPaintDevice* device)
    : font(qfontFromBlock(block)), metrics(font, device),
      codePage(codepage::ofCharset(block.CharSet)) {}

PainterSurface::PainterSurface(QPaintDevice& device)
    : m_device(device), m_width(device.width()), m_height(device.height()) {
    // A device without area cannot be painted on; drawing is then skipped.
    if (m_width > 0 && m_height > 0)
        m_painter.begin(&device);
    if (m_painter.isActive())
        m_painter.setBackgroundMode(Qt::OpaqueMode);
    m_stack.push_back(&fontFor(TFontBlock{}));
}

PainterSurface::~PainterSurface() {
    if (m_painter.isActive())
        m_painter.end();
}

const PainterSurface::CachedFont& PainterSurface::fontFor(const TFontBlock& block) {
    std::string key = keyOf(block);
    if (const auto it = m_cache.find(key); it != m_cache.end())
        return *it->second;
    if (m_cache.size() >= CacheLimit && m_stack.size() <= 1) {
        // Keep the default font, which stays selected at the bottom.
        const CachedFont* keep = m_stack.empty() ? nullptr : m_stack.front();
        std::erase_if(m_cache, [keep](const auto& entry) { return entry.second.get() != keep; });
        if (m_applied != keep)
            m_applied = nullptr; // gone: a new entry may take its address
    }
    auto entry = std::make_unique<CachedFont>(block, &m_device);
    const CachedFont& ref = *entry;
    m_cache.emplace(std::move(key), std::move(entry));
    return ref;
}

void PainterSurface::applyForDrawing() {
    const CachedFont& font = current();
    if (m_applied != &font) {
        m_painter.setFont(font.font);
        m_applied = &font;
    }
    if (m_color && m_appliedColor != m_color) {
        m_painter.setPen(qcolorOf(*m_color));
        m_appliedColor = m_color;
    }
    if (m_transparent && !m_appliedTransparent) {
        m_painter.setBackgroundMode(Qt::TransparentMode);
        m_appliedTransparent = true;
    }
}

void PainterSurface::selectFont(const TFontBlock& font) {
    m_stack.push_back(&fontFor(font));
}

void PainterSurface::releaseFont() {
    // The default font at the bottom is never released.
    if (m_stack.size() > 1)
        m_stack.pop_back();
}

void PainterSurface::setTextColor(std::uint32_t color) {
    m_color = color;
}

void PainterSurface::setTransparentBackground() {
    m_transparent = true;
}

int PainterSurface::advanceOf(const CachedFont& font, std::string_view bytes, const QString& text) {
    // Entries beyond this many are dropped at once: a portion's words, a
    // running line's characters and the window's few texts fit many times.
    constexpr std::size_t AdvanceLimit = 512;
    auto& advances = font.advances;
    const std::string key(bytes);
    if (const auto it = advances.find(key); it != advances.end())
        return it->second;
    if (advances.size() >= AdvanceLimit)
        advances.clear();
    const int advance = font.metrics.horizontalAdvance(
        text.isNull() ? codepage::toUnicode(bytes, font.codePage) : text);
    advances.emplace(key, advance);
    return advance;
}

TextSize PainterSurface::measureText(std::string_view bytes) {
    const CachedFont& font = current();
    return TextSize{advanceOf(font, bytes, QString()), font.metrics.height()};
}

void PainterSurface::drawText(int x, int y, std::string_view bytes) {
    if (bytes.empty() || !m_painter.isActive())
        return;
    const CachedFont& font = current();
    // Text that cannot reach the device is not drawn: a place far outside
    // it (a damaged record's gaps put text anywhere) would overflow the
    // painter's coordinates. The slack keeps overhangs near an edge.
    const long long slack = std::max(0, font.metrics.height()) + 2;
    const long long left = x;
    const long long top = y;
    if (left - slack > m_width || top - slack > m_height || top + 2 * slack < 0)
        return;
    const QString text = codepage::toUnicode(bytes, font.codePage);
    if (left + std::max(0, advanceOf(font, bytes, text)) + slack < 0)
        return;
    applyForDrawing();
    m_painter.drawText(QPoint(x, static_cast<int>(top + font.metrics.ascent())), text);
}

void PainterSurface::fillRect(int x, int y, int width, int height, std::uint32_t color) {
    if (m_painter.isActive())
        m_painter.fillRect(QRect(x, y, width, height), qcolorOf(color));
}

} // namespace tvx
