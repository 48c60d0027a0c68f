// Qt's own texts follow the language of the programs' texts: the user's
// language where the translation library has a catalog for it, Russian
// everywhere else.

#include "common/qt_translations.h"
#include "common/translation.h"
#include "common/translation_library.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

using namespace tvx;

class QtTranslationsTest : public QObject {
    Q_OBJECT
private slots:
    void standardButtonsSpeakTheWindowsLanguage_data();
    void standardButtonsSpeakTheWindowsLanguage();
};

// Each row sets one locale variable to a value and says whether the library is there; language and
// cancel are the expected results.
void QtTranslationsTest::standardButtonsSpeakTheWindowsLanguage_data() {
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("withLibrary");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("cancel");
    const QString russian = QStringLiteral("Отмена");
    QTest::newRow("C") << QByteArray("LANG") << QByteArray("C.UTF-8") << true << "ru" << russian;
    QTest::newRow("Russian") << QByteArray("LANG") << QByteArray("ru_RU.UTF-8") << true << "ru"
                             << russian;
    QTest::newRow("English") << QByteArray("LANGUAGE") << QByteArray("en_GB:en") << true << "en"
                             << "Cancel";
    QTest::newRow("Ukrainian") << QByteArray("LC_ALL") << QByteArray("uk_UA.UTF-8") << true << "uk"
                               << QStringLiteral("Скасувати");
    // No catalog for German: the windows stay Russian, so do Qt's dialogs.
    QTest::newRow("German") << QByteArray("LANG") << QByteArray("de_DE.UTF-8") << true << "ru"
                            << russian;
    // Without the library the programs' texts stay Russian whatever the user asks for, so Qt's
    // must as well.
    QTest::newRow("English, no library")
        << QByteArray("LANGUAGE") << QByteArray("en") << false << "ru" << russian;
}

void QtTranslationsTest::standardButtonsSpeakTheWindowsLanguage() {
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(bool, withLibrary);
    QFETCH(QString, language);
    QFETCH(QString, cancel);
    // All four are cleared because they outrank one another; a LANGUAGE or LC_ALL from the
    // caller's environment would hide the row's LANG.
    for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        qunsetenv(v);
    qputenv(variable.constData(), value);
    // A folder that does not exist stands for a missing library.
    LoadTranslationLibrary(withLibrary ? QString::fromUtf8(TVX_TLT_DIR)
                                       : QStringLiteral("/nonexistent"));
    TranslateHook = LookupTranslation;
    QCOMPARE(qtTextsLanguage(), language);
    loadQtTranslations();
    // The box comes after loadQtTranslations because a standard button takes its text when it is
    // made.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    // Qt may put a mnemonic mark into the text, as in "&Cancel", which is no part of the
    // comparison.
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), cancel);
    // Asking the library is no miss of the program's texts.
    QVERIFY(UntranslatedTexts().isEmpty());
    // Library and hook are global and would carry over into the next row.
    FreeTranslationLibrary(false);
    TranslateHook = nullptr;
}

QTEST_MAIN(QtTranslationsTest)
#include "qt_translations_test.moc"
