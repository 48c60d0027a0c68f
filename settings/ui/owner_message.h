#pragma once
// A window message posted within the program: (number, wParam, lParam)
// delivered as an event to the receiving window, after the poster's handler
// has returned (a post, not a send). The settings dialog posts 1026 and 1027
// to the main window this way; the main window handles them in event().

#include "common/window_messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace tvx {

class OwnerMessageEvent : public QEvent {
public:
    OwnerMessageEvent(WindowMessage message, qint64 wParam, qint64 lParam)
        : QEvent(eventType()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}

    // The event type, registered once per program.
    static QEvent::Type eventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    WindowMessage message() const { return m_message; }
    qint64 wParam() const { return m_wParam; }
    qint64 lParam() const { return m_lParam; }

private:
    WindowMessage m_message;
    qint64 m_wParam;
    qint64 m_lParam;
};

// Queues the message for `receiver`; nothing when there is no receiver.
inline void postOwnerMessage(QObject* receiver, WindowMessage message, qint64 wParam,
                             qint64 lParam) {
    if (receiver != nullptr)
        QCoreApplication::postEvent(receiver, new OwnerMessageEvent(message, wParam, lParam));
}

} // namespace tvx
