// Bookmark files as the reader writes them: lines the store reads back,
// appends and replacements that keep the old bytes, files that are no
// regular file, and another program appending at the same time.

#include "common/data_folders.h"
#include "controls/bookmark_file.h"
#include "controls/bookmark_store.h"
#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

// POSIX leaves this declaration to the program. posix_spawnp below receives it, so the shell runs
// with the environment of the test.
extern char** environ;

using namespace tvx;

namespace {

// Returns the bytes untouched, line ends included. "<missing>" keeps an absent file apart from an
// empty one.
std::string readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

// Replaces the whole content. The file is closed on return, so the bytes are there for the next
// reader. ASSERT_TRUE needs a void function and leaves only this helper, not the test that called
// it.
void writeAll(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The date is fixed, so two calls with the same arguments format to the same bytes. The
// replacement test relies on that when it builds its expected file.
BookmarkLine line(std::int32_t position, std::string caption = "c", std::string text = "t",
                  std::string comment = {}) {
    return {std::move(caption), std::move(text), std::move(comment),
            toDateTimeDays(QDateTime(QDate(2026, 12, 21), QTime(9, 15, 30))), position};
}

// Reads into a fresh store, so a count cannot include bookmarks from an earlier load.
TZakladkiTextFile loaded(const QString& path) {
    TZakladkiTextFile store;
    store.LoadBookmarks(path);
    return store;
}

class BookmarkFileTest : public ::testing::Test {
protected:
    QString path(const char* name = "d.txt") const {
        return m_dir.filePath(QString::fromLatin1(name));
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST(BookmarkLineFormat, WhatIsWrittenIsWhatTheStoreReads) {
    struct Case {
        const char* name;
        BookmarkLine written;
        std::string caption, text, comment; // as the store holds them
    };
    const std::string ru = codepage::fromUtf8("Последняя позиция", 1251);
    // The store finds a field by the first "key=" in the line, so a value holding such a key would
    // capture it. The writer puts a blank before the equals sign: "see text=here" is written as
    // "see text =here". Line breaks in a comment become codes, LF as 1 and CR as 3, so
    // "two\r\nthree" is stored as "two\x03\x01three". In captions and texts they become blanks.
    const Case cases[] = {
        {"plain", line(1200, ru, "some text", ""), ru, "some text", ""},
        {"tabs and control bytes become blanks",
         line(5,
              "a\tb\x01"
              "c",
              "x\ty\nz", "p\tq\x02r"),
         "a b c", "x y z", "p q r"},
        {"comment line breaks kept", line(6, "c", "t", "one\ntwo\r\nthree"), "c", "t",
         "one\x01two\x03\x01three"},
        {"keys inside values do not capture the fields",
         line(7, "see text=here del=1", "model=3 position=9 comment=no", "caption=x datetime=y"),
         "see text =here del =1", "model =3 position =9 comment =no", "caption =x datetime =y"},
        {"negative position", line(-3), "c", "t", ""},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = formatBookmarkLine(c.written);
        // The formatted line carries no line end; the caller adds it. A line feed left inside a
        // value would split the bookmark in two.
        EXPECT_EQ(text.find('\n'), std::string::npos);
        const QString file = dir.filePath(QStringLiteral("one.txt"));
        writeAll(file, text + "\r\n");
        const TZakladkiTextFile store = loaded(file);
        ASSERT_EQ(store.BookmarkCount(), 1);
        const TZakladkaTextFile& b = *store.GetBookmark(0);
        EXPECT_EQ(b.Position, c.written.position);
        EXPECT_EQ(b.Caption, c.caption);
        EXPECT_EQ(b.Text, c.text);
        EXPECT_EQ(b.Comment, c.comment);
        // The date passes through text, so equality is too strict. 1e-9 of a day is under a tenth
        // of a millisecond, while a lost second would be about 1.2e-5.
        EXPECT_NEAR(b.DateTime, c.written.dateTime, 1e-9);
    }
}

TEST_F(BookmarkFileTest, AppendKeepsTheOldBytesAndMakesTheFolder) {
    const QString file = m_dir.filePath(QStringLiteral("bookmarks/d.txt"));
    ASSERT_TRUE(appendBookmark(file, line(1)));
    EXPECT_TRUE(QFileInfo(file).isFile());
    // Old lines of another writer, the last one without its line end.
    const std::string old = readAll(file) + "garbage line\x05\ndel=0\tposition=9\r";
    writeAll(file, old);
    ASSERT_TRUE(appendBookmark(file, line(2)));
    ASSERT_TRUE(appendBookmark(file, line(3)));
    const std::string now = readAll(file);
    ASSERT_EQ(now.compare(0, old.size(), old), 0);
    // A last line without a line feed gets one before the new line starts. Without it,
    // "position=9\r" and the new "del=" would run into one line and a bookmark would be lost.
    EXPECT_EQ(now.substr(old.size(), 5), "\ndel=");
    // The last old line, cut after its carriage return, reads as before.
    const TZakladkiTextFile store = loaded(file);
    // The first line, position 9 and the two appended ones; the garbage line does not count.
    ASSERT_EQ(store.BookmarkCount(), 4);
    EXPECT_EQ(store.GetBookmark(1)->Position, 9);
    EXPECT_EQ(store.GetBookmark(2)->Position, 2);
    EXPECT_EQ(store.GetBookmark(3)->Position, 3);
    // A folder whose parent is missing is not made.
    EXPECT_FALSE(appendBookmark(m_dir.filePath(QStringLiteral("no/such/d.txt")), line(1)));
}

TEST_F(BookmarkFileTest, ReplaceDropsTheLinesOfThatCaptionOnly) {
    const std::string last = "last";
    const std::string other1 = formatBookmarkLine(line(1, "mine")) + "\r\n";
    const std::string resume1 = formatBookmarkLine(line(2, last)) + "\r\n";
    // Starts with the wanted caption and must still stay: captions are compared whole, not by
    // prefix. It also ends in a bare line feed, which has to survive the rewrite.
    const std::string other2 = "del=0\tposition=3\tcaption=lastly\n";
    // Marked deleted and with its fields in another order, yet it goes too: the caption alone
    // decides.
    const std::string resume2 = "del=1\tcaption=last\tposition=4\n";
    writeAll(path(), other1 + resume1 + other2 + resume2);
    ASSERT_TRUE(replaceBookmark(path(), last, line(5, last)));
    // The kept lines come through byte for byte in their old order, and the new line goes to the
    // end, not to the place of the one it replaces.
    EXPECT_EQ(readAll(path()), other1 + other2 + formatBookmarkLine(line(5, last)) + "\r\n");
    // Into a file that does not exist yet.
    ASSERT_TRUE(replaceBookmark(path("new.txt"), last, line(6, last)));
    EXPECT_EQ(loaded(path("new.txt")).BookmarkCount(), 1);
}

TEST_F(BookmarkFileTest, NoRegularFileIsNeitherReadNorReplaced) {
    const QString fifo = path("fifo");
    // Opening a FIFO in the ordinary way waits for somebody at the other end. The calls below must
    // return false; one that opened it like a plain file could hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = path("folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString& p : {fifo, folder}) {
        EXPECT_FALSE(appendBookmark(p, line(1))) << p.toStdString();
        EXPECT_FALSE(replaceBookmark(p, "c", line(1))) << p.toStdString();
    }
    struct stat st {};
    // stat looks at the entry without opening it. A replacement that moved a new file over the old
    // name would have turned the FIFO into a regular file.
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // An empty name is what bookmarkFileFor gives for a document without a name, so the two fit
    // together.
    EXPECT_FALSE(appendBookmark(QString(), line(1)));
}

// The same document name gives the same file each time, and a different name a different one. The
// file lies directly in the bookmarks folder, the one level that appendBookmark makes when it is
// missing.
TEST(BookmarkFileNames, OneFilePerDocumentInTheDataFolder) {
    const QString a = bookmarkFileFor("/home/u/Документы/книга.txt");
    const QString b = bookmarkFileFor("/home/u/Документы/книга2.txt");
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a, bookmarkFileFor("/home/u/Документы/книга.txt"));
    EXPECT_NE(a, b);
    EXPECT_EQ(QFileInfo(a).absolutePath(), GetDataFolder() + QStringLiteral("/bookmarks"));
    EXPECT_TRUE(bookmarkFileFor("").isEmpty());
}

// Another program appends lines (opening the file for each, as a shell's
// ">>" does) while bookmarks are added: every line of both is there.
TEST_F(BookmarkFileTest, AnotherProgramAppendingLosesNoLine) {
    const QString file = path();
    writeAll(file, "");
    constexpr int TheirLines = 400;
    constexpr int OurLines = 60;
    // The redirection stands inside the loop, so the shell opens the file again for every line.
    // The doubled backslashes leave \t, \r and \n for printf to interpret.
    const std::string script =
        "i=0; while [ $i -lt " + std::to_string(TheirLines) +
        " ]; do printf 'del=0\\tposition=%d\\tcaption=theirs\\r\\n' $i >>\"$1\"; i=$((i+1)); done";
    const QByteArray target = QFile::encodeName(file);
    // After the script, "sh" becomes $0 and the file name $1. Passed as an argument and quoted in
    // the script, the path needs no escaping.
    const char* argv[] = {"sh", "-c", script.c_str(), "sh", target.constData(), nullptr};
    pid_t child = 0;
    // Returns an error number directly, with 0 for success. The child runs on while the loop below
    // appends.
    ASSERT_EQ(::posix_spawnp(&child, "sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    for (int i = 0; i < OurLines; ++i)
        ASSERT_TRUE(appendBookmark(file, line(100000 + i, "ours")));
    int status = 0;
    // The file is read only after the child has ended, otherwise its last lines could still be on
    // their way.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const TZakladkiTextFile store = loaded(file);
    std::vector<int> theirs(TheirLines, 0);
    std::vector<int> ours(OurLines, 0);
    // Tallies each bookmark under its writer: "ours" at 100007 counts in ours[7]. Two lines run
    // together would show up as an unexpected bookmark or as a missing number.
    for (int n = 0; n < store.BookmarkCount(); ++n) {
        const TZakladkaTextFile& b = *store.GetBookmark(n);
        if (b.Caption == "theirs" && b.Position >= 0 && b.Position < TheirLines)
            ++theirs[static_cast<std::size_t>(b.Position)];
        else if (b.Caption == "ours" && b.Position >= 100000 && b.Position < 100000 + OurLines)
            ++ours[static_cast<std::size_t>(b.Position - 100000)];
        else
            ADD_FAILURE() << "unexpected line " << b.Caption << " " << b.Position;
    }
    // Exactly one: 0 means a lost line, 2 a line written twice.
    for (int i = 0; i < TheirLines; ++i)
        EXPECT_EQ(theirs[static_cast<std::size_t>(i)], 1) << "their line " << i;
    for (int i = 0; i < OurLines; ++i)
        EXPECT_EQ(ours[static_cast<std::size_t>(i)], 1) << "our line " << i;
}
