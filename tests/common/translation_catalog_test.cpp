// The distribution's translation library TvxTLT with its English catalog.

#include "common/translation.h"
#include "common/translation_library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    for (const char* lang : {"ru_RU.UTF-8", "C", "C.UTF-8", "POSIX"}) {
        qputenv("LANG", lang);
        load();
        EXPECT_EQ(TranslateText(QStringLiteral("Открыть")), QStringLiteral("Открыть")) << lang;
    }
    qunsetenv("LANG");
    load();
    EXPECT_EQ(TranslateText(QStringLiteral("Открыть")), QStringLiteral("Открыть"));
}

// Every entry of the catalog reaches the library's table: none is lost to a
// character code page 1251 lacks.
TEST_F(Catalog, TestModeListsEveryEntry) {
    QFile source(qEnvironmentVariable("TVX_SOURCE_DIR") +
                 QStringLiteral("/translation/catalog_en.inc"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const int entries = static_cast<int>(source.readAll().count("\nX("));
    ASSERT_GT(entries, 50);
    load();
    FreeTranslationLibrary(true);
    QFile listed(QStringLiteral("RusStroki.txt"));
    ASSERT_TRUE(listed.open(QIODevice::ReadOnly));
    EXPECT_EQ(listed.readAll().count("\r\n"), entries);
}

} // namespace
} // namespace tvx
