// The bookmark store: lines of a bookmark file as the store reads them,
// dates in several locales, and files that are missing, empty or unreadable.

#include "controls/bookmark_store.h"
#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace tvx;

namespace {

// The store works on code page 1251 bytes, so Cyrillic input and expected values are converted
// before they are compared.
std::string cp1251(const char* utf8) {
    return codepage::fromUtf8(utf8, 1251);
}

// Goes through the conversion that the first test checks against fixed numbers. Time parts left
// out are zero, which gives midnight.
TDateTime days(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return toDateTimeDays(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

class BookmarkStoreTest : public ::testing::Test {
protected:
    // The file is closed when this returns, so a load right after it sees all the bytes. Calls
    // without a name overwrite the same b.txt.
    QString write(const std::string& bytes, const char* name = "b.txt") {
        QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    // Passes the path to LoadBookmarks and does not set the store's own file name. The reload test
    // builds on that difference.
    TZakladkiTextFile load(const std::string& bytes) {
        TZakladkiTextFile store;
        store.LoadBookmarks(write(bytes));
        return store;
    }
    QTemporaryDir m_dir;
};

// An ISO date, accepted in every locale tried below, so a line with it does not depend on the
// settings of the machine.
const std::string Valid = "datetime=2026-12-21T14:30:05";

} // namespace

TEST(BookmarkDays, CountFromTheLastDayOf1899) {
    struct Case {
        QDateTime when;
        TDateTime days;
    };
    // Day 0 is 30 December 1899. The whole part counts days and the fraction is the time of day,
    // also before day 0: 29 December at 06:00 is -1 day and 0.25, written -1.25 and not -0.75. The
    // quarters and halves used here are exact in binary, so the way back can be compared for
    // equality.
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 2.0},
        {QDateTime(QDate(2023, 3, 15), QTime(12, 0)), 45000.5},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(QDate(1899, 12, 28), QTime(18, 0)), -2.75},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(toDateTimeDays(c.when), c.days) << c.when.toString().toStdString();
        EXPECT_EQ(fromDateTimeDays(c.days), c.when) << c.days;
    }
    // Values nobody wrote still give a date.
    EXPECT_TRUE(fromDateTimeDays(1e300).isValid());
    EXPECT_TRUE(fromDateTimeDays(-1e300).isValid());
}

TEST(BookmarkDates, LocaleFormsIsoAndWhatDoesNotParse) {
    struct Case {
        const char* locale;
        const char* value;
        // No value means that the text must be refused.
        std::optional<TDateTime> expected;
    };
    // What a text leaves out counts as zero: without seconds it gives minute, without a time
    // midnight.
    const TDateTime when = days(2026, 12, 21, 14, 30, 5);
    const TDateTime minute = days(2026, 12, 21, 14, 30);
    const TDateTime midnight = days(2026, 12, 21);
    // The whole text must fit. An impossible day, hour 25, 13 with PM, or a word after the time
    // refuses it instead of giving the nearest date, and a time without a date is not enough.
    // Extra blanks, the case of month names and of PM, and two-digit years are tolerated: "26" is
    // read as 2026.
    const Case cases[] = {
        {"ru_RU", "21.12.2026 14:30:05", when},
        {"ru_RU", "21.12.2026 14:30", minute},
        {"ru_RU", "  21.12.2026   14:30:05 ", when},
        {"ru_RU", "21.12.2026", midnight},
        {"ru_RU", "31.02.2026 10:00:00", std::nullopt}, // no such day
        {"ru_RU", "21.12.2026 25:00:00", std::nullopt},
        {"ru_RU", "21.12.2026 14:30:05 лишнее", std::nullopt},
        {"en_US", "12/21/26 2:30:05 PM", when}, // two-digit year near today
        {"en_US", "12/21/2026 2:30:05 PM", when},
        {"en_US", "12/21/2026 2:30 pm", minute},
        {"en_US", "12/21/2026 12:00:00 AM", midnight},
        {"en_US", "12/21/2026 13:00:00 PM", std::nullopt},
        {"de_DE", "21.12.26 14:30:05", when},
        {"C", "21 Dec 2026 14:30:05", when},
        {"C", "21 dec 2026 14:30:05", when},
        {"C", "21 Foo 2026 14:30:05", std::nullopt},
        // ISO 8601 in every locale.
        {"ru_RU", "2026-12-21T14:30:05", when},
        {"en_US", "2026-12-21 14:30:05", when},
        {"C", "2026-12-21", midnight},
        {"ru_RU", "", std::nullopt},
        {"ru_RU", "завтра", std::nullopt},
        {"ru_RU", "14:30", std::nullopt},
    };
    for (const Case& c : cases) {
        const BookmarkDateReader reader{QLocale(QString::fromLatin1(c.locale))};
        const std::optional<TDateTime> got = reader.read(cp1251(c.value));
        // Stops the test when only one side has a value, so both can be dereferenced below.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.locale << " " << c.value;
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-9) << c.locale << " " << c.value;
        }
    }
}

TEST(BookmarkDates, WhatIsWrittenReadsBack) {
    // The edges are chosen: one second after midnight and one before it, where careless rounding
    // would change the day, and years in two centuries. One second is about 1.2e-5 of a day, far
    // above the tolerance, so losing it would fail.
    for (const TDateTime d : {days(2026, 12, 21, 14, 30, 5), days(1999, 1, 2, 0, 0, 1),
                              days(2049, 7, 31, 23, 59, 59)}) {
        const std::string text = formatBookmarkDateTime(d);
        const std::optional<TDateTime> back = parseBookmarkDateTime(text);
        ASSERT_TRUE(back) << text;
        EXPECT_NEAR(*back, d, 1e-9) << text;
    }
}

TEST_F(BookmarkStoreTest, LinesOfTheFile) {
    // Expected bookmarks: position, caption, text, comment as stored.
    struct Want {
        std::int32_t position;
        std::string caption;
        std::string text;
        std::string comment;
    };
    struct Case {
        const char* name;
        std::string file;
        std::vector<Want> want;
    };
    const std::string ru = cp1251("Глава");
    // A line counts only with a readable del and a whole position in 32 bits: 2147483648 is one
    // too large and the line is dropped, -2147483648 just fits, and " 9 " is trimmed. For del, any
    // number but zero means deleted, so -12 hides the line and -0 does not. A value runs to the
    // next tab, and a key is taken where it first occurs: in "caption=see text=here" the text
    // becomes "here", and the later "text=real" is ignored.
    const Case cases[] = {
        {"a plain line",
         "del=0\tposition=1200\tcaption=" + ru + "\ttext=t\tcomment=c\t" + Valid + "\r\n",
         {{1200, ru, "t", "c"}}},
        {"fields in any order",
         Valid + "\tcomment=c\ttext=t\tcaption=k\tposition=7\tdel=false\n",
         {{7, "k", "t", "c"}}},
        {"deleted by 1, True in any case, any number; -0 and FALSE are not",
         "del=1\tposition=1\n"
         "del=True\tposition=2\n"
         "del=tRuE\tposition=3\n"
         "del=-12\tposition=4\n"
         "del=-0\tposition=5\n"
         "del=FALSE\tposition=6\n",
         {{5, "", "", ""}, {6, "", "", ""}}},
        {"what is no boolean or no whole number is skipped",
         "del=yes\tposition=1\n"
         "position=2\n"
         "del=\tposition=3\n"
         "del=0\tposition=12a\n"
         "del=0\tposition=\n"
         "del=0\tposition=2147483648\n"
         "del=0\tposition=-2147483648\n"
         "del=0\tposition= 9 \n"
         "\n",
         {{INT32_MIN, "", "", ""}, {9, "", "", ""}}},
        {"keys by their first occurrence in the line",
         "del=0\tposition=5\tcaption=see text=here\ttext=real\n",
         {{5, "see text=here", "here", ""}}},
        {"line feed and carriage return codes: blanks in captions and texts, kept in comments",
         "del=0\tposition=1\tcaption=a\x01"
         "b\ttext=c\x03"
         "d\x02\tcomment=x\x01y\x03z\x02w\n",
         {{1, "a b", "c d ", "x\x01y\x03z w"}}},
        {"a last line without its end, a carriage return alone inside",
         "del=0\tposition=1\tcomment=a\rb\ndel=0\tposition=2",
         {{1, "", "",
           "a\x03"
           "b"},
          {2, "", "", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TZakladkiTextFile store = load(c.file);
        ASSERT_EQ(store.BookmarkCount(), static_cast<std::int32_t>(c.want.size()));
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            const TZakladkaTextFile* b = store.GetBookmark(static_cast<int>(i));
            ASSERT_NE(b, nullptr);
            // The name follows the place in the list, counted from 0, not the line in the file.
            EXPECT_EQ(b->Name, "ZAKLADKA" + std::to_string(i));
            EXPECT_EQ(b->Position, c.want[i].position);
            EXPECT_EQ(b->Caption, c.want[i].caption);
            EXPECT_EQ(b->Text, c.want[i].text);
            EXPECT_EQ(b->Comment, c.want[i].comment);
        }
        // One past the end and below zero both give null, so a caller can test the result instead
        // of the index.
        EXPECT_EQ(store.GetBookmark(store.BookmarkCount()), nullptr);
        EXPECT_EQ(store.GetBookmark(-1), nullptr);
    }
}

// The deleted line between the two takes no number: position 30 stands third in the file but
// becomes ZAKLADKA1.
TEST_F(BookmarkStoreTest, NumberingSkipsNoNumberAndCommentsComeBackWithBreaks) {
    const TZakladkiTextFile store = load("del=0\tposition=10\tcomment=one\x01two\x03\n"
                                         "del=1\tposition=20\n"
                                         "del=0\tposition=30\n");
    ASSERT_EQ(store.BookmarkCount(), 2);
    EXPECT_EQ(store.GetBookmark(1)->Name, "ZAKLADKA1");
    EXPECT_EQ(store.GetBookmark(1)->Position, 30);
    // The Comment field keeps the codes as stored; GetComment turns them back, 1 into a line feed
    // and 3 into a carriage return. This undoes what formatBookmarkLine does to a comment.
    EXPECT_EQ(store.GetBookmark(0)->GetComment(), "one\ntwo\r");
}

TEST_F(BookmarkStoreTest, DatesThatDoNotParseAreNow) {
    // The load must fall between the two times. A second of slack on each side absorbs the
    // rounding of a time kept as a fraction of a day.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // One date that cannot be read, one line without a date and one good date. The first two
    // bookmarks are kept and get the current time; the third shows that a readable date is not
    // replaced.
    const TZakladkiTextFile store = load("del=0\tposition=1\tdatetime=когда-то\n"
                                         "del=0\tposition=2\n"
                                         "del=0\tposition=3\t" +
                                         Valid + "\n");
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    ASSERT_EQ(store.BookmarkCount(), 3);
    for (int n : {0, 1}) {
        const QDateTime when = fromDateTimeDays(store.GetBookmark(n)->DateTime);
        EXPECT_GE(when, before) << n;
        EXPECT_LE(when, after) << n;
    }
    EXPECT_NEAR(store.GetBookmark(2)->DateTime, days(2026, 12, 21, 14, 30, 5), 1e-9);
}

TEST_F(BookmarkStoreTest, EmptyDeletedOnlyAndMissingFilesGiveNoBookmarks) {
    for (const std::string& content :
         {std::string(), std::string("\r\n\n"), std::string("del=1\tposition=1\ndel=true\n")}) {
        // The store starts with one bookmark, so a count of 0 afterwards proves that loading
        // cleared the old list and did not merely add nothing.
        TZakladkiTextFile store = load("del=0\tposition=9\n");
        ASSERT_EQ(store.BookmarkCount(), 1);
        store.LoadBookmarks(write(content));
        EXPECT_EQ(store.BookmarkCount(), 0);
    }
    TZakladkiTextFile store = load("del=0\tposition=9\n");
    // A missing file is an ordinary case, a document without bookmarks yet: no exception, but the
    // old list goes.
    EXPECT_NO_THROW(store.LoadBookmarks(m_dir.filePath(QStringLiteral("none.txt"))));
    EXPECT_EQ(store.BookmarkCount(), 0);
    // Here b.txt is a regular file, so the path fails because a file stands where a folder is
    // needed. That error must count as missing too.
    EXPECT_NO_THROW(store.LoadBookmarks(m_dir.filePath(QStringLiteral("b.txt/below"))));
}

// Unlike a missing file, something that exists but is no regular file raises BookmarkFileError.
// The FIFO has no writer, so a plain open for reading would wait instead of failing.
TEST_F(BookmarkStoreTest, AFileThatCannotBeReadRaises) {
    const QString folder = m_dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString fifo = m_dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {folder, fifo}) {
        TZakladkiTextFile store = load("del=0\tposition=9\n");
        EXPECT_THROW(store.LoadBookmarks(path), BookmarkFileError) << path.toStdString();
        // The old list is gone although the load threw, so a caller that catches the error does
        // not go on showing bookmarks of another file.
        EXPECT_EQ(store.BookmarkCount(), 0);
    }
}

TEST_F(BookmarkStoreTest, ReloadUsesTheFileNameOnlyWhenSet) {
    TZakladkiTextFile store = load("del=0\tposition=9\n");
    store.ReloadBookmarks(); // no name: the list stays
    EXPECT_EQ(store.BookmarkCount(), 1);
    // A second file with two bookmarks: the count of 2 after the reload shows that it reads the
    // name set here and not the path loaded before.
    store.setFileName(write("del=0\tposition=1\ndel=0\tposition=2\n", "other.txt"));
    EXPECT_EQ(store.BookmarkCount(), 1); // setting the name loads nothing
    store.ReloadBookmarks();
    EXPECT_EQ(store.BookmarkCount(), 2);
    store.ClearBookmarks();
    EXPECT_EQ(store.BookmarkCount(), 0);
}
