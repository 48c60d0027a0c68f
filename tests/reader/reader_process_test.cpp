// The reader program started as real processes: the first start takes the
// instance lock and shows its window; a second start hands its request to it
// and ends once the first has handled it.

#include "common/data_folders.h"
#include "common/product_key.h"
#include "common/window_messages.h"
#include "held_page_server.h"
#include "platform/codepage.h"
#include "platform/instance.h"
#include "reader/start_request.h"
#include "settings/display_settings.h"
#include "settings/settings_file.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tvx;

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A text of `sentences` sentences, each naming its word and number.
QByteArray textOf(const QString& word, int sentences) {
    QString text;
    for (int i = 1; i <= sentences; ++i)
        text += QStringLiteral("%1 номер %2 идёт медленно. ").arg(word).arg(i);
    return QByteArray::fromStdString(codepage::fromUnicode(text, 1251));
}

QString dataFile(const QString& name) {
    return GetDataFolder() + QLatin1Char('/') + name;
}

// Entries of index.dat: the offsets of the sentences, of the final line break
// that intake adds, and of the end.
int indexEntries() {
    return static_cast<int>(readFile(dataFile(QStringLiteral("index.dat"))).size() / 4);
}

class Reader {
public:
    explicit Reader(
        const QStringList& args, const QString& folder = {},
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        m_process.setProgram(QStringLiteral(TVX_READER_PROGRAM));
        m_process.setProcessEnvironment(environment);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        if (!folder.isEmpty())
            m_process.setWorkingDirectory(folder);
        m_process.start();
        m_process.waitForStarted();
    }
    ~Reader() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool running() { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    // Waits for the end; true when it ended by itself with status 0.
    bool finishes(int ms = 60000) {
        return m_process.waitForFinished(ms) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

// The running reader's window, once its message loop answers.
std::optional<RemoteWindow> waitForWindow(Reader& reader) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000 && reader.running()) {
        if (auto window = RemoteWindow::find(reader::ApplicationClass, reader::ApplicationTitle)) {
            // Answered from the loop, so after the first showing acted.
            if (window->send(MessageSpeedIndicator, MessageWParam, 0))
                return window;
        }
        QThread::msleep(20);
    }
    return std::nullopt;
}

// A thread joined when it goes, also when a check ends the test early.
struct JoinedThread {
    template <typename F> explicit JoinedThread(F f) : thread(std::move(f)) {}
    ~JoinedThread() { thread.join(); }
    std::thread thread;
};

using std::chrono::milliseconds;

// Asks the reader to close, as setup does, and waits for its end.
bool closeReader(Reader& reader) {
    auto window = RemoteWindow::find(reader::ApplicationClass, reader::ApplicationTitle);
    if (!window || !window->send(MessageClose, MessageWParam, 0))
        return false;
    return reader.finishes();
}

// A reader that another program started detached: this process is made the
// subreaper of its descendants, so such a reader is its child. Killed by
// its id and reaped when it is still there at the end.
class AdoptedReader {
public:
    AdoptedReader() = default;
    AdoptedReader(const AdoptedReader&) = delete;
    AdoptedReader& operator=(const AdoptedReader&) = delete;
    ~AdoptedReader() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }

    // Waits until a child of this process other than `except` runs the
    // reader program, and takes it; false after the limit.
    bool appears(pid_t except, int ms = 60000) {
        const QString program = QFileInfo(QStringLiteral(TVX_READER_PROGRAM)).canonicalFilePath();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
            for (const QString& entry : entries) {
                bool number = false;
                const pid_t pid = entry.toInt(&number);
                if (!number || pid == except || parentOf(pid) != ::getpid())
                    continue;
                // Until its exec the child still runs the program that made it.
                const QString exe =
                    QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
                if (exe == program) {
                    m_pid = pid;
                    return true;
                }
            }
            QThread::msleep(20);
        }
        return false;
    }

    // Its command-line arguments after the program.
    QStringList arguments() const {
        QStringList args =
            QString::fromLocal8Bit(readFile(QStringLiteral("/proc/%1/cmdline").arg(m_pid)))
                .split(QChar(0));
        if (!args.isEmpty() && args.last().isEmpty())
            args.removeLast();
        if (!args.isEmpty())
            args.removeFirst();
        return args;
    }

    // Its window once its message loop answers; nothing when it ended first
    // or after the limit.
    std::optional<RemoteWindow> window(int ms = 60000) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms && running()) {
            if (auto w = RemoteWindow::find(reader::ApplicationClass, reader::ApplicationTitle)) {
                if (w->send(MessageSpeedIndicator, MessageWParam, 0))
                    return w;
            }
            QThread::msleep(20);
        }
        return std::nullopt;
    }

    // Waits for its end; true when it ended by itself with status 0.
    bool finishes(int ms = 60000) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            QThread::msleep(20);
        }
        return false;
    }

private:
    bool running() const {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }
    // The parent's id from /proc/PID/stat ("pid (name) state ppid ..."); -1
    // when the process is gone.
    static pid_t parentOf(pid_t pid) {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            return -1;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        return fields.size() > 1 ? static_cast<pid_t>(fields[1].toInt()) : -1;
    }

    pid_t m_pid = 0;
};

// Descendants that lose their parent become this process's children while
// an object lives.
struct SubreaperScope {
    SubreaperScope() { ok = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
    ~SubreaperScope() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    SubreaperScope(const SubreaperScope&) = delete;
    SubreaperScope& operator=(const SubreaperScope&) = delete;
    bool ok = false;
};

} // namespace

class ReaderProcessTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void twoStartsWithFileNameInClipboardLeaveOneReader();
    void secondStartsThatOnlyBringTheReaderToTheFront();
    void firstStartWithoutAKnownWordOpensNothing();
    void testModeWritesTheTranslationListsAtExit();
    void startWhileTheLockIsHeldWithoutAWindowRunsAsFurtherInstance();
    void filesFromTheDesktopOpenAndHandOver();
    void closeRequestEndsTheReaderWhileAQuestionIsOpen();
    void secondStartWaitsWhileTheFirstLoadsAPage();
    void twoReadersStartedAtOnceLeaveOneRunning();
    void startThatFindsTheLockHeldWaitsForTheWindowOrTheLock();
    void handOffGivesUpOnAReaderThatDoesNotAnswer();
    void startRunsAsFurtherInstanceWhenTheReaderNeverAnswers();
    void restartThroughSstartComesBackInANewReaderOnTheSameSentence();

private:
    QTemporaryDir m_docs;
    QString m_docA, m_docB;
    static constexpr int SentencesA = 300;
    static constexpr int SentencesB = 40;
};

void ReaderProcessTest::initTestCase() {
    m_docA = m_docs.filePath(QStringLiteral("альфа.txt"));
    m_docB = m_docs.filePath(QStringLiteral("бета документ.txt"));
    writeFile(m_docA, textOf(QStringLiteral("Альфа"), SentencesA));
    writeFile(m_docB, textOf(QStringLiteral("Бета"), SentencesB));
    QVERIFY(WriteBufferFileName(dataFile(QStringLiteral("bufer.dat"))));
}

void ReaderProcessTest::init() {
    // Slow reading, so no text ends while a test runs.
    TDisplaySettings s = startupSettings();
    s.setSpeedDelay(121);
    SaveSettings(s);
    QFile::remove(dataFile(QStringLiteral("index.dat")));
    QFile::remove(dataFile(QStringLiteral("rbufer.txt")));
    QFile::remove(dataFile(QStringLiteral("rbuferp.txt")));
}

void ReaderProcessTest::twoStartsWithFileNameInClipboardLeaveOneReader() {
    writeFile(dataFile(QStringLiteral("bufer.dat")), QFile::encodeName(m_docA) + "\r\n");
    Reader first({QStringLiteral("FileNameInClipboard")});
    QVERIFY(waitForWindow(first));
    QCOMPARE(indexEntries(), SentencesA + 2);

    writeFile(dataFile(QStringLiteral("bufer.dat")), QFile::encodeName(m_docB) + "\r\n");
    Reader second({QStringLiteral("FileNameInClipboard")});
    QVERIFY(second.finishes());
    // The second start ended only after the first had opened the document.
    QCOMPARE(indexEntries(), SentencesB + 2);
    QVERIFY(readFile(dataFile(QStringLiteral("rbufer.txt")))
                .contains(QByteArray::fromStdString(
                    codepage::fromUnicode(QStringLiteral("Бета номер 40"), 1251))));
    QVERIFY(first.running());
    QVERIFY(closeReader(first));
    // The settings were saved at close.
    QCOMPARE(QFileInfo(SettingsFileName()).size(), qint64(TDisplaySettings::Size));
}

void ReaderProcessTest::secondStartsThatOnlyBringTheReaderToTheFront() {
    writeFile(dataFile(QStringLiteral("bufer.dat")), QFile::encodeName(m_docA));
    Reader first({QStringLiteral("FileNameInClipboard")});
    QVERIFY(waitForWindow(first));
    const QByteArray index = readFile(dataFile(QStringLiteral("index.dat")));
    QCOMPARE(index.size() / 4, SentencesA + 2);

    // A sender writes its text, and the buffer names another document: none
    // of these starts may change what the running reader reads.
    writeFile(dataFile(QStringLiteral("rbufer.txt")), textOf(QStringLiteral("Гамма"), 5));
    writeFile(dataFile(QStringLiteral("bufer.dat")), QFile::encodeName(m_docB));
    const QList<QStringList> starts = {
        {QStringLiteral("TempTextInFile")},
        {QStringLiteral("test")},
        {},
        {QStringLiteral("filenameinclipboard")},
        {QStringLiteral("FileNameInClipboard"), QStringLiteral("x")},
        {QStringLiteral("FileNameInClipboard"), QStringLiteral("FileNameInClipboard")},
    };
    for (const QStringList& args : starts) {
        Reader second(args);
        QVERIFY2(second.finishes(), qPrintable(args.join(QLatin1Char(' '))));
        QCOMPARE(readFile(dataFile(QStringLiteral("index.dat"))), index);
        QVERIFY(first.running());
    }
    QVERIFY(closeReader(first));
}

void ReaderProcessTest::firstStartWithoutAKnownWordOpensNothing() {
    writeFile(dataFile(QStringLiteral("bufer.dat")), QFile::encodeName(m_docA));
    const QList<QStringList> starts = {
        {QStringLiteral("filenameinclipboard")},
        {QStringLiteral("FileNameInClipboard"), QStringLiteral("x")},
        {},
    };
    for (const QStringList& args : starts) {
        Reader first(args);
        QVERIFY2(waitForWindow(first), qPrintable(args.join(QLatin1Char(' '))));
        QVERIFY(!QFile::exists(dataFile(QStringLiteral("index.dat"))));
        QVERIFY(closeReader(first));
    }
}

void ReaderProcessTest::testModeWritesTheTranslationListsAtExit() {
    QTemporaryDir testFolder, plainFolder;
    {
        Reader first({QStringLiteral("test")}, testFolder.path());
        QVERIFY(waitForWindow(first));
        QVERIFY(!QFile::exists(testFolder.filePath(QStringLiteral("sRusNew.txt"))));
        QVERIFY(closeReader(first));
    }
    QVERIFY(QFile::exists(testFolder.filePath(QStringLiteral("sRusNew.txt"))));
    QVERIFY(!QFile::exists(dataFile(QStringLiteral("index.dat")))); // nothing was opened
    {
        Reader first({}, plainFolder.path());
        QVERIFY(waitForWindow(first));
        QVERIFY(closeReader(first));
    }
    QVERIFY(!QFile::exists(plainFolder.filePath(QStringLiteral("sRusNew.txt"))));
}

void ReaderProcessTest::startWhileTheLockIsHeldWithoutAWindowRunsAsFurtherInstance() {
    // This process stands for a first reader between its lock and its window.
    auto lock = InstanceLock::tryCreate(reader::MutexName);
    QVERIFY(lock);
    writeFile(dataFile(QStringLiteral("bufer.dat")), QFile::encodeName(m_docA));
    Reader further({QStringLiteral("FileNameInClipboard")});
    QVERIFY(waitForWindow(further));
    QCOMPARE(indexEntries(), SentencesA + 2);
    QVERIFY(closeReader(further));
}

void ReaderProcessTest::filesFromTheDesktopOpenAndHandOver() {
    writeFile(dataFile(QStringLiteral("bufer.dat")), QByteArray());
    Reader first({m_docA});
    QVERIFY(waitForWindow(first));
    // Opened as the open command opens a file.
    QVERIFY(QFile::exists(dataFile(QStringLiteral("rbuferp.txt"))));
    QVERIFY(!QFile::exists(dataFile(QStringLiteral("rbufer.txt"))));
    QCOMPARE(indexEntries(), SentencesA + 2);

    // A second start with a file hands its name over.
    Reader second({m_docB});
    QVERIFY(second.finishes());
    QCOMPARE(readFile(dataFile(QStringLiteral("bufer.dat"))), QFile::encodeName(m_docB));
    QCOMPARE(indexEntries(), SentencesB + 2);
    QVERIFY(QFile::exists(dataFile(QStringLiteral("rbufer.txt"))));
    // A file that does not exist is no request.
    Reader third({m_docs.filePath(QStringLiteral("нет.txt"))});
    QVERIFY(third.finishes());
    QCOMPARE(indexEntries(), SentencesB + 2);
    QVERIFY(closeReader(first));
}

void ReaderProcessTest::closeRequestEndsTheReaderWhileAQuestionIsOpen() {
    // A document that cannot be read: the first showing asks its modal
    // question before the message loop runs.
    writeFile(dataFile(QStringLiteral("bufer.dat")),
              QFile::encodeName(m_docs.filePath(QStringLiteral("нет такого.txt"))));
    Reader first({QStringLiteral("FileNameInClipboard")});
    QVERIFY(waitForWindow(first)); // messages are handled under the question
    QVERIFY(closeReader(first));
    // And while a handed-over request asks its question.
    Reader second({});
    QVERIFY(waitForWindow(second));
    Reader third({QStringLiteral("FileNameInClipboard")}); // waits for the answer
    QThread::msleep(300);
    QVERIFY(third.running());
    QVERIFY(closeReader(second));
    QVERIFY(third.finishes());
}

void ReaderProcessTest::secondStartWaitsWhileTheFirstLoadsAPage() {
    // The first reader's page dialog runs its modal loop while the server
    // holds the page; a second start's request meanwhile waits, and the
    // second start ends only once the page and then its document are open.
    test::HeldPageServer server;
    server.setPage(QStringLiteral("/slow.html"), "<p>Медленная страница.</p>");
    writeFile(dataFile(QStringLiteral("bufer.dat")),
              server.url(QStringLiteral("/slow.html")).toUtf8() + "\r\n");
    Reader first({QStringLiteral("FileNameInClipboard")});
    QTRY_VERIFY_WITH_TIMEOUT(server.heldCount() == 1, 60000);

    writeFile(dataFile(QStringLiteral("bufer.dat")), QFile::encodeName(m_docB) + "\r\n");
    Reader second({QStringLiteral("FileNameInClipboard")});
    QTest::qWait(500);
    QVERIFY(second.running());                                       // still waiting for its answer
    QVERIFY(!QFile::exists(dataFile(QStringLiteral("rbufer.txt")))); // nothing opened inside
    QCOMPARE(server.requested().size(), 1);

    server.release(QStringLiteral("/slow.html"));
    QVERIFY(second.finishes()); // the answer was on its way: nothing more to serve
    QCOMPARE(indexEntries(), SentencesB + 2);
    QVERIFY(readFile(dataFile(QStringLiteral("rbufer.txt")))
                .contains(QByteArray::fromStdString(
                    codepage::fromUnicode(QStringLiteral("Бета номер 40"), 1251))));
    QVERIFY(first.running());
    QVERIFY(closeReader(first));
}

void ReaderProcessTest::twoReadersStartedAtOnceLeaveOneRunning() {
    for (int round = 0; round < 20; ++round) {
        Reader a({}), b({});
        // One of them hands off to the other and ends.
        Reader* left = nullptr;
        QElapsedTimer timer;
        timer.start();
        while (!left && timer.elapsed() < 60000) {
            if (a.finishes(25))
                left = &b;
            else if (b.finishes(25))
                left = &a;
        }
        QVERIFY2(left, qPrintable(QStringLiteral("round %1: both run").arg(round)));
        QVERIFY2(left->running(), qPrintable(QStringLiteral("round %1").arg(round)));
        QVERIFY(waitForWindow(*left));
        QVERIFY(closeReader(*left));
    }
}

void ReaderProcessTest::startThatFindsTheLockHeldWaitsForTheWindowOrTheLock() {
    // This process stands for a first reader that holds the lock.
    std::optional<InstanceLock> held = InstanceLock::tryCreate(reader::MutexName);
    QVERIFY(held);
    std::optional<InstanceLock> lock;
    QElapsedTimer timer;
    timer.start();
    // No window comes: given up after the wait.
    QVERIFY(!reader::waitForRunningReader(lock, milliseconds(300)));
    QVERIFY(!lock);
    QVERIFY(timer.elapsed() >= 300);

    // The window comes while the start waits: it is found.
    {
        std::atomic<bool> found{false}, done{false};
        JoinedThread start([&] {
            std::optional<InstanceLock> none;
            found = reader::waitForRunningReader(none, milliseconds(20000)).has_value();
            done = true;
        });
        QThread::msleep(300);
        MessageWindow window(reader::ApplicationClass, reader::ApplicationTitle);
        QVERIFY(window.isListening());
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(found);
    }

    // The holder ends while the start waits: the start takes the lock.
    std::atomic<bool> done{false};
    timer.restart();
    JoinedThread start([&] {
        reader::waitForRunningReader(lock, milliseconds(20000));
        done = true;
    });
    QThread::msleep(300);
    held.reset();
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    QVERIFY(lock);
    QVERIFY(timer.elapsed() < 10000);
}

void ReaderProcessTest::handOffGivesUpOnAReaderThatDoesNotAnswer() {
    MessageWindow window(reader::ApplicationClass, reader::ApplicationTitle);
    QVERIFY(window.isListening());
    const reader::CommandLine fileName{reader::CommandWord::FileNameInClipboard, {}};
    QElapsedTimer timer;

    // A reader stuck in a long step: its loop does not run while the start
    // waits, so not even the bringing to the front is answered.
    {
        auto running = RemoteWindow::find(reader::ApplicationClass, reader::ApplicationTitle);
        QVERIFY(running);
        timer.start();
        QVERIFY(!reader::handOffToRunningReader(*running, fileName, milliseconds(300)));
        QVERIFY(timer.elapsed() >= 300);
        QVERIFY(timer.elapsed() < 10000);
    }
    QTest::qWait(300); // the stuck reader takes up what it missed

    // A reader that comes to the front and then answers the request, or never does.
    for (const bool answers : {true, false}) {
        int fronts = 0;
        std::vector<MessageWindow::Reply> held;
        window.setBringToFrontHandler([&fronts] { ++fronts; });
        window.setDeferringHandler([&](std::uint32_t number, std::int64_t, std::int64_t,
                                       const MessageWindow::Reply& reply) {
            QCOMPARE(number, MessageOpenHandedDocument);
            if (answers)
                reply(MessageWParam);
            else
                held.push_back(reply);
        });
        std::atomic<int> handedOff{-1};
        timer.restart();
        {
            JoinedThread start([&] {
                auto running =
                    RemoteWindow::find(reader::ApplicationClass, reader::ApplicationTitle);
                handedOff = running &&
                            reader::handOffToRunningReader(*running, fileName, milliseconds(500));
            });
            QTRY_VERIFY_WITH_TIMEOUT(handedOff != -1, 10000);
        }
        QCOMPARE(handedOff.load(), answers ? 1 : 0);
        QCOMPARE(fronts, 1);
        QCOMPARE(held.size(), answers ? std::size_t(0) : std::size_t(1));
        if (!answers)
            QVERIFY(timer.elapsed() >= 500);
    }
}

void ReaderProcessTest::startRunsAsFurtherInstanceWhenTheReaderNeverAnswers() {
    // This process stands for a reader stuck in a long step: it holds the
    // lock and its window listens, but its loop does not run, so nothing is
    // answered. The start waits the hand-off's bound (shortened here to 1 s)
    // and then runs on its own and opens its document.
    auto lock = InstanceLock::tryCreate(reader::MutexName);
    QVERIFY(lock);
    MessageWindow stuck(reader::ApplicationClass, reader::ApplicationTitle);
    QVERIFY(stuck.isListening());
    writeFile(dataFile(QStringLiteral("bufer.dat")), QFile::encodeName(m_docA));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TVX_HANDOFF_WAIT_MS"), QStringLiteral("1000"));
    QElapsedTimer timer;
    timer.start();
    Reader further({QStringLiteral("FileNameInClipboard")}, {}, environment);
    while (indexEntries() != SentencesA + 2 && further.running() && timer.elapsed() < 60000)
        QThread::msleep(20);
    QCOMPARE(indexEntries(), SentencesA + 2);
    QVERIFY(timer.elapsed() >= 1000);
    QVERIFY(further.running());
}

void ReaderProcessTest::restartThroughSstartComesBackInANewReaderOnTheSameSentence() {
    SubreaperScope adopting;
    QVERIFY(adopting.ok);
    // The user read this document before, up to its sentence 200.
    const QByteArray bytes = readFile(m_docA);
    const auto offsetOf = [&bytes](const QString& text) {
        return bytes.indexOf(QByteArray::fromStdString(codepage::fromUnicode(text, 1251)));
    };
    const qsizetype seeded = offsetOf(QStringLiteral("Альфа номер 200 "));
    QVERIFY(seeded > 0);
    const QFileInfo doc(m_docA);
    QVERIFY(writeProductValue(QStringLiteral("LastDocument"), m_docA));
    QVERIFY(writeProductValue(QStringLiteral("LastPosition"), QString::number(seeded)));
    QVERIFY(writeProductValue(QStringLiteral("LastDocumentSize"), QString::number(doc.size())));
    QVERIFY(writeProductValue(QStringLiteral("LastDocumentTime"),
                              QString::number(doc.lastModified().toMSecsSinceEpoch())));

    Reader first({m_docA});
    QVERIFY(waitForWindow(first));
    QElapsedTimer opened;
    opened.start();
    while (indexEntries() != SentencesA + 2 && opened.elapsed() < 60000)
        QThread::msleep(20);
    QCOMPARE(indexEntries(), SentencesA + 2);

    // What the settings dialog does for a setting that needs a restart: the
    // restarter with the reader's file name and process id, then the close.
    const qint64 firstPid = first.pid();
    QProcess restarter;
    restarter.setProcessChannelMode(QProcess::ForwardedChannels);
    restarter.start(
        QFileInfo(QStringLiteral(TVX_READER_PROGRAM)).absolutePath() + QStringLiteral("/sstart"),
        {QFileInfo(QStringLiteral(TVX_READER_PROGRAM)).fileName(), QString::number(firstPid)});
    QVERIFY(restarter.waitForStarted());
    QVERIFY(closeReader(first));

    // The first reader went on from sentence 200 and recorded where it stood.
    const QString document = readProductValue(QStringLiteral("LastDocument"));
    const int stoppedAt = readProductValue(QStringLiteral("LastPosition")).toInt();
    QCOMPARE(document, m_docA);
    QVERIFY2(stoppedAt > offsetOf(QStringLiteral("Альфа номер 199 ")),
             qPrintable(QString::number(stoppedAt)));

    QVERIFY(restarter.waitForFinished(60000));
    QCOMPARE(restarter.exitStatus(), QProcess::NormalExit);
    QCOMPARE(restarter.exitCode(), 0);
    AdoptedReader second;
    QVERIFY(second.appears(static_cast<pid_t>(firstPid)));
    QCOMPARE(second.arguments(), QStringList{QStringLiteral("Restart")});
    std::optional<RemoteWindow> window = second.window();
    QVERIFY(window);
    // The place is taken once; what the first reader recorded for resuming is
    // cleared, so only the second one's close can record it again.
    QVERIFY(readProductValue(QStringLiteral("RestartText")).isEmpty());
    QVERIFY(writeProductValue(QStringLiteral("LastDocument"), QString()));
    QVERIFY(writeProductValue(QStringLiteral("LastPosition"), QString()));

    QVERIFY(window->send(MessageClose, MessageWParam, 0));
    QVERIFY(second.finishes());
    // It read the same document and stood at rest at the same sentence.
    QCOMPARE(readProductValue(QStringLiteral("LastDocument")), document);
    QCOMPARE(readProductValue(QStringLiteral("LastPosition")).toInt(), stoppedAt);
}

QTEST_GUILESS_MAIN(ReaderProcessTest)
#include "reader_process_test.moc"
