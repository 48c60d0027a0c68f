// The instance lock and the window messages, with a second real process.

#include "common/window_messages.h"
#include "platform/instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tvx;

namespace {

const QString Class = QStringLiteral("TApplication");
const QString Title = QStringLiteral("Окно проверки");

// A helper process; reads its stdout line by line.
class Helper {
public:
    explicit Helper(const QStringList& args) {
        m_process.setProgram(QStringLiteral(TVX_INSTANCE_HELPER));
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        m_process.waitForStarted();
    }
    ~Helper() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // The next line of output, waiting up to 10 s.
    QString line() {
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && timer.elapsed() < 10000)
            if (!m_process.waitForReadyRead(100) && m_process.state() == QProcess::NotRunning &&
                !m_process.canReadLine())
                break;
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

// Runs the helper to completion; its output trimmed.
QString runHelper(const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(QStringLiteral(TVX_INSTANCE_HELPER), args);
    // Spin our event loop meanwhile: the receiver may be this process.
    QElapsedTimer timer;
    timer.start();
    while (p.state() != QProcess::NotRunning && timer.elapsed() < 30000)
        if (!p.waitForFinished(10))
            QCoreApplication::processEvents();
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A raw client socket to `path`, non-blocking; invalid when the queue was full.
UniqueFd rawClient(const QString& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(addr.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return UniqueFd();
    return fd;
}

// A thread joined when it goes, also when a check ends the test early.
struct JoinedThread {
    template <typename F> explicit JoinedThread(F f) : thread(std::move(f)) {}
    ~JoinedThread() { thread.join(); }
    std::thread thread;
};

// Whether the other end has closed the connection within `ms`.
bool closedByPeer(int fd, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char c;
            const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return true;
        }
    }
    return false;
}

} // namespace

class InstanceTest : public QObject {
    Q_OBJECT
private slots:
    void lockIsExclusiveAcrossProcessesAndFreedWhenHolderDies();
    void lockInSameProcessIsExclusiveUntilReleased();
    void sendWaitsForTheHandlerAndGivesItsResult();
    void sendFailsCleanlyWhenTheReceiverDies();
    void postDoesNotWait();
    void bringToFrontReachesTheHandler();
    void receiverInThisProcessHandlesInOrder();
    void staleSocketIsReplacedLiveOneIsNot();
    void foreignFileAtTheSocketPathIsLeftAlone();
    void tooLongRuntimeFolderMeansNoWindow();
    void runtimeFolderFallsBackToPrivateTmpFolder();
    void garbageFromAPeerIsDropped();
    void boundedWaitsGiveUpOnAWindowThatDoesNotAnswer();
    void idleSlowAndFloodingClientsDoNotStopTheWindow();
};

void InstanceTest::lockIsExclusiveAcrossProcessesAndFreedWhenHolderDies() {
    Helper holder({QStringLiteral("lock"), QStringLiteral("MutexTavrinex")});
    QCOMPARE(holder.line(), QStringLiteral("locked"));
    QVERIFY(!InstanceLock::tryCreate(QStringLiteral("MutexTavrinex")));
    QCOMPARE(runHelper({QStringLiteral("lock"), QStringLiteral("MutexTavrinex")}),
             QStringLiteral("busy"));
    // Another name is another lock.
    QVERIFY(InstanceLock::tryCreate(QStringLiteral("MutexOther")));
    // The kernel frees the lock of a killed holder.
    ::kill(static_cast<pid_t>(holder.process().processId()), SIGKILL);
    holder.process().waitForFinished();
    QVERIFY(InstanceLock::tryCreate(QStringLiteral("MutexTavrinex")));
}

void InstanceTest::lockInSameProcessIsExclusiveUntilReleased() {
    {
        auto first = InstanceLock::tryCreate(QStringLiteral("MutexSame"));
        QVERIFY(first);
        QVERIFY(!InstanceLock::tryCreate(QStringLiteral("MutexSame")));
        auto moved = std::move(*first); // moving keeps the lock
        first.reset();
        QVERIFY(!InstanceLock::tryCreate(QStringLiteral("MutexSame")));
    }
    QVERIFY(InstanceLock::tryCreate(QStringLiteral("MutexSame")));
}

void InstanceTest::sendWaitsForTheHandlerAndGivesItsResult() {
    Helper server({QStringLiteral("serve"), Class, Title});
    QCOMPARE(server.line(), QStringLiteral("ready"));
    auto window = RemoteWindow::find(Class, Title);
    QVERIFY(window);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(window->send(7, 400, 5), std::optional<std::int64_t>(401));
    QVERIFY(timer.elapsed() >= 400); // answered after the handler ran
    QCOMPARE(server.line(), QStringLiteral("got 7 400 5"));
    // One connection carries several messages, in order.
    QCOMPARE(window->send(MessageOpenHandedDocument, MessageWParam, 0),
             std::optional<std::int64_t>(MessageWParam));
    QCOMPARE(server.line(), QStringLiteral("got 1126 1000 0"));
    // Another title is another window.
    QVERIFY(!RemoteWindow::find(Class, Title + QStringLiteral("x")));
    QVERIFY(!RemoteWindow::find(QStringLiteral("TOther"), Title));
}

void InstanceTest::sendFailsCleanlyWhenTheReceiverDies() {
    Helper server({QStringLiteral("serve"), Class, Title});
    QCOMPARE(server.line(), QStringLiteral("ready"));
    auto window = RemoteWindow::find(Class, Title);
    QVERIFY(window);
    QCOMPARE(window->send(99, 0, 0), std::nullopt);
    server.process().waitForFinished();
    // Later messages on the dead connection fail too, without a signal ending us.
    QCOMPARE(window->send(1, 0, 0), std::nullopt);
    QVERIFY(!RemoteWindow::find(Class, Title));
}

void InstanceTest::postDoesNotWait() {
    Helper server({QStringLiteral("serve"), Class, Title});
    QCOMPARE(server.line(), QStringLiteral("ready"));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(runHelper({QStringLiteral("post"), Class, Title, QStringLiteral("7"),
                        QStringLiteral("1500"), QStringLiteral("0")}),
             QStringLiteral("posted"));
    QVERIFY(timer.elapsed() < 1500);
    // The receiver still handles it after the sender is gone.
    QCOMPARE(server.line(), QStringLiteral("got 7 1500 0"));
}

void InstanceTest::bringToFrontReachesTheHandler() {
    Helper server({QStringLiteral("serve"), Class, Title});
    QCOMPARE(server.line(), QStringLiteral("ready"));
    auto window = RemoteWindow::find(Class, Title);
    QVERIFY(window);
    QVERIFY(window->bringToFront());
    QCOMPARE(server.line(), QStringLiteral("front"));
    QCOMPARE(window->send(MessageClose, MessageWParam, 0),
             std::optional<std::int64_t>(MessageWParam));
    QVERIFY(server.process().waitForFinished(10000));
    QCOMPARE(server.process().exitCode(), 0);
}

void InstanceTest::receiverInThisProcessHandlesInOrder() {
    MessageWindow window(Class, Title);
    QVERIFY(window.isListening());
    QFileInfo info(window.socketPath());
    QCOMPARE(info.permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QStringList seen;
    window.setHandler([&seen](std::uint32_t n, std::int64_t w, std::int64_t l) -> std::int64_t {
        seen << QStringLiteral("%1/%2/%3").arg(n).arg(w).arg(l);
        return std::int64_t{n} * 2;
    });
    int fronts = 0;
    window.setBringToFrontHandler([&fronts] { ++fronts; });
    QCOMPARE(runHelper({QStringLiteral("send"), Class, Title, QStringLiteral("1125"),
                        QStringLiteral("1000"), QStringLiteral("0")}),
             QStringLiteral("2250"));
    QCOMPARE(runHelper({QStringLiteral("post"), Class, Title, QStringLiteral("1027"),
                        QStringLiteral("1000"), QStringLiteral("-1")}),
             QStringLiteral("posted"));
    QTRY_COMPARE(seen,
                 QStringList({QStringLiteral("1125/1000/0"), QStringLiteral("1027/1000/-1")}));
    QCOMPARE(fronts, 0);
    const QString path = window.socketPath();
    QVERIFY(QFile::exists(path));
}

void InstanceTest::staleSocketIsReplacedLiveOneIsNot() {
    QString path;
    {
        Helper server({QStringLiteral("serve"), Class, Title});
        QCOMPARE(server.line(), QStringLiteral("ready"));
        // A live window of the same class and title is not taken over.
        MessageWindow second(Class, Title);
        QVERIFY(!second.isListening());
        QCOMPARE(runHelper({QStringLiteral("send"), Class, Title, QStringLiteral("5"),
                            QStringLiteral("6"), QStringLiteral("0")}),
                 QStringLiteral("6"));
        path = second.socketPath();
        ::kill(static_cast<pid_t>(server.process().processId()), SIGKILL);
        server.process().waitForFinished();
    }
    QVERIFY(QFile::exists(path)); // left behind by the killed process
    QVERIFY(!RemoteWindow::find(Class, Title));
    QVERIFY(QFile::exists(path)); // a failed search removes nothing
    MessageWindow window(Class, Title);
    QVERIFY(window.isListening());
    window.setHandler(
        [](std::uint32_t, std::int64_t w, std::int64_t) -> std::int64_t { return w; });
    QCOMPARE(runHelper({QStringLiteral("send"), Class, Title, QStringLiteral("5"),
                        QStringLiteral("42"), QStringLiteral("0")}),
             QStringLiteral("42"));
}

void InstanceTest::foreignFileAtTheSocketPathIsLeftAlone() {
    const QString path = windowSocketPath(Class, Title);
    QVERIFY(!path.isEmpty());
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    {
        MessageWindow window(Class, Title);
        QVERIFY(!window.isListening());
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep"));
    f.remove();
}

void InstanceTest::tooLongRuntimeFolderMeansNoWindow() {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QString deep = QString::fromLocal8Bit(saved);
    while (deep.size() < 120)
        deep += QStringLiteral("/abcdefghij");
    QVERIFY(QDir().mkpath(deep));
    QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
    QCOMPARE(windowSocketPath(Class, Title), QString());
    {
        MessageWindow window(Class, Title);
        QVERIFY(!window.isListening());
        QVERIFY(!RemoteWindow::find(Class, Title));
    }
    // The lock still works there: its name is short enough for a file.
    QVERIFY(InstanceLock::tryCreate(QStringLiteral("MutexDeep")));
    qputenv("XDG_RUNTIME_DIR", saved);
}

void InstanceTest::runtimeFolderFallsBackToPrivateTmpFolder() {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QString expected = QStringLiteral("/tmp/tavrinex-%1").arg(getuid());
    // Unset, relative, or a folder others can read: the private /tmp folder.
    QTemporaryDir open;
    QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadOther | QFile::ExeOther);
    for (const QByteArray& value :
         {QByteArray(), QByteArray("relative/dir"), QFile::encodeName(open.path())}) {
        if (value.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", value);
        QCOMPARE(instanceRuntimeFolder(), expected);
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(expected).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
        QCOMPARE(st.st_uid, getuid());
    }
    qputenv("XDG_RUNTIME_DIR", saved);
    QCOMPARE(instanceRuntimeFolder(), QString::fromLocal8Bit(saved));
}

void InstanceTest::garbageFromAPeerIsDropped() {
    MessageWindow window(Class, Title);
    QVERIFY(window.isListening());
    int calls = 0;
    window.setHandler([&calls](std::uint32_t, std::int64_t, std::int64_t) -> std::int64_t {
        ++calls;
        return 0;
    });
    QLocalSocket garbage;
    garbage.connectToServer(window.socketPath());
    QVERIFY(garbage.waitForConnected(5000));
    garbage.write(QByteArray(64, 'x'));
    garbage.flush();
    QTRY_COMPARE(garbage.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(calls, 0);
    // The window still serves well-formed peers.
    QCOMPARE(runHelper({QStringLiteral("send"), Class, Title, QStringLiteral("1"),
                        QStringLiteral("0"), QStringLiteral("0")}),
             QStringLiteral("0"));
    QCOMPARE(calls, 1);
}

void InstanceTest::boundedWaitsGiveUpOnAWindowThatDoesNotAnswer() {
    // This process's event loop does not run while it waits: the window
    // listens but never answers, as a reader stuck in a long step.
    MessageWindow window(Class, Title);
    QVERIFY(window.isListening());
    for (const bool front : {true, false}) {
        auto remote = RemoteWindow::find(Class, Title);
        QVERIFY(remote);
        QElapsedTimer timer;
        timer.start();
        const bool answered =
            front ? remote->bringToFront(std::chrono::milliseconds(300))
                  : remote->send(1, 0, 0, std::chrono::milliseconds(300)).has_value();
        QVERIFY(!answered);
        QVERIFY(remote->timedOut());
        QVERIFY(timer.elapsed() >= 300);
        QVERIFY(timer.elapsed() < 5000);
        // The connection is given up: nothing more goes over it.
        QVERIFY(!remote->post(2, 0, 0));
        QVERIFY(!remote->timedOut());
    }
}

void InstanceTest::idleSlowAndFloodingClientsDoNotStopTheWindow() {
    // The window may open 64 descriptors: fewer than the clients below, more
    // than it needs for the clients it serves at once.
    Helper server({QStringLiteral("serve"), Class, Title, QStringLiteral("64")});
    QCOMPARE(server.line(), QStringLiteral("ready"));
    const QString path = windowSocketPath(Class, Title);

    // A client that sends a whole message, a byte every 200 ms.
    UniqueFd slow = rawClient(path);
    QVERIFY(slow.valid());
    std::atomic<bool> slowCut{false};
    JoinedThread slowSender([&] {
        char request[28] = {'T', 'V', 'X', 'M', 1};
        for (char c : request) {
            if (::send(slow.get(), &c, 1, MSG_NOSIGNAL) != 1) {
                slowCut = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // A client that sends garbage as fast as it can.
    UniqueFd flood = rawClient(path);
    QVERIFY(flood.valid());
    std::atomic<bool> floodCut{false};
    JoinedThread flooder([&] {
        const QByteArray junk(65536, 'x');
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            const ssize_t n =
                ::send(flood.get(), junk.constData(), junk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                floodCut = true;
                return;
            }
            pollfd p{flood.get(), POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
    });
    // Clients that connect and send nothing, more than the window could hold
    // at once; a full queue is tried again.
    std::vector<UniqueFd> idle;
    QElapsedTimer connecting;
    connecting.start();
    while (idle.size() < 150 && connecting.elapsed() < 30000) {
        if (UniqueFd fd = rawClient(path); fd.valid())
            idle.push_back(std::move(fd));
        else
            QThread::msleep(10);
    }
    QCOMPARE(idle.size(), std::size_t(150));

    // A start that comes meanwhile is served.
    QCOMPARE(runHelper({QStringLiteral("send"), Class, Title, QStringLiteral("5"),
                        QStringLiteral("6"), QStringLiteral("0")}),
             QStringLiteral("6"));
    QCOMPARE(server.line(), QStringLiteral("got 5 6 0"));
    // Every idle client is let go, the slow one before its message is whole,
    // the flooding one too.
    for (const UniqueFd& fd : idle)
        QVERIFY(closedByPeer(fd.get(), 20000));
    QTRY_VERIFY_WITH_TIMEOUT(slowCut && floodCut, 20000);
    // And the window still listens.
    QCOMPARE(runHelper({QStringLiteral("send"), Class, Title, QStringLiteral("5"),
                        QStringLiteral("7"), QStringLiteral("0")}),
             QStringLiteral("7"));
    QCOMPARE(server.line(), QStringLiteral("got 5 7 0"));
}

QTEST_GUILESS_MAIN(InstanceTest)
#include "instance_test.moc"
