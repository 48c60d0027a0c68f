#pragma once
// The keep-awake request made while reading runs: the display stays on and
// the system does not go to sleep until the request is withdrawn.
//
// On the session bus it asks org.freedesktop.ScreenSaver to inhibit the
// screen saver (Inhibit / UnInhibit with the cookie); on the system bus it
// takes logind's "sleep:idle" block inhibitor (a file descriptor held until
// withdrawal). A bus or service that is missing means quietly nothing.
// Calls are asynchronous, so a slow or absent service never blocks the
// user-interface thread; a withdrawal that comes before the answer undoes the
// request as soon as the answer arrives. Destruction withdraws. Connecting to
// the buses (their handshake) starts on a worker thread when the object is
// made, so the first request rarely waits for it.
// User-interface thread only; needs a QCoreApplication.

#include "platform/keep_awake.h"

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <thread>

class QDBusPendingCallWatcher;

namespace tvx {

class PowerRequest : public QObject, public KeepAwake {
    Q_OBJECT
public:
    // `application` and `reason` are what the services show about the request.
    PowerRequest(QString application, QString reason, QObject* parent = nullptr);
    ~PowerRequest() override;
    PowerRequest(const PowerRequest&) = delete;
    PowerRequest& operator=(const PowerRequest&) = delete;

    void make() override;
    void withdraw() override;
    // The request is wanted (make() was called last).
    bool isMade() const { return m_wanted; }
    // A service has granted the request and it is held now.
    bool isHeld() const { return m_screenSaverCookie.has_value() || m_sleepLock.isValid(); }

signals:
    // A service's answer arrived (granted or refused); for tests and diagnostics.
    void answered();

private:
    void takeScreenSaverAnswer();
    void takeSleepAnswer();
    void releaseScreenSaver();
    void awaitBuses();

    QString m_application;
    QString m_reason;
    bool m_wanted = false;
    std::optional<std::uint32_t> m_screenSaverCookie;
    QDBusUnixFileDescriptor m_sleepLock;
    // Calls awaiting their answer; children of this object, null when none.
    QDBusPendingCallWatcher* m_screenSaverCall = nullptr;
    QDBusPendingCallWatcher* m_sleepCall = nullptr;
    std::thread m_connector; // connects both buses; joined before their first use
};

} // namespace tvx
