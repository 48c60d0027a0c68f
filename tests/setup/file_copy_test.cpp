// The copies of an install and the desktop entries' Exec quoting, on real
// files in a private temporary folder.

#include "setup/file_copy.h"
#include "setup/shortcuts.h"
#include "tests/setup/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvx::setup {
namespace {

// Checks the copying done by an install and the quoting of desktop Exec lines. Each copy test
// fills a source folder, runs one of the copy functions and inspects the target folder, both
// inside a temporary folder that is deleted with the fixture. Small helpers write a file with a
// given mode and read back contents and mode. The mode is set by chmod after the write, so the
// umask has no say in it and a read-only file can still be filled.
bool writeFile(const QString& path, const QByteArray& bytes, int mode = 0644) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// A file that can't be opened reads as empty, so the tests compare with contents that are not
// empty.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The mask drops the file type and keeps the permission and set-id bits. The -1 for a missing file
// can't equal a real mode. Links are followed.
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

class FileCopy : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come first: the path of a temporary folder that could not be made is empty, and
        // source() would then be /from/ at the root.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(source()));
        ASSERT_TRUE(QDir().mkpath(target()));
    }
    // Both folders end in a slash, so the tests append file names directly.
    QString source() const { return m_dir.path() + QStringLiteral("/from/"); }
    QString target() const { return m_dir.path() + QStringLiteral("/to/"); }
    QTemporaryDir m_dir;
};

TEST(ProgramFileFilter, NamesAndRunBits) {
    // The columns are the name, the run bit and whether the file is taken. A listed ending is
    // enough in either letter case, but it must match whole: page.HTM is taken and page.html is
    // not. The run bit helps only a name without a dot, so script.sh and .hidden stay out even
    // with it. Only the last ending counts, which is 6 for lib.so.6.
    const std::tuple<const char*, bool, bool> rows[] = {
        {"tavrinexp", true, true},   {"tavrinexp", false, false}, {"TvxTLT.so", false, true},
        {"TvxWord.SO", false, true}, {"1.png", false, true},      {"page.HTM", false, true},
        {"page.html", false, false}, {"shop.url", false, true},   {"a.ico", false, true},
        {"b.bmp", false, true},      {"c.svg", false, true},      {"d.desktop", false, true},
        {"host.json", false, true},  {"bg.js", false, true},      {"add.oxt", false, true},
        {"add.xpi", false, true},    {"add.zip", false, true},    {"test.txt", false, false},
        {"script.sh", true, false},  {".hidden", true, false},    {"lib.so.6", false, false},
    };
    for (auto [name, runBit, taken] : rows)
        EXPECT_EQ(isProgramFile(QString::fromUtf8(name), runBit), taken) << name << runBit;
}

TEST_F(FileCopy, ProgramFilesOfTheFolderOnlyWithModesAndAnnouncements) {
    ASSERT_TRUE(writeFile(source() + QStringLiteral("tavrinexp"), "program", 0555));
    ASSERT_TRUE(writeFile(source() + QStringLiteral("1.png"), "picture", 0444));
    ASSERT_TRUE(writeFile(source() + QStringLiteral("notes.txt"), "not taken"));
    ASSERT_TRUE(QDir().mkpath(source() + QStringLiteral("sub")));
    // The .so ending would pass the filter, so its absence below shows that subfolders are not
    // entered.
    ASSERT_TRUE(writeFile(source() + QStringLiteral("sub/inner.so"), "not entered"));
    // An older copy that is read-only is replaced all the same.
    ASSERT_TRUE(writeFile(target() + QStringLiteral("1.png"), "old", 0444));
    QStringList announced;
    CopyProgramFiles(source(), target(), [&](const QString& t) { announced << t; });

    EXPECT_EQ(QDir(target()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("1.png"), QStringLiteral("tavrinexp")}));
    EXPECT_EQ(readFile(target() + QStringLiteral("1.png")), QByteArray("picture"));
    // The source's mode is not carried over: 0444 becomes 0644 and, with the run bits, 0555
    // becomes 0755. The owner can therefore write to the copies.
    EXPECT_EQ(modeOf(target() + QStringLiteral("1.png")), 0644);
    EXPECT_EQ(modeOf(target() + QStringLiteral("tavrinexp")), 0755);
    // Announcements come in name order, 1.png first, although tavrinexp was written first.
    EXPECT_EQ(announced,
              QStringList({QStringLiteral("Копирую:") + source() + QStringLiteral("1.png -> ") +
                               target() + QStringLiteral("1.png"),
                           QStringLiteral("Копирую:") + source() + QStringLiteral("tavrinexp -> ") +
                               target() + QStringLiteral("tavrinexp")}));
}

TEST_F(FileCopy, TreeOfAnyDepthWithoutLoopsOrSpecialFiles) {
    ASSERT_TRUE(QDir().mkpath(source() + QStringLiteral("a/b/c")));
    ASSERT_TRUE(writeFile(source() + QStringLiteral("a/b/c/deep.txt"), "deep", 0400));
    ASSERT_TRUE(writeFile(source() + QStringLiteral(".hidden"), "hidden"));
    ASSERT_TRUE(QDir().mkpath(source() + QStringLiteral("empty")));
    // A link back to the top, a link to a file, a pipe nobody writes to.
    ASSERT_EQ(::symlink("..", QFile::encodeName(source() + QStringLiteral("a/up")).constData()), 0);
    // A relative link is resolved from its own folder, so this one leads to a/b/c/deep.txt, and
    // a/up leads to the source folder itself. Following a/up would descend into a/up/a/up without
    // end.
    ASSERT_EQ(::symlink("b/c/deep.txt",
                        QFile::encodeName(source() + QStringLiteral("a/link.txt")).constData()),
              0);
    // Opening a pipe for reading waits for a writer, so a copy that tried it would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(source() + QStringLiteral("pipe")).constData(), 0644), 0);
    int copies = 0;
    CopyFolderTree(source(), target(), [&](const QString&) { ++copies; });

    // The three are deep.txt, link.txt and .hidden. Folders are made without an announcement.
    EXPECT_EQ(copies, 3);
    EXPECT_EQ(readFile(target() + QStringLiteral("a/b/c/deep.txt")), QByteArray("deep"));
    // From 0400, so group and others gain the right to read as well.
    EXPECT_EQ(modeOf(target() + QStringLiteral("a/b/c/deep.txt")), 0644);
    EXPECT_EQ(readFile(target() + QStringLiteral("a/link.txt")), QByteArray("deep"));
    EXPECT_EQ(readFile(target() + QStringLiteral(".hidden")), QByteArray("hidden"));
    EXPECT_TRUE(QFileInfo(target() + QStringLiteral("empty")).isDir());
    EXPECT_FALSE(QFileInfo::exists(target() + QStringLiteral("a/up")));
    EXPECT_FALSE(QFileInfo::exists(target() + QStringLiteral("pipe")));
}

TEST_F(FileCopy, KeepExistingLeavesTheUsersFile) {
    ASSERT_TRUE(writeFile(source() + QStringLiteral("ssread.dat"), "default"));
    ASSERT_TRUE(copyFile(source() + QStringLiteral("ssread.dat"),
                         target() + QStringLiteral("ssread.dat"), Overwrite::KeepExisting));
    EXPECT_EQ(readFile(target() + QStringLiteral("ssread.dat")), QByteArray("default"));
    ASSERT_TRUE(writeFile(target() + QStringLiteral("ssread.dat"), "mine"));
    // Keeping the user's file counts as success, so the result doesn't tell whether anything was
    // copied.
    ASSERT_TRUE(copyFile(source() + QStringLiteral("ssread.dat"),
                         target() + QStringLiteral("ssread.dat"), Overwrite::KeepExisting));
    EXPECT_EQ(readFile(target() + QStringLiteral("ssread.dat")), QByteArray("mine"));
    EXPECT_FALSE(copyFile(source() + QStringLiteral("absent"), target() + QStringLiteral("x"),
                          Overwrite::Replace));
    // A failed copy must leave no x behind, and listing hidden files would show a leftover with a
    // dot name too.
    EXPECT_EQ(QDir(target()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("ssread.dat")}));
}

TEST_F(FileCopy, AProgramThatIsRunningIsReplaced) {
    // Writing into a running program's file fails (ETXTBSY); the copy replaces it.
    const QString program = target() + QStringLiteral("runner");
    // A private copy of the program, so that the file replaced below is not the system's own.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess running;
    running.start(program, {QStringLiteral("30")});
    // The file is busy only once the program really runs, so the copy must wait for this.
    ASSERT_TRUE(running.waitForStarted());
    ASSERT_TRUE(writeFile(source() + QStringLiteral("runner"), "new program", 0755));
    // An EXPECT, so that the program is still killed if the copy fails.
    EXPECT_TRUE(copyFile(source() + QStringLiteral("runner"), program, Overwrite::Replace));
    EXPECT_EQ(readFile(program), QByteArray("new program"));
    running.kill();
    running.waitForFinished();
}

TEST(DesktopExec, ArgumentsQuotedAsTheEntriesAsk) {
    // A space, a parenthesis, a quote, a dollar sign, a backtick or a backslash puts the argument
    // in quotes, and the last four also get a backslash in front. A percent sign is doubled but
    // needs no quotes: /p/100% becomes /p/100%%. An empty argument is written as a pair of quotes,
    // or it would vanish from the line.
    const std::tuple<const char*, QStringList, const char*> rows[] = {
        {"/opt/Oml/TavrinexNew/tavrinexp", {}, "/opt/Oml/TavrinexNew/tavrinexp"},
        {"/home/u/Мои программы/tavrinexp", {}, "\"/home/u/Мои программы/tavrinexp\""},
        {"xdg-open", {QStringLiteral("/h/a b.html")}, "xdg-open \"/h/a b.html\""},
        {"/p/$HOME/x", {}, "\"/p/\\$HOME/x\""},
        {"/p/a\"b`c\\d", {}, "\"/p/a\\\"b\\`c\\\\d\""},
        {"/p/100%", {}, "/p/100%%"},
        {"/p/(1)", {QString()}, "\"/p/(1)\" \"\""},
    };
    for (const auto& [program, arguments, line] : rows)
        EXPECT_EQ(desktopExecLine(QString::fromUtf8(program), arguments), QString::fromUtf8(line))
            << program;
    // In the file the line is a string value: its backslashes doubled again.
    const QString entry = desktopEntryText(QStringLiteral("N"), QString(),
                                           {QStringLiteral("/p/a\\b c"), {}, {}, {}}, QString());
    // The path has one backslash: quoting makes it two and the string value four, which this
    // literal spells as eight. The line breaks at both ends make sure that the whole line is
    // matched.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/p/a\\\\\\\\b c\"\n")))
        << entry.toStdString();
}

} // namespace
} // namespace tvx::setup
