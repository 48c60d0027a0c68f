// What a start's command line asks for, and the hand-over buffer file.

#include "common/data_folders.h"
#include "common/product_key.h"
#include "reader/start_request.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tvx;
using namespace tvx::reader;

namespace {

// Opening for writing alone empties an existing file first. The bytes are on disk when this
// returns, as the file closes with its scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An unreadable file and an empty one both give an empty array, so compare the result with content
// that is not empty.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each case starts without a product key.
class HandOverName : public ::testing::Test {
protected:
    // A buffer file name left by an earlier case would spoil the checks that expect no value. If
    // deleting fails, the test body is not run.
    void SetUp() override { ASSERT_TRUE(DeleteProductKey()); }
};

} // namespace

TEST(ReaderCommandLine, WordsAreExactAndOnlyOneArgumentCounts) {
    QTemporaryDir dir;
    const QString doc = dir.filePath(QStringLiteral("книга.txt"));
    writeFile(doc, "Текст.");
    // The arguments stand without the program's name, so an empty list is a plain start.
    struct Case {
        QStringList args;
        CommandWord word;
    };
    const Case cases[] = {
        {{}, CommandWord::None},
        {{QStringLiteral("FileNameInClipboard")}, CommandWord::FileNameInClipboard},
        {{QStringLiteral("SelectTextInClipboard")}, CommandWord::SelectTextInClipboard},
        {{QStringLiteral("TempTextInFile")}, CommandWord::TempTextInFile},
        {{QStringLiteral("test")}, CommandWord::Test},
        {{QStringLiteral("Restart")}, CommandWord::Restart},
        {{QStringLiteral("restart")}, CommandWord::None},
        // Case-sensitive and in full.
        {{QStringLiteral("filenameinclipboard")}, CommandWord::None},
        {{QStringLiteral("FILENAMEINCLIPBOARD")}, CommandWord::None},
        {{QStringLiteral("Test")}, CommandWord::None},
        {{QStringLiteral("TempTextInFile ")}, CommandWord::None},
        {{QStringLiteral("FileNameInClipboardX")}, CommandWord::None},
        {{QString()}, CommandWord::None},
        // Two arguments count as none, even two good ones.
        {{QStringLiteral("FileNameInClipboard"), QStringLiteral("x")}, CommandWord::None},
        {{QStringLiteral("test"), QStringLiteral("test")}, CommandWord::None},
        {{doc, doc}, CommandWord::None},
        // An existing file; a folder or a missing file is no file.
        {{doc}, CommandWord::DesktopFile},
        {{dir.path()}, CommandWord::None},
        {{dir.filePath(QStringLiteral("нет.txt"))}, CommandWord::None},
    };
    // The arguments are joined with a bar in the failure message, so two arguments can be told
    // from one with a blank in it. Test mode is checked on every row and must hold for the exact
    // word alone.
    for (const Case& c : cases) {
        const CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.word, c.word) << c.args.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(isTestMode(line), c.word == CommandWord::Test);
    }
}

TEST(ReaderCommandLine, DesktopFileBecomesAnAbsoluteName) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("a b.txt")), "x");
    // The current folder belongs to the whole process. It is put back right after parsing, before
    // any check, so the name must have been made absolute during the parse and not when it is
    // used.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const CommandLine line = parseCommandLine({QStringLiteral("a b.txt")});
    QDir::setCurrent(saved);
    EXPECT_EQ(line.word, CommandWord::DesktopFile);
    EXPECT_EQ(line.file, QDir(dir.path()).absoluteFilePath(QStringLiteral("a b.txt")));
    EXPECT_EQ(startRequestFor(line), line.file);
}

TEST(ReaderCommandLine, StartRequests) {
    EXPECT_EQ(startRequestFor({CommandWord::None, {}}), QString());
    EXPECT_EQ(startRequestFor({CommandWord::Test, {}}), QString());
    EXPECT_EQ(startRequestFor({CommandWord::Restart, {}}), RestartRequest);
    // A request for a file is its absolute name, which begins with a slash here, so neither this
    // mark nor the one below can be mistaken for a file.
    EXPECT_EQ(startRequestFor({CommandWord::SelectTextInClipboard, {}}), QStringLiteral("@"));
    EXPECT_EQ(startRequestFor({CommandWord::TempTextInFile, {}}),
              QStringLiteral("#TempTextInFile"));
}

TEST_F(HandOverName, KeepsBytesFrom32Up) {
    // The length is given as 9 bytes. The byte 1, the tab, the carriage return and the line feed
    // go, which leaves 5; the blank is 32, the lowest value kept.
    EXPECT_EQ(keepPrintableBytes(std::string("\x01/a b\tc\r\n", 9)), "/a bc");
    // These bytes are above 127 and negative where char is signed. The comparison with 32 has to
    // treat them as unsigned, or every Cyrillic letter would be lost.
    EXPECT_EQ(keepPrintableBytes("\xD0\xBA\xD0\xBD"), "\xD0\xBA\xD0\xBD"); // UTF-8 stays whole
    EXPECT_EQ(keepPrintableBytes(""), "");
}

TEST_F(HandOverName, ReadFromTheBufferFileNamedInTheProductKey) {
    // No value in the key: empty.
    EXPECT_EQ(ReadHandOverName(), QString());
    // This word makes the request read the buffer file, so a name that cannot be read ends as an
    // empty request, the same as a plain start.
    EXPECT_EQ(startRequestFor({CommandWord::FileNameInClipboard, {}}), QString());
    const QString buffer = GetDataFolder() + QStringLiteral("/bufer.dat");
    ASSERT_TRUE(WriteBufferFileName(buffer));
    // Named but missing: empty.
    EXPECT_EQ(ReadHandOverName(), QString());
    // The line end is dropped by the byte filter, while the blank inside the name stays.
    writeFile(buffer, "/home/u/\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0 1.doc\r\n");
    EXPECT_EQ(ReadHandOverName(), QStringLiteral("/home/u/Книга 1.doc"));
    EXPECT_EQ(startRequestFor({CommandWord::FileNameInClipboard, {}}),
              QStringLiteral("/home/u/Книга 1.doc"));
}

TEST_F(HandOverName, WrittenWholeForASecondStart) {
    EXPECT_FALSE(writeHandOverName(QStringLiteral("/x.txt"))); // no value in the key
    const QString buffer = GetDataFolder() + QStringLiteral("/bufer.dat");
    ASSERT_TRUE(WriteBufferFileName(buffer));
    // Longer than the new name, so any remainder of the old content would show up in the
    // comparison of bytes below.
    writeFile(buffer, "an older, much longer content of the buffer file");
    ASSERT_TRUE(writeHandOverName(QStringLiteral("/tmp/Книга.txt")));
    EXPECT_EQ(readFile(buffer), QByteArray("/tmp/\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0.txt"));
    EXPECT_EQ(ReadHandOverName(), QStringLiteral("/tmp/Книга.txt"));
    // A buffer file in a folder that does not exist cannot be written.
    ASSERT_TRUE(WriteBufferFileName(GetDataFolder() + QStringLiteral("/none/bufer.dat")));
    EXPECT_FALSE(writeHandOverName(QStringLiteral("/x.txt")));
}

// What stands in the buffer file's place: only a regular file is read, a
// FIFO does not block the start, and no more is read than a file name can be.
TEST_F(HandOverName, OnlyARegularFileIsReadAndOnlyAsMuchAsANameCanBe) {
    const QString buffer = GetDataFolder() + QStringLiteral("/bufer.dat");
    ASSERT_TRUE(WriteBufferFileName(buffer));
    // One thing to stand at the buffer path: make puts it there, and expected is what reading must
    // then return. The functions refer to the local buffer path, so they must run within this
    // test.
    struct Case {
        const char* name;
        std::function<void()> make;
        QString expected;
    };
    // The device never runs out of bytes, so reading it to its end would not finish. The last row
    // holds 1048576 letters, of which just the first HandOverNameLimit may come back.
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(buffer).constData(), 0600), 0); },
         QString()},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(buffer)); }, QString()},
        {"a link to a device",
         [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), buffer)); }, QString()},
        {"1 MB", [&] { writeFile(buffer, QByteArray(1 << 20, 'a')); },
         QString(static_cast<qsizetype>(HandOverNameLimit), QLatin1Char('a'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row left. The first call takes away a file, a FIFO or a link
        // without touching the link's target, the second an empty folder. The call that does not
        // fit fails, and that is ignored.
        QFile::remove(buffer);
        QDir().rmdir(buffer);
        c.make();
        // Opening a FIFO for reading can wait for a writer that never comes. On its own thread
        // that shows as a timeout instead of stopping the whole test run.
        auto reading = std::async(std::launch::async, [] { return ReadHandOverName(); });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Opening the other end releases the blocked reader, and closing it gives that reader
            // the end of the file. This has to come before leaving the test, because the future's
            // destructor waits for its thread and would hang.
            const int writer = ::open(QFile::encodeName(buffer).constData(), O_WRONLY);
            ::close(writer);
            reading.wait();
            FAIL() << "reading blocked";
        }
        EXPECT_EQ(reading.get(), c.expected);
    }
    QDir().rmdir(buffer);
}

// A link in the buffer file's place is replaced by the name; what it points
// to is left alone.
TEST_F(HandOverName, ALinkAtTheBufferFileIsReplacedNotWrittenThrough) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("precious"));
    writeFile(target, "keep");
    const QString buffer = GetDataFolder() + QStringLiteral("/bufer.dat");
    ASSERT_TRUE(WriteBufferFileName(buffer));
    // A link cannot be made where a file already stands, so one left by an earlier test goes
    // first.
    QFile::remove(buffer);
    ASSERT_TRUE(QFile::link(target, buffer));
    ASSERT_TRUE(writeHandOverName(QStringLiteral("/tmp/x.txt")));
    // Reading follows links, so the content alone would look right even if the name had been
    // written through to the target. The link check and the untouched target rule that out.
    EXPECT_FALSE(QFileInfo(buffer).isSymLink());
    EXPECT_EQ(readFile(buffer), QByteArray("/tmp/x.txt"));
    EXPECT_EQ(readFile(target), QByteArray("keep"));
}

// Holds only while no reader is running for this user. A start with a word and a plain start must
// both report that nobody took the request over.
TEST(HandOff, NoRunningReaderMeansNoHandOff) {
    EXPECT_FALSE(handOffToRunningReader({CommandWord::FileNameInClipboard, {}}));
    EXPECT_FALSE(handOffToRunningReader({CommandWord::None, {}}));
}
