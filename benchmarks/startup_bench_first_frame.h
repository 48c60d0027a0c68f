#pragma once
// Ends the process right after the first frame of a window was painted.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <unistd.h>
#include <utility>

namespace tvx::bench {

class FirstFrame : public QObject {
public:
    // Whether the paint of a widget makes the frame that counts; without
    // one, any paint does.
    using Counts = std::function<bool(QObject* painted)>;

    // Watches `window` and every widget in it.
    explicit FirstFrame(QWidget* window, Counts counts = {})
        : QObject(window), m_counts(std::move(counts)) {
        window->installEventFilter(this);
        for (QWidget* child : window->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen && (!m_counts || m_counts(watched))) {
            m_seen = true;
            // The frame is complete when the loop comes round again.
            QTimer::singleShot(0, [] { _exit(0); });
        }
        return false;
    }

private:
    Counts m_counts;
    bool m_seen = false;
};

} // namespace tvx::bench
