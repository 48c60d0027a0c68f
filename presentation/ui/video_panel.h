#pragma once
// TVideoPanel: the reading panel widget, a thin shell over TVideoPanelLogic.
//
// A frame with a 1-pixel border (the border width B of the drawing pass).
// Every drawing pass goes to an off-screen image the size of the screen
// (resizing the panel never re-creates it; only a panel larger than the
// image makes it grow, up to MaxImageSide) and reaches the window in one
// copy. Every paint and resize runs a drawing pass first.
//
// An empty panel's plain background, before anything was drawn on the
// image, is painted on the window without the image (the first frame then
// writes no image memory).
//
// The copy covers only what changed: the off-screen surface keeps the area
// its last pass inked, clears just that area when the next pass fills the
// same background, and a pass that would draw exactly what the last one drew
// is neither drawn nor copied. The window's pixels are always those a full redraw
// and copy would give.
//
// While reading runs the panel keeps the display and the system awake; the
// request is withdrawn when reading stops and when the panel is destroyed.

#include "platform/power_request.h"
#include "platform/tick_source.h"
#include "presentation/reading_panel.h"

#include <QFrame>
#include <QImage>
#include <QRect>
#include <memory>

namespace tvx {

class InkTrackingSurface;

class TVideoPanel : public QFrame, private PanelView {
    Q_OBJECT
public:
    // The off-screen image grows with the panel up to this side (or the
    // screen's, when larger); the window shows the panel colour beyond it.
    static constexpr int MaxImageSide = 8192;

    explicit TVideoPanel(TickSource& ticks, QWidget* parent = nullptr);
    ~TVideoPanel() override;

    // The panel's operations, properties, events and live settings.
    TVideoPanelLogic& logic() { return m_logic; }
    const TVideoPanelLogic& logic() const { return m_logic; }
    const PowerRequest& powerRequest() const { return m_power; }

    // The off-screen image (its top-left (W - 2B) x (H - 2B) is the drawing
    // area), holding the last pass.
    const QImage& offscreenImage() const;
    // Copies to the window asked for by drawing passes, and passes whose
    // copy was skipped because they changed nothing.
    long long copiesRequested() const { return m_copies; }
    long long copiesSkipped() const { return m_skipped; }
    // Drawing passes drawn on the off-screen image; a pass that would draw
    // just what the image holds is not drawn.
    long long passesDrawn() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // PanelView
    Surface& offscreen() override;
    int panelWidth() const override { return width(); }
    int panelHeight() const override { return height(); }
    int borderWidth() const override { return frameWidth(); }
    void present(int width, int height) override;

    // Makes the image at least as large as the panel (and the screen).
    void ensureImageCovers(QSize size);

    QImage m_image;
    std::unique_ptr<InkTrackingSurface> m_surface;
    PowerRequest m_power;
    bool m_inPaint = false;
    QRect m_paintRect;
    long long m_copies = 0;
    long long m_skipped = 0;
    long long m_passesBefore = 0; // passes drawn on images made before this one
    TVideoPanelLogic m_logic;     // last: destroyed first, withdrawing the power request
};

} // namespace tvx
