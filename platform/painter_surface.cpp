#include "platform/painter_surface.h"

#include "platform/codepage.h"
#include "platform/font.h"

#include <QColor>
#include <QPaintDevice>
#include <QTextLayout>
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

namespace {

// Text that drawing its shaped glyphs shows as drawText does: letters, marks,
// digits, punctuation and symbols only (no blanks, controls or halves of
// surrogate pairs, which drawText treats in ways of its own).
bool drawnAsGlyphs(const QString& text) {
    for (const QChar c : text) {
        switch (c.category()) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
        case QChar::Punctuation_Connector:
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_Open:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_Other:
        case QChar::Symbol_Math:
        case QChar::Symbol_Currency:
        case QChar::Symbol_Modifier:
        case QChar::Symbol_Other:
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

const PainterSurface::Shaped&
PainterSurface::shapedOf(const CachedFont& font, std::string_view bytes, const QString& text) {
    // Entries beyond this many are dropped at once: a portion's words, a
    // running line's characters and the window's few texts fit many times.
    constexpr std::size_t ShapedLimit = 512;
    auto& shaped = font.shaped;
    std::string key(bytes);
    if (const auto it = shaped.find(key); it != shaped.end())
        return it->second;
    if (shaped.size() >= ShapedLimit)
        shaped.clear();
    const QString decoded = text.isNull() ? codepage::toUnicode(bytes, font.codePage) : text;
    Shaped entry;
    // Underline and strike-out are drawn by drawText alone; on a scaled
    // device (high density) drawText is left to place the glyphs.
    const QFont& f = font.font;
    if (!f.underline() && !f.strikeOut() && !f.overline() && !decoded.isEmpty() &&
        m_device.devicePixelRatio() == 1.0 && drawnAsGlyphs(decoded)) {
        // One line from x = 0 in the direction drawText takes (the painter's).
        QTextLayout layout(decoded, f, &m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(m_painter.isActive() ? m_painter.layoutDirection()
                                                     : Qt::LayoutDirectionAuto);
        layout.setTextOption(option);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setNumColumns(static_cast<int>(decoded.size()));
        layout.endLayout();
        entry.advance = qRound(line.horizontalAdvance());
        entry.ascent = line.ascent();
        entry.glyphs = line.glyphRuns();
        entry.hasGlyphs = true;
    } else {
        entry.advance = font.metrics.horizontalAdvance(decoded);
    }
    return shaped.emplace(std::move(key), std::move(entry)).first->second;
}

TextSize PainterSurface::measureText(std::string_view bytes) {
    const CachedFont& font = current();
    return TextSize{shapedOf(font, bytes, QString()).advance, font.metrics.height()};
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
    const Shaped& shaped = shapedOf(font, bytes, text);
    if (left + std::max(0, shaped.advance) + slack < 0)
        return;
    applyForDrawing();
    const int baseline = static_cast<int>(top + font.metrics.ascent());
    // An opaque background is filled by drawText alone.
    if (!shaped.hasGlyphs || !m_appliedTransparent) {
        m_painter.drawText(QPoint(x, baseline), text);
        return;
    }
    const QPointF origin(x, baseline - shaped.ascent);
    for (const QGlyphRun& run : shaped.glyphs)
        m_painter.drawGlyphRun(origin, run);
}

void PainterSurface::fillRect(int x, int y, int width, int height, std::uint32_t color) {
    if (m_painter.isActive())
        m_painter.fillRect(QRect(x, y, width, height), qcolorOf(color));
}

} // namespace tvx
