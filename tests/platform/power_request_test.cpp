// The power request against a private session bus and a private "system"
// bus, both started here with their own configuration, and a stand-in
// service that records every call it gets.

#include "platform/power_request.h"
#include "platform/recording_surface.h"
#include "platform/tick_source.h"
#include "presentation/reading_panel.h"
#include "text/read_text_file.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs PowerRequest against two private dbus-daemon processes, one serving as session bus and one
// as system bus. main starts both and puts their addresses into the environment before anything
// connects. A test then starts a StandIn process that takes the service names and prints a line
// for each call, makes or withdraws a request, and compares those lines with the expected ones.
// Answers and output arrive through the Qt event loop, so waiting is done with spinUntil and
// spinFor. One more test runs this program again as a child without a usable bus.
const QString App = QStringLiteral("Tavrinex");
// Text outside ASCII, so the comparison of recorded lines also covers the way through the bus and
// the UTF-8 output of the service.
const QString Reason = QStringLiteral("Идёт чтение текста");

// Runs the event loop until `done` holds or the time is up.
template <typename F> bool spinUntil(F done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    // The condition is tested before the clock, so one that already holds succeeds without any
    // waiting.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from using a whole processor.
        QThread::msleep(1);
    }
    return true;
}

// Waits the full time whatever happens. Tests use it to give an unwanted further call the chance
// to arrive before they compare the list.
void spinFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A private dbus-daemon; the address it listens on.
class PrivateBus {
public:
    // Any failure on the way returns early and leaves the address empty, which the fixture's SetUp
    // reports.
    explicit PrivateBus(const QString& dir) {
        QDir().mkpath(dir);
        const QString config = dir + QStringLiteral("/bus.conf");
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return;
        // The daemon picks a socket name inside the given folder, so the full address is known
        // only from what it prints. The policy lets any client own any name; without that the
        // service could not take the login1 name, which a normal system bus reserves.
        f.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                               "Configuration 1.0//EN\"\n"
                               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                               "<busconfig>\n"
                               "  <type>session</type>\n"
                               "  <listen>unix:dir=%1</listen>\n"
                               "  <auth>EXTERNAL</auth>\n"
                               "  <policy context=\"default\">\n"
                               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                               "    <allow eavesdrop=\"true\"/>\n"
                               "    <allow own=\"*\"/>\n"
                               "  </policy>\n"
                               "</busconfig>\n")
                    .arg(dir)
                    .toUtf8());
        // Closing flushes the configuration to disk before the daemon reads it.
        f.close();
        // --nofork keeps the daemon a direct child, so that terminate() in the destructor reaches
        // it. --print-address sends the address to its standard output, where it is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                        QStringLiteral("--config-file=") + config});
        if (!m_daemon.waitForStarted(5000))
            return;
        QDeadlineTimer deadline(5000);
        // Waits for a whole line, in steps of 100 ms for about 5 seconds at most, so that no half
        // address is taken.
        while (!m_daemon.canReadLine() && !deadline.hasExpired())
            m_daemon.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
    const QString& address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// The buses live for the whole program: Qt keeps its connection to each bus
// once made, so they must exist before the first use.
std::unique_ptr<QTemporaryDir> g_busDir;
std::unique_ptr<PrivateBus> g_sessionBus;
std::unique_ptr<PrivateBus> g_systemBus;

// The stand-in service and the lines it has printed.
class StandIn {
public:
    // Returns only after "ready" has been seen or the time is up. The service prints it once its
    // names are taken, so a request made afterwards finds somebody to answer. The process inherits
    // the private bus addresses from the environment.
    explicit StandIn(const QStringList& args) {
        // Error messages of the service go straight to the test's own error output, while standard
        // output stays readable here for the recorded calls.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TVX_POWER_STANDIN), args);
        m_ready = spinUntil([&] { return lines().contains(QStringLiteral("ready")); });
    }
    ~StandIn() {
        // The process has to end before the next test starts its own, since both want the same bus
        // names.
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    bool ready() const { return m_ready; }
    // Every recorded line after "ready".
    QStringList calls() {
        QStringList l = lines();
        l.removeAll(QStringLiteral("ready"));
        return l;
    }
    // Counts from the start of the service and not from the previous wait. That is why the tests
    // wait for 2, then 4, then 6. More than n calls also satisfy it, so exact numbers are checked
    // separately.
    bool waitForCalls(qsizetype n) {
        return spinUntil([&] { return calls().size() >= n; });
    }

private:
    QStringList lines() {
        // Takes complete lines only; a partial one stays in the process buffer for the next call.
        // m_lines keeps growing, so earlier calls remain available.
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        return m_lines;
    }
    QProcess m_process;
    QStringList m_lines;
    bool m_ready = false;
};

// The service numbers its cookies from 1 in each new process, so a test knows them in advance: its
// first grant is 1, its second is 2.
QString inhibitLine(int cookie) {
    return QStringLiteral("Inhibit\t%1\t%2\t%3").arg(App, Reason).arg(cookie);
}
QString unInhibitLine(int cookie) {
    return QStringLiteral("UnInhibit\t%1").arg(cookie);
}
// Also fixes what is asked for: sleep and idle together, in the blocking mode.
QString sleepLine(int id) {
    return QStringLiteral("SleepInhibit\tsleep:idle\t%1\t%2\tblock\t%3").arg(App, Reason).arg(id);
}
QString releaseLine(int id) {
    return QStringLiteral("SleepRelease\t%1").arg(id);
}

class PowerRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so a missing daemon is
        // reported once instead of as a series of timeouts.
        ASSERT_FALSE(g_sessionBus->address().isEmpty()) << "no private session bus";
        ASSERT_FALSE(g_systemBus->address().isEmpty()) << "no private system bus";
    }
};

TEST_F(PowerRequestTest, ScreenSaverInhibitedWhileMadeAndReleasedOnWithdrawAndDestruction) {
    // Only the session service runs, so the request counts as held with a single grant, although
    // nobody answers for sleep on the system bus.
    StandIn service({QStringLiteral("--session")});
    ASSERT_TRUE(service.ready());
    {
        tvx::PowerRequest request(App, Reason);
        request.make();
        request.make(); // a second request while one is made asks nothing more
        ASSERT_TRUE(spinUntil([&] { return request.isHeld(); }));
        request.withdraw();
        // The second withdrawal must send nothing; an extra UnInhibit would show in the list
        // compared at the end.
        request.withdraw();
        EXPECT_FALSE(request.isHeld());
        // Waits until the first pair is recorded before making the request again, which also fixes
        // the order of the four lines.
        ASSERT_TRUE(service.waitForCalls(2));

        request.make(); // made again, then the object goes away while it is held
        ASSERT_TRUE(spinUntil([&] { return request.isHeld(); }));
    }
    ASSERT_TRUE(service.waitForCalls(4));
    spinFor(200); // nothing further arrives
    EXPECT_EQ(service.calls(),
              QStringList({inhibitLine(1), unInhibitLine(1), inhibitLine(2), unInhibitLine(2)}));
}

TEST_F(PowerRequestTest, WithdrawnBeforeTheAnswerIsUndoneWhenItArrives) {
    StandIn service(
        {QStringLiteral("--session"), QStringLiteral("--delay"), QStringLiteral("300")});
    ASSERT_TRUE(service.ready());
    tvx::PowerRequest request(App, Reason);
    request.make();
    // The service records the call on arrival but answers 300 ms later, and the cookie is known
    // only from that answer. The UnInhibit can therefore be sent only after the withdrawal, when
    // the grant finally comes in.
    request.withdraw();
    ASSERT_TRUE(service.waitForCalls(2));
    EXPECT_FALSE(request.isHeld());
    EXPECT_EQ(service.calls(), QStringList({inhibitLine(1), unInhibitLine(1)}));

    // Withdrawn and made again before the answer: the grant is kept.
    request.make();
    request.withdraw();
    request.make();
    ASSERT_TRUE(spinUntil([&] { return request.isHeld(); }));
    spinFor(200);
    // Only one new Inhibit appears for the two calls of make(): the second one takes up the call
    // still under way instead of asking again.
    EXPECT_EQ(service.calls(), QStringList({inhibitLine(1), unInhibitLine(1), inhibitLine(2)}));
}

TEST_F(PowerRequestTest, DestroyedBeforeTheAnswerStillGivesTheGrantBack) {
    StandIn service({QStringLiteral("--session"), QStringLiteral("--system"),
                     QStringLiteral("--delay"), QStringLiteral("200")});
    ASSERT_TRUE(service.ready());
    {
        tvx::PowerRequest request(App, Reason);
        request.make();
        ASSERT_TRUE(service.waitForCalls(2)); // both calls reached the service
    }
    // The request no longer exists, but its answers are still to come. The event loop that runs
    // inside this wait has to receive them and give both grants back.
    ASSERT_TRUE(service.waitForCalls(4));
    const QStringList calls = service.calls();
    EXPECT_EQ(calls.size(), 4);
    // The two services sit on separate buses, so the order of their lines is not fixed; the test
    // asks only that each line is there.
    EXPECT_TRUE(calls.contains(inhibitLine(1)));
    EXPECT_TRUE(calls.contains(unInhibitLine(1)));
    EXPECT_TRUE(calls.contains(sleepLine(1)));
    EXPECT_TRUE(calls.contains(releaseLine(1)));
}

TEST_F(PowerRequestTest, SleepInhibitorHeldUntilWithdrawn) {
    StandIn service({QStringLiteral("--system")});
    ASSERT_TRUE(service.ready());
    tvx::PowerRequest request(App, Reason);
    request.make();
    ASSERT_TRUE(spinUntil([&] { return request.isHeld(); }));
    ASSERT_TRUE(service.waitForCalls(1));
    spinFor(200);
    EXPECT_EQ(service.calls(), QStringList({sleepLine(1)})); // still held
    // There is no release call for this inhibitor. The grant is a descriptor, and the service
    // prints SleepRelease when its end of the pipe reports that the other end was closed.
    request.withdraw();
    ASSERT_TRUE(service.waitForCalls(2));
    EXPECT_EQ(service.calls(), QStringList({sleepLine(1), releaseLine(1)}));

    request.make();
    ASSERT_TRUE(spinUntil([&] { return request.isHeld(); }));
    request.withdraw();
    ASSERT_TRUE(service.waitForCalls(4));
    EXPECT_EQ(service.calls(),
              QStringList({sleepLine(1), releaseLine(1), sleepLine(2), releaseLine(2)}));
}

TEST_F(PowerRequestTest, BusWithoutTheServicesGrantsNothingQuietly) {
    tvx::PowerRequest request(App, Reason);
    int answers = 0;
    // The request itself is the context object, so the connection ends with it and the lambda
    // cannot run after that.
    QObject::connect(&request, &tvx::PowerRequest::answered, &request, [&] { ++answers; });
    request.make();
    // isMade() tells what was asked for and isHeld() what was granted. Here the first is true and
    // the second stays false.
    EXPECT_TRUE(request.isMade());
    // One refusal comes from each bus, as neither has an owner for the name called.
    ASSERT_TRUE(spinUntil([&] { return answers == 2; })); // two refusals
    EXPECT_FALSE(request.isHeld());
    request.withdraw();
    EXPECT_FALSE(request.isMade());
}

// The reading panel makes the request when reading starts and withdraws it
// when reading stops and when the panel goes.
TEST_F(PowerRequestTest, ReadingPanelHoldsTheRequestWhileReading) {
    StandIn service({QStringLiteral("--session"), QStringLiteral("--system")});
    ASSERT_TRUE(service.ready());
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("text.txt")).toStdString();
    std::ofstream(path) << "one two three";
    tvx::TReadTextFile reader;
    reader.setFileName(path);
    reader.OpenText();
    ASSERT_TRUE(reader.FileOpened());

    // Declared before the panel, which receives its address, so that it outlives the panel on any
    // way out of the test. The same holds for the ticks and the view.
    tvx::PowerRequest request(App, Reason);
    tvx::ManualTickSource ticks;
    tvx::RecordingSurface surface;
    tvx::SurfacePanelView view(surface, 800, 600);
    auto panel = std::make_unique<tvx::TVideoPanelLogic>(ticks, view, &request);
    panel->setReadTextFile(&reader);
    panel->StartReading();
    // With both services running, each start of reading adds two lines and each stop two more: 2,
    // 4, 6 and finally 8.
    ASSERT_TRUE(service.waitForCalls(2));
    ASSERT_TRUE(spinUntil([&] { return request.isHeld(); }));
    panel->StopReading();
    ASSERT_TRUE(service.waitForCalls(4));
    // Makes the request a second time, without StartReading() being called here.
    panel->setTimeTest(true);
    ASSERT_TRUE(service.waitForCalls(6));
    ASSERT_TRUE(spinUntil([&] { return request.isHeld(); }));
    // Destroyed while the request is held. The request object lives on, so the two releases that
    // follow must come from the panel's own end.
    panel.reset();
    ASSERT_TRUE(service.waitForCalls(8));
    spinFor(200);
    QStringList calls = service.calls();
    EXPECT_EQ(calls.size(), 8);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_TRUE(calls.contains(inhibitLine(i))) << i;
        EXPECT_TRUE(calls.contains(unInhibitLine(i))) << i;
        EXPECT_TRUE(calls.contains(sleepLine(i))) << i;
        EXPECT_TRUE(calls.contains(releaseLine(i))) << i;
    }
    // Each grant is given back before the next is asked for.
    EXPECT_LT(calls.indexOf(unInhibitLine(1)), calls.indexOf(inhibitLine(2)));
    EXPECT_LT(calls.indexOf(releaseLine(1)), calls.indexOf(sleepLine(2)));
}

// Without any bus: runs this program again with no bus in its environment
// and checks that it stays silent and grants nothing.
TEST(PowerRequestNoBus, NothingAndNoError) {
    // A separate process is needed because Qt in this one keeps the bus connections it has already
    // made.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Points to a socket that does not exist. Merely removing the variable would send the child to
    // the machine's real system bus at its default address.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + g_busDir->path() + QStringLiteral("/no-such-socket"));
    // main looks for this value and runs noBusChild() instead of the tests.
    env.insert(QStringLiteral("TVX_POWER_CHILD"), QStringLiteral("nobus"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(20000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()), QStringLiteral("made 1 held 0\n"));
    // Any warning printed about the missing buses would appear here and fail the test.
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardError()), QString());
}

int noBusChild() {
    int made = 0;
    int held = 0;
    {
        tvx::PowerRequest request(App, Reason);
        request.make();
        // Leaves time for late answers, so that "held 0" is not just the state before one could
        // arrive.
        spinFor(100);
        made = request.isMade() ? 1 : 0;
        held = request.isHeld() ? 1 : 0;
        request.withdraw();
        // Leaves the block with the request made, so the destructor also runs in that state
        // without a bus. The line is printed only after that, so a crash there would lose it.
        request.make(); // destroyed while made
    }
    std::printf("made %d held %d\n", made, held);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Decided before any bus is started, so the child neither starts daemons nor overwrites the
    // addresses it was given.
    if (qEnvironmentVariable("TVX_POWER_CHILD") == QStringLiteral("nobus"))
        return noBusChild();

    g_busDir = std::make_unique<QTemporaryDir>();
    g_sessionBus = std::make_unique<PrivateBus>(g_busDir->path() + QStringLiteral("/session"));
    g_systemBus = std::make_unique<PrivateBus>(g_busDir->path() + QStringLiteral("/system"));
    // Must come before the first use of a bus, since Qt looks up the address when it connects.
    // Services started later inherit both variables.
    qputenv("DBUS_SESSION_BUS_ADDRESS", g_sessionBus->address().toUtf8());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", g_systemBus->address().toUtf8());

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The daemons are stopped while the application object still exists, and the folder goes last
    // because their sockets lie in it.
    g_systemBus.reset();
    g_sessionBus.reset();
    g_busDir.reset();
    return result;
}
