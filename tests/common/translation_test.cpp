// The translation layer over the real test library, loaded with dlopen.

#include "common/translation.h"
#include "common/translation_library.h"
#include "platform/codepage.h"
#include "tests/common/test_library_access.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tvx {
namespace {

// Builds the byte form that crosses into the library and lands in the files it writes, for
// comparison with raw file contents and for calling the hook directly. The length is passed along,
// so the bytes are not cut at a zero.
QByteArray cp1251(const char* utf8) {
    const std::string s = codepage::fromUtf8(utf8, 1251);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// A file that cannot be opened gives "<missing>", not an empty array. The tests that expect an
// empty sRusNew.txt depend on this: comparing with QByteArray() proves the file was created and
// holds nothing.
QByteArray readFile(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Each test runs in a folder of its own (test mode writes to the current
// folder) and ends with the library freed and the hook cleared.
class Translation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Kept so that TearDown can leave the temporary folder before m_dir, destroyed after it,
        // removes that folder.
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    void TearDown() override {
        // Some tests have already freed the library themselves, so this can be the second call in
        // a row and has to be harmless then. With false it writes no files.
        FreeTranslationLibrary(false);
        TranslateHook = nullptr;
        QDir::setCurrent(m_previous);
    }
    // Loading alone translates nothing: TranslateText goes through TranslateHook, so both steps
    // are needed. A test that wants another folder repeats the pair by hand.
    void loadFull() {
        LoadTranslationLibrary(QString::fromUtf8(TVXTEST_TLT_FULL));
        TranslateHook = LookupTranslation;
    }
    QTemporaryDir m_dir;
    QString m_previous;
};

TEST(ControlChars, HideAndRestore) {
    const QString twoLines = QStringLiteral("Да\r\nНет\r\n");
    const QString hidden = HideControlChars(twoLines);
    // Hiding subtracts 9 from a control code: CR is 13 - 9 = 4 and LF is 10 - 9 = 1. Restoring
    // adds the 9 again.
    EXPECT_EQ(hidden, QStringLiteral("Да\x04\x01Нет\x04\x01"));
    EXPECT_EQ(RestoreControlChars(hidden), twoLines);
    // TAB, zero and everything from 32 up stay.
    const QString kept = QStringLiteral("a\tb c") + QChar(0) + QStringLiteral("ё");
    EXPECT_EQ(HideControlChars(kept), kept);
    EXPECT_EQ(RestoreControlChars(kept), kept);
    // Below 9 the byte wraps round into code page 1251's letters (1 - 9 = 248, "ш").
    EXPECT_EQ(HideControlChars(QString(QChar(1))), QStringLiteral("ш"));
    // The highest code that is shifted: 31 - 9 = 22.
    EXPECT_EQ(HideControlChars(QString(QChar(31))), QString(QChar(22)));
    // 23 + 9 = 32, a blank. Hiding cannot yield 23, because 32 and above stay as they are, yet
    // restoring still shifts it.
    EXPECT_EQ(RestoreControlChars(QString(QChar(23))), QStringLiteral(" "));
}

// A folder that does not exist is no error for the caller: the hook may still be set, texts come
// back as they were, and the home page falls back to the default passed in. Such texts do not
// count as misses either.
TEST_F(Translation, WithoutLibraryTextsStayAndTestModeWritesAnEmptyList) {
    LoadTranslationLibrary(m_dir.path() + QStringLiteral("/no-such-folder"));
    TranslateHook = LookupTranslation;
    EXPECT_EQ(TranslateText(QStringLiteral("Файл")), QStringLiteral("Файл"));
    EXPECT_TRUE(UntranslatedTexts().isEmpty());
    EXPECT_EQ(GetHomePage(QStringLiteral("https://default.example/")),
              QStringLiteral("https://default.example/"));
    FreeTranslationLibrary(true);
    // The layer writes the list of misses itself, so the file appears even with no library.
    // RusStroki.txt comes from the library and is therefore absent.
    EXPECT_EQ(readFile(QStringLiteral("sRusNew.txt")), QByteArray());
    EXPECT_FALSE(QFile::exists(QStringLiteral("RusStroki.txt")));
}

TEST_F(Translation, WithoutHookTextsStay) {
    loadFull();
    TranslateHook = nullptr;
    EXPECT_EQ(TranslateText(QStringLiteral("Файл")), QStringLiteral("Файл"));
}

TEST_F(Translation, LookupCrossesTheBoundaryInCodePage1251) {
    test::TestLibrary lib(TVXTEST_TLT_FULL);
    ASSERT_TRUE(lib.loaded());
    loadFull();
    EXPECT_EQ(TranslateText(QStringLiteral("Файл")), QStringLiteral("File"));
    // TranslateText asks with kind 2. The record grows with each lookup and reading it does not
    // clear it, so the later check lists all three calls.
    EXPECT_EQ(lib.record(), "GetPerevod 2 Файл\n");

    // The hook's own shape: kind and word pass through, the text pointer is replaced.
    const QByteArray open = cp1251("Открыть");
    // Points into the bytes of open, which must stay alive during the call. On success the pointer
    // is turned to the translation; the source bytes are not overwritten. After a miss it still
    // points to the source text.
    const char* text = open.constData();
    std::uint16_t word = 0;
    EXPECT_TRUE(LookupTranslation(7, &text, &word));
    EXPECT_STREQ(text, "Open");
    EXPECT_EQ(word, 2);
    const char* unknown = "zzz";
    EXPECT_FALSE(LookupTranslation(2, &unknown, &word));
    EXPECT_STREQ(unknown, "zzz");
    EXPECT_EQ(lib.record(), "GetPerevod 2 Файл\nGetPerevod 7 Открыть\nGetPerevod 2 zzz\n");
    EXPECT_EQ(GetHomePage(QStringLiteral("https://default.example/")),
              QStringLiteral("https://tavrinex.example/home"));
}

// Three kinds of emptiness are refused before the call: an empty text, a null text and a null
// pointer to the text. Each gives false and leaves word at 5. What was not sent is not collected
// as a miss, as the empty record and the empty list show together.
TEST_F(Translation, EmptyAndUnsendableTextsNeverReachTheLibrary) {
    test::TestLibrary lib(TVXTEST_TLT_FULL);
    loadFull();
    EXPECT_EQ(TranslateText(QString()), QString());
    const char* empty = "";
    const char* null = nullptr;
    std::uint16_t word = 5;
    EXPECT_FALSE(LookupTranslation(2, &empty, &word));
    EXPECT_FALSE(LookupTranslation(2, &null, &word));
    EXPECT_FALSE(LookupTranslation(2, nullptr, &word));
    EXPECT_EQ(word, 5);
    // Code page 1251 has no kanji; the text would come back as "??".
    EXPECT_EQ(TranslateText(QStringLiteral("日本")), QStringLiteral("日本"));
    EXPECT_EQ(lib.record(), "");
    EXPECT_TRUE(UntranslatedTexts().isEmpty());
}

TEST_F(Translation, AnExceptionInTheLibraryLeavesTheText) {
    test::TestLibrary lib(TVXTEST_TLT_FULL);
    loadFull();
    EXPECT_EQ(TranslateText(QStringLiteral("throw")), QStringLiteral("throw"));
    // The call was recorded before the library threw, so the exception did come from inside the
    // lookup. The layer catches it and keeps the library in use: the next lookup succeeds.
    EXPECT_EQ(lib.record(), "GetPerevod 2 throw\n");
    EXPECT_EQ(TranslateText(QStringLiteral("Файл")), QStringLiteral("File"));
}

TEST_F(Translation, TestModeWritesEachMissOnceInItsFirstForm) {
    test::TestLibrary lib(TVXTEST_TLT_FULL);
    // The closing slash is deliberate: the folder is accepted with or without it.
    LoadTranslationLibrary(QString::fromUtf8(TVXTEST_TLT_FULL) + QStringLiteral("/"));
    TranslateHook = LookupTranslation;
    for (const char* t : {"Привет", "ПРИВЕТ", "Файл", "привет", "Мир", "Привет"})
        TranslateText(QString::fromUtf8(t));
    // Misses are compared without regard to case and kept in order of first appearance. Of the six
    // texts, "ПРИВЕТ", "привет" and the second "Привет" fall together with the first, and "Файл"
    // is translated, which leaves two.
    EXPECT_EQ(UntranslatedTexts(), QStringList({QStringLiteral("Привет"), QStringLiteral("Мир")}));
    FreeTranslationLibrary(true);
    EXPECT_EQ(readFile(QStringLiteral("sRusNew.txt")), cp1251("Привет\r\nМир\r\n"));
    // Searched for, not compared whole, since the record also holds the lookups made above. It is
    // read through lib after the layer has freed its own library.
    EXPECT_NE(lib.record().find("SetRusToTextFile RusStroki.txt\n"), std::string::npos);
    // The library wrote its own source texts there, relative to the current folder.
    EXPECT_TRUE(
        readFile(QStringLiteral("RusStroki.txt")).startsWith(cp1251("Файл\r\nОткрыть\r\n")));
    // Unloaded: nothing more is looked up.
    EXPECT_EQ(TranslateText(QStringLiteral("Файл")), QStringLiteral("Файл"));
}

TEST_F(Translation, OutsideTestModeNothingIsWritten) {
    loadFull();
    // This miss gives the layer something to write, so the missing files below are due to the
    // false and not to an empty list.
    TranslateText(QStringLiteral("Привет"));
    FreeTranslationLibrary(false);
    EXPECT_FALSE(QFile::exists(QStringLiteral("sRusNew.txt")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("RusStroki.txt")));
}

// The library loads but offers no lookup. That is treated like having no library for texts, so
// nothing is collected, while its other entries are still used.
TEST_F(Translation, LibraryWithoutLookupTranslatesAndCollectsNothing) {
    LoadTranslationLibrary(QString::fromUtf8(TVXTEST_TLT_BARE));
    TranslateHook = LookupTranslation;
    EXPECT_EQ(TranslateText(QStringLiteral("Файл")), QStringLiteral("Файл"));
    EXPECT_TRUE(UntranslatedTexts().isEmpty());
    // Its home-page entry gives an empty text, which wins over the default.
    EXPECT_EQ(GetHomePage(QStringLiteral("https://default.example/")), QString());
    FreeTranslationLibrary(true);
    EXPECT_EQ(readFile(QStringLiteral("sRusNew.txt")), QByteArray());
}

} // namespace
} // namespace tvx
