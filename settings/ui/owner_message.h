#pragma once
// A window message posted within the program: (number, wParam, lParam)
// delivered as an event to the receiving window, after the poster's handler
// has returned (a post, not a send). The settings dialog posts 1026 and 1027
// to the main window this way; the main window handles them in event().

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace tvx {

// "Индикатор скорости" changed (and again on "Отменить"): wParam 1000, lParam 0.
inline constexpr int MessageSpeedIndicator = 1026; // WM_USER + 2
// "Индикаторы в строке состояния" changed (and again on "Отменить").
inline constexpr int MessageStatusBar = 1027; // WM_USER + 3

class OwnerMessageEvent : public QEvent {
public:
    OwnerMessageEvent(int message, qint64 wParam, qint64 lParam)
        : QEvent(eventType()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}

    // The event type, registered once per program.
    static QEvent::Type eventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    int message() const { return m_message; }
    qint64 wParam() const { return m_wParam; }
    qint64 lParam() const { return m_lParam; }

private:
    int m_message;
    qint64 m_wParam;
    qint64 m_lParam;
};

// Queues the message for `receiver`; nothing when there is no receiver.
inline void postOwnerMessage(QObject* receiver, int message, qint64 wParam, qint64 lParam) {
    if (receiver != nullptr)
        QCoreApplication::postEvent(receiver, new OwnerMessageEvent(message, wParam, lParam));
}

} // namespace tvx
