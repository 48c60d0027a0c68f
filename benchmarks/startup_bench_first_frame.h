#pragma once
// Ends the process right after the first frame of a window was painted.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <unistd.h>

namespace tvx::bench {

class FirstFrame : public QObject {
public:
    // Watches `window` and every widget in it.
    explicit FirstFrame(QWidget* window) : QObject(window) {
        window->installEventFilter(this);
        for (QWidget* child : window->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // The frame is complete when the loop comes round again.
            QTimer::singleShot(0, [] { _exit(0); });
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace tvx::bench
