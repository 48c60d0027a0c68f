#include "presentation/ui/video_panel.h"

#include "platform/painter_surface.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <string>
#include <vector>

namespace tvx {

// The off-screen surface: draws through a PainterSurface on the image and
// keeps track of which pixels a drawing pass may have changed. A pass is
// everything from its background fill to the next one.
//
// A pass is not drawn as it comes: its fill and texts are noted (fonts are
// selected at once, for measuring) and drawn when the pass ends, and only
// when they differ from what the last pass drew; the image then already
// holds them.
//
// Invariant: outside `m_ink` (the union of the boxes of the texts drawn since
// the last full fill) the fill rectangle holds the fill colour. A fill of the
// same rectangle in the same colour therefore only needs to clear `m_ink`.
//
// While nothing has been drawn on the image, a pass that is a plain fill (a
// panel without text, as it first shows) is not drawn on it: it is owed,
// the window is painted with its colour directly, and the image gets it when
// someone looks at the image (settle) or with the next pass drawn. Fresh
// memory costs its first write; an empty panel's first frame spares that.
class InkTrackingSurface final : public Surface {
public:
    explicit InkTrackingSurface(QImage& image) : m_inner(image) {}

    // Ends the pass: draws it unless it is what the last pass drew; whether
    // its pixels may differ from the last pass's, and the area (in image
    // coordinates) that may have changed.
    bool endPass(QRect& changed) {
        finishPending();
        changed = m_dirty;
        m_dirty = QRect();
        const bool differs = m_differs;
        m_differs = false;
        return differs;
    }

    // The last pass is an owed plain fill: its rectangle (image coordinates)
    // and colour.
    bool plainFillOwed(QRect& fill, std::uint32_t& color) const {
        if (!m_plainOwed || m_pending)
            return false;
        fill = m_drawn.fill;
        color = m_drawn.fillColor;
        return true;
    }
    // Draws an owed plain fill on the image.
    void settle() {
        if (m_plainOwed && !m_pending) {
            m_pass = m_drawn;
            drawPass();
        }
    }

    void selectFont(const TFontBlock& font) override {
        m_fonts.push_back(font);
        m_inner.selectFont(font);
    }
    void releaseFont() override {
        if (!m_fonts.empty())
            m_fonts.pop_back();
        m_inner.releaseFont();
    }
    void setTextColor(std::uint32_t color) override {
        m_color = color;
        m_inner.setTextColor(color);
    }
    // Applied to the image when the texts after it are drawn.
    void setTransparentBackground() override { m_transparent = true; }
    TextSize measureText(std::string_view bytes) override { return m_inner.measureText(bytes); }
    int width() const override { return m_inner.width(); }
    // Passes drawn on the image (not skipped as unchanged).
    long long drawnPasses() const { return m_drawnPasses; }
    int height() const override { return m_inner.height(); }

    void drawText(int x, int y, std::string_view bytes) override {
        if (bytes.empty())
            return;
        Op op{x,
              y,
              m_color,
              m_fonts.empty() ? TFontBlock{} : m_fonts.back(),
              m_transparent,
              std::string(bytes)};
        if (!m_pending) {
            // Outside a pass (no fill yet): drawn at once.
            drawOp(op, nullptr);
            m_differs = true;
            return;
        }
        m_pass.ops.push_back(std::move(op));
    }

    void fillRect(int x, int y, int w, int h, std::uint32_t color) override {
        finishPending(); // a pass that no present ended is drawn all the same
        m_pass.fill = QRect(x, y, w, h);
        m_pass.fillColor = color;
        m_pass.ops.clear();
        m_pending = true;
    }

private:
    struct Op {
        int x;
        int y;
        std::uint32_t color;
        TFontBlock font;
        bool transparent;
        std::string text;
        bool operator==(const Op&) const = default;
    };
    struct Pass {
        QRect fill;
        std::uint32_t fillColor = 0;
        std::vector<Op> ops;
        bool operator==(const Pass&) const = default;
    };

    // Ends the noted pass: nothing to do when the image, or the owed fill,
    // is that pass already; a plain fill on an image never drawn on is owed;
    // anything else is drawn.
    void finishPending() {
        if (!m_pending)
            return;
        m_pending = false;
        if ((m_filled || m_plainOwed) && m_pass == m_drawn)
            return;
        if (!m_touched && m_pass.ops.empty()) {
            m_drawn = m_pass;
            m_plainOwed = true;
            m_dirty |= onImage(m_pass.fill.left(), m_pass.fill.top(),
                               static_cast<long long>(m_pass.fill.left()) + m_pass.fill.width(),
                               static_cast<long long>(m_pass.fill.top()) + m_pass.fill.height());
            m_differs = true;
            return;
        }
        drawPass();
    }

    // Draws the noted pass: the fill (only the ink of the last pass when it
    // fills the same rectangle in the same colour), then its texts.
    void drawPass() {
        const QRect& rect = m_pass.fill;
        if (m_filled && rect == m_drawn.fill && m_pass.fillColor == m_drawn.fillColor) {
            const QRect clear = m_ink & rect;
            if (!clear.isEmpty())
                m_inner.fillRect(clear.x(), clear.y(), clear.width(), clear.height(),
                                 m_pass.fillColor);
            m_dirty |= clear;
        } else {
            m_inner.fillRect(rect.x(), rect.y(), rect.width(), rect.height(), m_pass.fillColor);
            m_dirty |= rect;
            m_filled = true;
        }
        QRect ink;
        for (const Op& op : m_pass.ops)
            drawOp(op, &ink);
        m_ink = ink;
        m_drawn = m_pass;
        m_differs = true;
        m_touched = true;
        m_plainOwed = false;
        ++m_drawnPasses;
    }

    // Draws one text as it was noted, its box joining `ink` (when given) and
    // the changed area.
    void drawOp(const Op& op, QRect* ink) {
        m_touched = true;
        m_inner.selectFont(op.font);
        if (op.transparent)
            m_inner.setTransparentBackground();
        m_inner.setTextColor(op.color);
        m_inner.drawText(op.x, op.y, op.text);
        // The advance box with room for overhangs (italics, accents, descents),
        // as far as it lies on the image. Text may be placed anywhere (a word
        // gap of any size moves it), so the box is worked out in 64 bits.
        const TextSize size = m_inner.measureText(op.text);
        m_inner.releaseFont();
        m_inner.setTextColor(m_color);
        const long long left = op.x;
        const long long top = op.y;
        const long long margin = std::max(0, size.cy) / 2 + 2;
        const QRect box = onImage(left - margin, top - margin, left + std::max(0, size.cx) + margin,
                                  top + std::max(0, size.cy) + margin);
        if (box.isEmpty())
            return; // nothing of it reaches the image
        if (ink)
            *ink |= box;
        else
            m_ink |= box;
        m_dirty |= box;
    }

    // The part of [left, right) x [top, bottom) that lies on the image.
    QRect onImage(long long left, long long top, long long right, long long bottom) const {
        const long long w = m_inner.width();
        const long long h = m_inner.height();
        left = std::clamp(left, 0LL, w);
        right = std::clamp(right, 0LL, w);
        top = std::clamp(top, 0LL, h);
        bottom = std::clamp(bottom, 0LL, h);
        if (right <= left || bottom <= top)
            return {};
        return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top));
    }

    PainterSurface m_inner;
    std::vector<TFontBlock> m_fonts;
    std::uint32_t m_color = 0;
    bool m_transparent = false;
    bool m_filled = false;    // a fill has been drawn: m_drawn is on the image
    bool m_plainOwed = false; // m_drawn is a plain fill not drawn on the image
    bool m_touched = false;   // something has been drawn on the image
    bool m_pending = false;   // m_pass is noted, not yet drawn
    bool m_differs = false;   // something was drawn since the last endPass
    Pass m_pass;
    Pass m_drawn;
    QRect m_ink;
    QRect m_dirty;
    long long m_drawnPasses = 0;
};

namespace {
const QString PowerApplication = QStringLiteral("Tavrinex");
const QString PowerReason = QStringLiteral("Идёт чтение текста");
} // namespace

TVideoPanel::TVideoPanel(TickSource& ticks, QWidget* parent)
    : QFrame(parent), m_power(PowerApplication, PowerReason), m_logic(ticks, *this, &m_power) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // Every pixel inside the border comes from the off-screen image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ensureImageCovers(QSize(1, 1));
}

TVideoPanel::~TVideoPanel() = default;

void TVideoPanel::ensureImageCovers(QSize size) {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize screenSize = s ? s->size() : QSize(1, 1);
    // Never larger than the screen or the largest image side, whichever is
    // more: a panel beyond that shows its colour outside the image.
    const QSize limit = screenSize.expandedTo(QSize(MaxImageSide, MaxImageSide));
    QSize want = screenSize.expandedTo(size).expandedTo(m_image.size()).expandedTo(QSize(1, 1));
    want = want.boundedTo(limit);
    if (!m_image.isNull() && m_image.size() == want)
        return;
    if (m_surface)
        m_passesBefore += m_surface->drawnPasses();
    m_surface.reset(); // the painter on the old image ends first
    // Not filled: a new surface's first pass fills the whole drawing area,
    // and nothing outside it reaches the window. The pages of the rest of
    // the image are never touched.
    m_image = QImage(want, QImage::Format_RGB32);
    m_surface = std::make_unique<InkTrackingSurface>(m_image);
}

const QImage& TVideoPanel::offscreenImage() const {
    m_surface->settle();
    return m_image;
}

long long TVideoPanel::passesDrawn() const {
    return m_passesBefore + (m_surface ? m_surface->drawnPasses() : 0);
}

Surface& TVideoPanel::offscreen() {
    return *m_surface;
}

void TVideoPanel::present(int width, int height) {
    QRect changed;
    const bool differs = m_surface->endPass(changed);
    const int b = frameWidth();
    const QRect visible(b, b, std::max(0, width), std::max(0, height));
    const QRect changedOnWindow = changed.translated(b, b) & visible;
    if (m_inPaint) {
        // The window's damaged area gets its copy in this paint.
        const QRect target = m_paintRect & visible;
        QRect fill;
        std::uint32_t plain = 0;
        if (!target.isEmpty() && m_surface->plainFillOwed(fill, plain) &&
            fill.translated(b, b).contains(target)) {
            // The pass is a plain fill the image does not hold: the colour
            // itself, pixel for pixel what the copy would give.
            QPainter(this).fillRect(
                target, QColor(plain & 0xFF, (plain >> 8) & 0xFF, (plain >> 16) & 0xFF));
        } else if (!target.isEmpty()) {
            m_surface->settle();
            QPainter painter(this);
            const QRect fromImage = target & m_image.rect().translated(b, b);
            if (fromImage != target) {
                const TColor c = m_logic.ColorPanel();
                painter.fillRect(target, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
            }
            if (!fromImage.isEmpty())
                painter.drawImage(fromImage, m_image, fromImage.translated(-b, -b));
        }
        ++m_copies;
        if (differs && !m_paintRect.contains(changedOnWindow))
            update(changedOnWindow);
        return;
    }
    if (!differs || changedOnWindow.isEmpty()) {
        ++m_skipped;
        return;
    }
    ++m_copies;
    update(changedOnWindow);
}

void TVideoPanel::paintEvent(QPaintEvent* event) {
    m_inPaint = true;
    m_paintRect = event->rect();
    m_logic.RedrawCurrent();
    m_inPaint = false;
    QFrame::paintEvent(event); // the border
}

void TVideoPanel::resizeEvent(QResizeEvent* event) {
    ensureImageCovers(size());
    m_logic.RedrawCurrent();
    QFrame::resizeEvent(event);
}

} // namespace tvx
