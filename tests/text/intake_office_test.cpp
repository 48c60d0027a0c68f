// Word-processor documents through a real LibreOffice, and the program runner
// under it.

#include "intake_test_util.h"
#include "platform/process.h"
#include "text/intake/line_steps.h"
#include "text/intake/marked_text.h"
#include "text/intake/word_processor.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace tvx::intake {
namespace {

using namespace test;

// Running processes whose command line holds `needle`.
int processesWith(const QByteArray& needle) {
    int count = 0;
    // Entries under /proc that are not processes have no cmdline file, so the open fails and they
    // are passed over. The same happens to a process that ends between the listing and the open.
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile cmdline(it.next() + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle))
            ++count;
    }
    return count;
}

// Until no such process is left, at most `ms` milliseconds.
bool noneLeft(const QByteArray& needle, int ms = 5000) {
    // Killed processes leave the table a little after the kill, hence the polling every 50 ms. The
    // time is looked at after a scan that found something, so at least one scan is made even with
    // `ms` at 0.
    QElapsedTimer timer;
    timer.start();
    while (processesWith(needle) > 0) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

TEST(ProgramRun, OutcomesAndTheTimeLimit) {
    ensureApplication();
    ProgramRun run = runProgram(QStringLiteral("sh"),
                                {QStringLiteral("-c"), QStringLiteral("echo out; exit 3")}, 10000);
    // A nonzero exit code still counts as Exited; the code is told apart from the outcome, and the
    // output keeps its line end.
    EXPECT_EQ(run.outcome, ProgramRun::Outcome::Exited);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.output, "out\n");

    // An argument is never read by a shell.
    run = runProgram(QStringLiteral("printf"),
                     {QStringLiteral("%s|"), QStringLiteral("a; b $HOME")}, 10000);
    // printf repeats its format for each argument, so the single bar at the end shows that the
    // text came as one argument, with `;` and `$HOME` left as they were.
    EXPECT_EQ(run.output, "a; b $HOME|");

    EXPECT_EQ(runProgram(QStringLiteral("no-such-program-here"), {}, 1000).outcome,
              ProgramRun::Outcome::NotFound);
    // The first run found `sh` by its bare name, yet a full path that does not exist must not fall
    // back to it.
    EXPECT_TRUE(findProgram(QStringLiteral("/no/such/sh")).isEmpty());

    // Past the limit the program and the helpers it started are killed.
    const QByteArray marker =
        "tvx-timeout-" + QByteArray::number(QCoreApplication::applicationPid());
    QElapsedTimer timer;
    timer.start();
    // The `:` command does nothing with its argument; it is there to put the marker into the
    // shell's command line, where noneLeft looks for it. The process id in the marker keeps a
    // parallel run of the tests from matching.
    run = runProgram(
        QStringLiteral("sh"),
        {QStringLiteral("-c"),
         QStringLiteral("sleep 29.7531 & sleep 31.7531; : %1").arg(QString::fromLatin1(marker))},
        300);
    EXPECT_EQ(run.outcome, ProgramRun::Outcome::TimedOut);
    // Both sleeps last about 30 seconds, so a return within 10 shows that the 300 ms limit ended
    // the wait and not the end of the program.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(noneLeft(marker));
    EXPECT_TRUE(noneLeft("sleep 29.7531")); // the helper of the shell
}

// Gives each test its own temporary folder for the work files and the converter's profile.
// GTEST_SKIP in SetUp keeps the test body from running where soffice is missing.
class WordProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        if (findProgram(QStringLiteral("soffice")).isEmpty())
            GTEST_SKIP() << "soffice is not installed";
        // The profile path is unique to the test, so it also serves as the text by which noneLeft
        // finds converters still running.
        m_options.profileFolder = path("profile");
    }
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir m_dir;
    WordProcessorOptions m_options;
};

TEST_F(WordProcessorTest, EveryKindConvertsToTheSameText) {
    for (const char* name : {"sample.doc", "sample.rtf", "sample.docx", "sample.odt"}) {
        SCOPED_TRACE(name);
        // Starts at the opposite of the expected value, so the check below fails if the call
        // leaves `why` unset.
        WordProcessorFailure why = WordProcessorFailure::Failed;
        ASSERT_TRUE(ConvertWithWordProcessor(fixture(name), path("ubufer.txt"), m_options, &why));
        EXPECT_EQ(why, WordProcessorFailure::None);
        const std::string unicode = readAll(path("ubufer.txt"));
        // FF FE is the byte order mark of UTF-16LE, the form in which the converter hands over its
        // text. The two steps below each read the file the step before wrote: ubufer, rtbufer,
        // rbufer.
        ASSERT_EQ(unicode.substr(0, 2), "\xFF\xFE");
        ASSERT_TRUE(ConvertUnicodeFile(path("ubufer.txt"), path("rtbufer.txt")));
        ASSERT_TRUE(NormalizeTextFile(path("rtbufer.txt"), path("rbufer.txt")));
        EXPECT_EQ(readAll(path("rbufer.txt")), sampleText());
    }
}

TEST_F(WordProcessorTest, ANameThatLooksLikeAnOptionIsADocument) {
    // Through a shell the blanks, the semicolon, the quotes and `$(x)` would break this name
    // apart. Taken as an option, it would ask for a PDF, which does not begin with the mark
    // checked below.
    const QString odd = path("--convert-to pdf; $(x) 'q'.doc");
    ASSERT_TRUE(QFile::copy(fixture("sample.doc"), odd));
    ASSERT_TRUE(ConvertWithWordProcessor(odd, path("ubufer.txt"), m_options));
    EXPECT_EQ(readAll(path("ubufer.txt")).substr(0, 2), "\xFF\xFE");
}

TEST_F(WordProcessorTest, RefusedDocumentsLeaveTheOutputAlone) {
    // The output is filled beforehand, so a converter that emptied or removed it before failing
    // would be noticed.
    writeAll(path("ubufer.txt"), "earlier");
    const QString missing = path("missing.doc");
    for (const QString& d : {fixture("corrupt.doc"), missing}) {
        WordProcessorFailure why = WordProcessorFailure::None;
        EXPECT_FALSE(ConvertWithWordProcessor(d, path("ubufer.txt"), m_options, &why))
            << d.toStdString();
        EXPECT_EQ(why, WordProcessorFailure::Failed);
        EXPECT_EQ(readAll(path("ubufer.txt")), "earlier");
    }
}

TEST_F(WordProcessorTest, NoConverterOnThePath) {
    const QByteArray path0 = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    WordProcessorFailure why = WordProcessorFailure::None;
    const bool ok =
        ConvertWithWordProcessor(fixture("sample.doc"), path("ubufer.txt"), m_options, &why);
    // PATH belongs to the whole process, so it is put back before the first check; the result
    // waits in `ok` until then.
    qputenv("PATH", path0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(why, WordProcessorFailure::NoConverter);
    EXPECT_FALSE(QFile::exists(path("ubufer.txt")));
}

TEST_F(WordProcessorTest, AConverterPastItsTimeIsKilled) {
    m_options.timeoutMs = 700; // started, but far from done
    WordProcessorFailure why = WordProcessorFailure::None;
    EXPECT_FALSE(
        ConvertWithWordProcessor(fixture("sample.doc"), path("ubufer.txt"), m_options, &why));
    EXPECT_EQ(why, WordProcessorFailure::Failed);
    EXPECT_FALSE(QFile::exists(path("ubufer.txt")));
    // No converter of this profile outlives the call, and the profile it
    // left behind still serves the next conversion.
    EXPECT_TRUE(noneLeft(QFile::encodeName(m_options.profileFolder)));
    m_options.timeoutMs = 60000;
    EXPECT_TRUE(ConvertWithWordProcessor(fixture("sample.doc"), path("ubufer.txt"), m_options));
}

TEST_F(WordProcessorTest, AFreshProfileWhenNoneIsGiven) {
    // SetUp has set a profile folder; emptying it asks the converter to find one for itself.
    m_options.profileFolder.clear();
    ASSERT_TRUE(ConvertWithWordProcessor(fixture("sample.rtf"), path("ubufer.txt"), m_options));
    EXPECT_EQ(readAll(path("ubufer.txt")).substr(0, 2), "\xFF\xFE");
    // The user's own profile was not used.
    EXPECT_FALSE(QDir(QDir::homePath() + QStringLiteral("/.config/libreoffice")).exists());
}

} // namespace
} // namespace tvx::intake
