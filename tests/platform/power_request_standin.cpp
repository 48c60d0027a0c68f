// A stand-in for the desktop's screen-saver service and for logind's
// inhibitor, for the power-request tests on a private bus. Every call it
// receives is printed on stdout, one line each, fields separated by TAB:
//   Inhibit APP REASON COOKIE       UnInhibit COOKIE
//   SleepInhibit WHAT WHO WHY MODE ID   SleepRelease ID   (the caller closed the descriptor)
// After its names are taken it prints "ready".
//
// usage: power_request_standin [--session] [--system] [--delay MS]
//   --session  org.freedesktop.ScreenSaver on the session bus
//   --system   org.freedesktop.login1 on the system bus (DBUS_SYSTEM_BUS_ADDRESS)
//   --delay    answer every Inhibit call MS milliseconds late

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

void record(const QStringList& fields) {
    std::fputs(fields.join(QLatin1Char('\t')).toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Sends `reply` now or after the configured delay.
void answer(const QDBusConnection& bus, const QDBusMessage& reply, int delayMs) {
    if (delayMs <= 0) {
        bus.send(reply);
        return;
    }
    QTimer::singleShot(delayMs, qApp, [bus, reply] { bus.send(reply); });
}

class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit ScreenSaver(int delayMs) : m_delayMs(delayMs) {}

public slots:
    uint Inhibit(const QString& application, const QString& reason, const QDBusMessage& msg) {
        const uint cookie = m_next++;
        record({QStringLiteral("Inhibit"), application, reason, QString::number(cookie)});
        msg.setDelayedReply(true);
        answer(QDBusConnection::sessionBus(), msg.createReply(cookie), m_delayMs);
        return 0;
    }
    void UnInhibit(uint cookie) { record({QStringLiteral("UnInhibit"), QString::number(cookie)}); }

private:
    int m_delayMs;
    uint m_next = 1;
};

class LoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit LoginManager(int delayMs) : m_delayMs(delayMs) {}
    ~LoginManager() override {
        for (auto& n : m_held)
            ::close(static_cast<int>(n->socket()));
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode, const QDBusMessage& msg) {
        const int id = m_next++;
        record({QStringLiteral("SleepInhibit"), what, who, why, mode, QString::number(id)});
        int fds[2];
        if (::pipe(fds) != 0) {
            msg.setDelayedReply(true);
            QDBusConnection::systemBus().send(
                msg.createErrorReply(QDBusError::Failed, QStringLiteral("pipe failed")));
            return {};
        }
        // The caller gets the write end; its closing shows as end of file here.
        auto notifier = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
        QSocketNotifier* n = notifier.get();
        connect(n, &QSocketNotifier::activated, this, [n, id] {
            char byte;
            if (::read(static_cast<int>(n->socket()), &byte, 1) > 0)
                return;
            n->setEnabled(false);
            record({QStringLiteral("SleepRelease"), QString::number(id)});
        });
        m_held.push_back(std::move(notifier));
        msg.setDelayedReply(true);
        QDBusMessage reply = msg.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[1])));
        ::close(fds[1]);
        answer(QDBusConnection::systemBus(), reply, m_delayMs);
        return {};
    }

private:
    int m_delayMs;
    int m_next = 1;
    std::vector<std::unique_ptr<QSocketNotifier>> m_held;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int delayMs = 0;
    const qsizetype d = args.indexOf(QStringLiteral("--delay"));
    if (d >= 0 && d + 1 < args.size())
        delayMs = args[d + 1].toInt();

    std::unique_ptr<ScreenSaver> screenSaver;
    std::unique_ptr<LoginManager> login;
    if (args.contains(QStringLiteral("--session"))) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        screenSaver = std::make_unique<ScreenSaver>(delayMs);
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), screenSaver.get(),
                                QDBusConnection::ExportAllSlots) ||
            !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
            std::fputs("cannot register org.freedesktop.ScreenSaver\n", stderr);
            return 1;
        }
    }
    if (args.contains(QStringLiteral("--system"))) {
        QDBusConnection bus = QDBusConnection::systemBus();
        login = std::make_unique<LoginManager>(delayMs);
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/login1"), login.get(),
                                QDBusConnection::ExportAllSlots) ||
            !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
            std::fputs("cannot register org.freedesktop.login1\n", stderr);
            return 1;
        }
    }
    record({QStringLiteral("ready")});
    return app.exec();
}

#include "power_request_standin.moc"
