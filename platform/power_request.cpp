/*
 * Keeps the machine awake over D-Bus with two independent requests, one per bus, each sent
 * asynchronously and finished by its own answer handler. A non-null watcher pointer means a call
 * is in flight; the cookie and the descriptor are what has been granted. Withdrawing gives back
 * what is held at once and leaves a call in flight to its handler, which looks at m_wanted to
 * decide whether to keep the grant. Both buses must be connected by the worker thread before
 * either is used.
 */
#include "platform/power_request.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace tvx {

namespace {

// Also bounds the destructor's wait: a call without an answer fails after this time.
constexpr int CallTimeoutMs = 5000;

const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString LoginService = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString LoginManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

// The thread's function captures nothing, so it never touches the half-built object.
PowerRequest::PowerRequest(QString application, QString reason, QObject* parent)
    : QObject(parent), m_application(std::move(application)), m_reason(std::move(reason)),
      m_connector([] {
          // The connections are shared by the whole process and usable from any thread.
          QDBusConnection::sessionBus();
          QDBusConnection::systemBus();
      }) {}

void PowerRequest::awaitBuses() {
    // Joins once; later calls find nothing to join. The destructor needs this too, since
    // destroying a joinable std::thread terminates the program.
    if (m_connector.joinable())
        m_connector.join();
}

PowerRequest::~PowerRequest() {
    awaitBuses();
    blockSignals(true);
    // Cleared before the answers are taken below, so that their handlers give a grant back instead
    // of keeping it.
    m_wanted = false;
    // Answers still on their way are awaited here, so that what they grant is
    // given back rather than held for the rest of the process's life.
    if (m_screenSaverCall) {
        // Disconnected first because the answer is taken by the direct call below, not through the
        // signal.
        m_screenSaverCall->disconnect(this);
        m_screenSaverCall->waitForFinished();
        takeScreenSaverAnswer();
    }
    if (m_sleepCall) {
        m_sleepCall->disconnect(this);
        m_sleepCall->waitForFinished();
        takeSleepAnswer();
    }
    // Gives back a cookie granted earlier; does nothing if the handler above has already released
    // it.
    releaseScreenSaver();
    m_sleepLock = QDBusUnixFileDescriptor();
}

void PowerRequest::make() {
    if (m_wanted)
        return;
    m_wanted = true;
    awaitBuses();

    QDBusConnection session = QDBusConnection::sessionBus();
    // After make, withdraw, make in quick succession the first call may still be in flight; no
    // second one is sent, and its answer serves the new request.
    if (session.isConnected() && !m_screenSaverCookie && !m_screenSaverCall) {
        QDBusMessage msg = QDBusMessage::createMethodCall(
            ScreenSaverService, ScreenSaverPath, ScreenSaverService, QStringLiteral("Inhibit"));
        msg << m_application << m_reason;
        m_screenSaverCall =
            new QDBusPendingCallWatcher(session.asyncCall(msg, CallTimeoutMs), this);
        connect(m_screenSaverCall, &QDBusPendingCallWatcher::finished, this,
                &PowerRequest::takeScreenSaverAnswer);
    }

    QDBusConnection system = QDBusConnection::systemBus();
    // The lock arrives as a file descriptor, so a connection that cannot pass descriptors is not
    // asked.
    if (system.isConnected() &&
        (system.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing) &&
        !m_sleepLock.isValid() && !m_sleepCall) {
        QDBusMessage msg = QDBusMessage::createMethodCall(LoginService, LoginPath, LoginManager,
                                                          QStringLiteral("Inhibit"));
        msg << QStringLiteral("sleep:idle") << m_application << m_reason << QStringLiteral("block");
        m_sleepCall = new QDBusPendingCallWatcher(system.asyncCall(msg, CallTimeoutMs), this);
        connect(m_sleepCall, &QDBusPendingCallWatcher::finished, this,
                &PowerRequest::takeSleepAnswer);
    }
}

void PowerRequest::withdraw() {
    if (!m_wanted)
        return;
    m_wanted = false;
    releaseScreenSaver();
    m_sleepLock = QDBusUnixFileDescriptor(); // closing our descriptor ends the inhibitor
}

void PowerRequest::takeScreenSaverAnswer() {
    if (!m_screenSaverCall)
        return;
    // The reply is copied out before the watcher is given up. Clearing the pointer lets a later
    // make() send a new call and turns a repeated entry into a no-op.
    const QDBusPendingReply<std::uint32_t> reply = *m_screenSaverCall;
    m_screenSaverCall->deleteLater();
    m_screenSaverCall = nullptr;
    // A refusal or time-out leaves the cookie empty, yet answered() is still emitted.
    if (reply.isValid()) {
        m_screenSaverCookie = reply.value();
        if (!m_wanted)
            releaseScreenSaver();
    }
    emit answered();
}

void PowerRequest::takeSleepAnswer() {
    if (!m_sleepCall)
        return;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *m_sleepCall;
    m_sleepCall->deleteLater();
    m_sleepCall = nullptr;
    if (reply.isValid() && m_wanted)
        m_sleepLock = reply.value();
    // Unwanted by now: the reply's descriptor is closed with it.
    emit answered();
}

void PowerRequest::releaseScreenSaver() {
    if (!m_screenSaverCookie)
        return;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        QDBusMessage msg = QDBusMessage::createMethodCall(
            ScreenSaverService, ScreenSaverPath, ScreenSaverService, QStringLiteral("UnInhibit"));
        msg << *m_screenSaverCookie;
        // Sent without waiting for a reply, so withdrawing does not block.
        session.call(msg, QDBus::NoBlock);
    }
    // Forgotten even when the bus is gone, so that the next make() asks again.
    m_screenSaverCookie.reset();
}

} // namespace tvx
