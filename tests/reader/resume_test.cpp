// Resuming reading: the place recorded in the product key and as a bookmark,
// and found again only for the same, unchanged document.

#include "common/product_key.h"
#include "controls/bookmark_file.h"
#include "controls/bookmark_store.h"
#include "platform/codepage.h"
#include "reader/resume.h"
#include "text/read_text_file.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <utime.h>

using namespace tvx;

namespace {

// Four sentences, 66 bytes. The tests use the zero-based sentence numbers 0 to 3, so changing the
// wording or the count also changes the texts and numbers expected below.
const std::string Text = "One two three. Four five six. Seven eight nine. Ten eleven twelve.";

// Each test gets a new fixture, hence a new folder and document. The product key is outside that
// folder and outlives a test.
class ResumeTest : public ::testing::Test {
protected:
    // Dropping the key first keeps a place recorded by an earlier test from being found here.
    void SetUp() override {
        DeleteProductKey();
        m_doc = m_dir.filePath(QStringLiteral("книга.txt")).toStdString();
        write(m_doc, Text);
    }
    // Replaces the whole content. The file is closed on return, so a modification time set
    // afterwards is not overwritten by a late flush. A failed ASSERT leaves only this helper, and
    // the caller runs on.
    static void write(const std::string& path, const std::string& bytes) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // A reader on the document itself, as intake opens a plain text.
    void open(TReadTextFile& reader, const std::string& doc) const {
        // Both names are the same here. The test for handed-over text sets them apart: the text
        // comes from one, and the place is recorded under the other.
        reader.setFileName(doc);
        reader.setFileNameDoc(doc);
        reader.OpenText();
        ASSERT_TRUE(reader.FileOpened());
    }
    // Text position at which a sentence begins. The reader must have opened its text, and the
    // number must be within its index, as nothing is checked here.
    std::int32_t start(const TReadTextFile& reader, int sentence) const {
        return reader.textIndex()[static_cast<std::size_t>(sentence)];
    }
    QTemporaryDir m_dir;
    std::string m_doc;
};

} // namespace

TEST_F(ResumeTest, TheRecordedSentenceIsWhereReadingGoesOn) {
    TReadTextFile first;
    open(first, m_doc);
    ASSERT_GE(first.LastIndex(), 3);
    first.GoToIndex(2); // the third sentence shown: it is the one being read
    EXPECT_EQ(resume::currentSentence(first), 2);
    resume::recordPosition(first);
    EXPECT_EQ(readProductValue(QStringLiteral("LastDocument")).toStdString(), m_doc);
    EXPECT_EQ(readProductValue(QStringLiteral("LastPosition")).toInt(), start(first, 2));

    // A second reader shares nothing with the first, so the place can only come from what was
    // recorded.
    TReadTextFile again;
    open(again, m_doc);
    std::string shown;
    // Set after opening, so it catches what resuming shows; the last text shown wins.
    again.OnTextIndex = [&shown](TReadTextFile&, int, const std::string& text) { shown = text; };
    EXPECT_EQ(resume::resumePosition(again), start(again, 2));
    ASSERT_TRUE(resume::resumeReading(again));
    // Reading goes on at the sentence's start: the sentence before is shown.
    EXPECT_EQ(again.PositionText(), start(again, 2));
    EXPECT_EQ(shown, "Four five six.");
    std::string word;
    // ReadWord may succeed with an empty word, so those are passed over. The loop also ends when
    // reading fails, leaving the comparison to report it.
    while (again.ReadWord(word) && word.empty()) {
    }
    EXPECT_EQ(word, "Seven");
}

TEST_F(ResumeTest, NoResumeForAnotherChangedOrFinishedDocumentOrWhenTurnedOff) {
    const auto recordAtSentence = [this](int sentence) {
        TReadTextFile reader;
        open(reader, m_doc);
        reader.GoToIndex(sentence);
        resume::recordPosition(reader);
    };
    const auto resumed = [this](const std::string& doc) {
        TReadTextFile reader;
        open(reader, doc);
        return resume::resumePosition(reader);
    };
    // Each refusal below comes after a resume that worked, so it can be put down to the one thing
    // changed in between.
    recordAtSentence(2);
    ASSERT_TRUE(resumed(m_doc));

    // Another document.
    const std::string other = m_dir.filePath(QStringLiteral("other.txt")).toStdString();
    // The same bytes under another name: equal content is not enough.
    write(other, Text);
    EXPECT_FALSE(resumed(other));

    // The same document with another modification time, or another size.
    struct utimbuf times {};
    times.actime = times.modtime = 1000000000;
    ASSERT_EQ(::utime(m_doc.c_str(), &times), 0);
    EXPECT_FALSE(resumed(m_doc));
    // Recording again takes in the new modification time. Without it the next refusal would prove
    // nothing about the size.
    recordAtSentence(2);
    ASSERT_TRUE(resumed(m_doc));
    write(m_doc, Text + " More.");
    // Writing has changed the time as well. Setting it back leaves the size as the only
    // difference: 72 bytes against the recorded 66.
    ASSERT_EQ(::utime(m_doc.c_str(), &times), 0);
    EXPECT_FALSE(resumed(m_doc));

    // Read to its end: position 0 is recorded, and nothing resumes.
    {
        TReadTextFile reader;
        open(reader, m_doc);
        resume::recordPosition(reader, 0);
    }
    EXPECT_FALSE(resumed(m_doc));

    // Turned off: nothing is recorded and nothing resumes.
    recordAtSentence(2);
    ASSERT_TRUE(resumed(m_doc));
    writeProductValue(QStringLiteral("ResumeReading"), QStringLiteral("0"));
    EXPECT_FALSE(resume::resumeEnabled());
    EXPECT_FALSE(resumed(m_doc));
    // Sentence 3 is offered while turned off. Sentence 2 is still found once turned on again, so
    // the call left the older record as it was.
    recordAtSentence(3);
    writeProductValue(QStringLiteral("ResumeReading"), QStringLiteral("1"));
    TReadTextFile reader;
    open(reader, m_doc);
    EXPECT_EQ(resume::resumePosition(reader), start(reader, 2));
}

TEST_F(ResumeTest, TheFirstSentenceAndTextsThatAreNoFileAreNotResumed) {
    TReadTextFile reader;
    open(reader, m_doc);
    resume::recordPosition(reader); // at the start
    EXPECT_FALSE(resume::resumePosition(reader));
    EXPECT_FALSE(resume::moveToPosition(reader, 0));
    EXPECT_FALSE(resume::moveToPosition(reader, 3)); // inside the first sentence

    // Handed-over text: its document name is no file.
    DeleteProductKey();
    TReadTextFile handed;
    handed.setFileName(m_doc);
    handed.setFileNameDoc(
        m_dir.filePath(QStringLiteral("Текст из буфера обмена.txt")).toStdString());
    handed.OpenText();
    handed.GoToIndex(2);
    resume::recordPosition(handed);
    EXPECT_TRUE(readProductValue(QStringLiteral("LastDocument")).isEmpty());
    EXPECT_FALSE(resume::resumePosition(handed));
}

TEST_F(ResumeTest, ThePlaceIsOneBookmarkReplacedEachTime) {
    const QString file = bookmarkFileFor(m_doc);
    ASSERT_FALSE(file.isEmpty());
    // A bookmark of the user's own, which recording a place must neither replace nor move.
    ASSERT_TRUE(appendBookmark(file, {"mine", "t", "", 1.0, 5}));
    TReadTextFile reader;
    open(reader, m_doc);
    reader.GoToIndex(1);
    resume::recordPosition(reader);
    // The second recording replaces the first: own bookmark plus place makes 2 entries, not 3.
    reader.GoToIndex(3);
    resume::recordPosition(reader);

    TZakladkiTextFile store;
    store.LoadBookmarks(file);
    ASSERT_EQ(store.BookmarkCount(), 2);
    EXPECT_EQ(store.GetBookmark(0)->Caption, "mine");
    const TZakladkaTextFile& place = *store.GetBookmark(1);
    // The stored caption is in code page 1251 while the constant is UTF-8, so it is converted
    // before comparing.
    EXPECT_EQ(place.Caption, codepage::fromUtf8(resume::LastPositionCaption, 1251));
    EXPECT_EQ(place.Position, start(reader, 3));
    EXPECT_EQ(place.Text, "Ten eleven twelve.");
    EXPECT_LE(std::abs(fromDateTimeDays(place.DateTime).secsTo(QDateTime::currentDateTime())), 5);
}
