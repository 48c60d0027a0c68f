// The distribution's translation library TvxTLT with its English catalog.

#include "common/translation.h"
#include "common/translation_library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

namespace tvx {
namespace {

class Catalog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        QDir::setCurrent(m_dir.path());
        qunsetenv("LANGUAGE");
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qunsetenv("LANG");
    }
    void TearDown() override {
        FreeTranslationLibrary(false);
        TranslateHook = nullptr;
    }
    static void load() {
        LoadTranslationLibrary(QString::fromUtf8(TVX_TLT_DIR));
        TranslateHook = LookupTranslation;
    }
    QTemporaryDir m_dir;
};

TEST_F(Catalog, EnglishForAnEnglishUser) {
    qputenv("LANGUAGE", "en_GB:en");
    load();
    EXPECT_EQ(TranslateText(QStringLiteral("Открыть")), QStringLiteral("Open"));
    EXPECT_EQ(TranslateText(QStringLiteral("Показывать ")), QStringLiteral("Show "));
    EXPECT_EQ(TranslateText(QStringLiteral("Личная папка")), QStringLiteral("My texts"));
    EXPECT_EQ(TranslateText(QStringLiteral("Ёжик")), QStringLiteral("Ёжик"));
    EXPECT_EQ(UntranslatedTexts(), QStringList({QStringLiteral("Ёжик")}));
    const QString home = GetHomePage(QStringLiteral("default"));
    EXPECT_TRUE(home.startsWith(QStringLiteral("https://"))) << home.toStdString();
}

TEST_F(Catalog, RussianTextsStayForARussianOrUnsetLanguage) {
    // German: no catalog, so the Russian texts stay rather than another language's.
    for (const char* lang : {"ru_RU.UTF-8", "C", "C.UTF-8", "POSIX", "de_DE.UTF-8"}) {
        qputenv("LANG", lang);
        load();
        EXPECT_EQ(TranslateText(QStringLiteral("Открыть")), QStringLiteral("Открыть")) << lang;
    }
    qunsetenv("LANG");
    load();
    EXPECT_EQ(TranslateText(QStringLiteral("Открыть")), QStringLiteral("Открыть"));
}

TEST_F(Catalog, UkrainianForAUkrainianUser) {
    qputenv("LANG", "uk_UA.UTF-8");
    load();
    EXPECT_EQ(TranslateText(QStringLiteral("Отменить")), QStringLiteral("Скасувати"));
}

// A list comes as one text, each line ended by the hidden CR LF: found when
// every line is; a text without letters is its own translation.
TEST_F(Catalog, ListsAsTheLayerSendsThemAndTextsWithoutLetters) {
    qputenv("LANGUAGE", "en");
    load();
    const QString list = QStringLiteral("по левому краю\r\nпо центру\r\nпо правому краю\r\n");
    EXPECT_EQ(RestoreControlChars(TranslateText(HideControlChars(list))),
              QStringLiteral("left\r\ncentre\r\nright\r\n"));
    const QString numbers = QStringLiteral("0\r\n1\r\n2\r\n");
    EXPECT_EQ(RestoreControlChars(TranslateText(HideControlChars(numbers))), numbers);
    EXPECT_EQ(TranslateText(QStringLiteral(">>")), QStringLiteral(">>"));
    EXPECT_TRUE(UntranslatedTexts().isEmpty()) << UntranslatedTexts().join(u'|').toStdString();
    // One unknown line leaves the whole list untranslated, and it is a miss.
    const QString mixed = QStringLiteral("по центру\r\nЁжик\r\n");
    EXPECT_EQ(RestoreControlChars(TranslateText(HideControlChars(mixed))), mixed);
    EXPECT_EQ(UntranslatedTexts().size(), 1);
}

// Every entry of the catalog reaches the library's table: none is lost to a
// character code page 1251 lacks.
TEST_F(Catalog, TestModeListsEveryEntry) {
    for (const auto& [lang, catalog] :
         {std::pair{"en_GB.UTF-8", "catalog_en.inc"}, std::pair{"uk_UA.UTF-8", "catalog_uk.inc"}}) {
        QFile source(qEnvironmentVariable("TVX_SOURCE_DIR") + QStringLiteral("/translation/") +
                     QLatin1String(catalog));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const int entries = static_cast<int>(source.readAll().count("\nX("));
        ASSERT_GT(entries, 100);
        qputenv("LANG", lang);
        load();
        FreeTranslationLibrary(true);
        QFile listed(QStringLiteral("RusStroki.txt"));
        ASSERT_TRUE(listed.open(QIODevice::ReadOnly));
        EXPECT_EQ(listed.readAll().count("\r\n"), entries) << catalog;
    }
}

} // namespace
} // namespace tvx
