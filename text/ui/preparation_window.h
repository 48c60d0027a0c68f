#pragma once
// TRScroll_, the preparation window: a small modeless frame with a title
// strip and a gauge, shown while a long conversion runs. The work does not
// process events, so the window repaints itself directly when its gauge moves.
// User-interface thread only.

#include "text/intake/preparation_progress.h"

#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;

namespace tvx {

class TRScroll_ : public QWidget {
    Q_OBJECT
public:
    explicit TRScroll_(QWidget* parent = nullptr);

    // The caption (window title) and the strip's text, shown at once.
    void showPreparation(const QString& caption, const QString& stripText);
    // Moves the gauge to position/maximum; repaints only when its whole
    // percentage changes.
    void setProgress(qint64 position, qint64 maximum);
    int percent() const { return m_percent; }

    QLabel* Strip = nullptr; // the blue title strip
    QProgressBar* Gauge = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_percent = -1;
};

// The preparation window of intake: at most one TRScroll_, made when a step
// shows it and freed when the step closes it.
class PreparationWindow : public intake::PreparationProgress {
public:
    PreparationWindow();
    ~PreparationWindow() override;

    void showPreparation() override;
    void setPreparationProgress(std::int64_t position, std::int64_t maximum) override;
    void closePreparation() override;

    // The window while it is shown, else null.
    TRScroll_* window() const { return m_window.get(); }
    // How many times the gauge was moved during the last showing.
    int gaugeMoves() const { return m_moves; }

private:
    std::unique_ptr<TRScroll_> m_window;
    int m_moves = 0;
};

} // namespace tvx
