// Every window of the reader with the distribution's translation library for
// an English- and a Ukrainian-speaking user, in test mode: the list of texts
// the library did not know ("sRusNew.txt") is empty at the end, and in
// English no Russian letter is left on any window.

#include "common/qt_translations.h"
#include "common/translation.h"
#include "common/translation_library.h"
#include "common/ui/modal_seams.h"
#include "common/ui/translate_form.h"
#include "platform/codepage.h"
#include "platform/tick_source.h"
#include "presentation/reading_panel.h"
#include "presentation/ui/video_panel.h"
#include "reader/ui/main_window.h"
#include "settings/ui/settings_dialog.h"
#include "text/ui/find_text_dialog.h"
#include "text/ui/load_html_dialog.h"
#include "text/ui/preparation_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

using namespace tvx;

namespace {

// One letter from the Cyrillic block U+0400 to U+04FF is enough, so "OK, Да" counts and an empty
// text does not. Ukrainian letters lie in the same block, so this tells Cyrillic from Latin and
// not Russian from Ukrainian.
bool russian(const QString& text) {
    static const QRegularExpression letters(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return letters.match(text).hasMatch();
}

void addIfRussian(QStringList& found, const QString& where, const QString& text) {
    if (russian(text))
        found << where + QStringLiteral(": ") + text;
}

// Goes down through submenus by recursion, so an entry at any depth is noted under its own
// action's object name.
void menuTexts(QStringList& found, const QMenu* menu) {
    addIfRussian(found, menu->objectName(), menu->title());
    for (const QAction* a : menu->actions()) {
        addIfRussian(found, a->objectName(), a->text());
        if (a->menu())
            menuTexts(found, a->menu());
    }
}

// The Russian texts a window shows: its title and every text of its
// controls, hidden ones included, the page view's page excepted.
QStringList russianTextsOf(const QWidget* window) {
    QStringList found;
    addIfRussian(found, QStringLiteral("title"), window->windowTitle());
    // findChildren returns descendants only, so the window itself is put in first to have its own
    // tool tip and texts checked.
    QList<const QWidget*> widgets{window};
    for (const QWidget* w : window->findChildren<const QWidget*>())
        widgets << w;
    for (const QWidget* w : widgets) {
        // The parent test also leaves out the browser's direct children, such as its viewport. The
        // page is content and not part of the interface, and may rightly be Russian.
        if (qobject_cast<const QTextBrowser*>(w) || qobject_cast<const QTextBrowser*>(w->parent()))
            continue;
        const QString name = w->objectName();
        addIfRussian(found, name + QStringLiteral(" hint"), w->toolTip());
        if (const auto* l = qobject_cast<const QLabel*>(w))
            addIfRussian(found, name, l->text());
        if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            addIfRussian(found, name, b->text());
        if (const auto* g = qobject_cast<const QGroupBox*>(w))
            addIfRussian(found, name, g->title());
        // Only the placeholder is read, not the typed text. The search step below types "Второе"
        // into the dialog, and that would otherwise be reported in the English run.
        if (const auto* e = qobject_cast<const QLineEdit*>(w))
            addIfRussian(found, name, e->placeholderText());
        if (const auto* t = qobject_cast<const QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i)
                addIfRussian(found, name, t->tabText(i));
        if (const auto* c = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                addIfRussian(found, name, c->itemText(i));
        if (const auto* m = qobject_cast<const QMenu*>(w))
            menuTexts(found, m);
        if (const auto* p = qobject_cast<const QProgressBar*>(w))
            addIfRussian(found, name, p->text());
    }
    // A text can be met twice, for example when a submenu is both a child widget and reached by
    // menuTexts' recursion.
    found.removeDuplicates();
    return found;
}

} // namespace

// Qt Test runs the one slot once for each language row on the same object, so both members live on
// from the English run into the Ukrainian one. The slot walks the windows in a user's order while
// look() gathers findings, and judges them only after the main window is gone.
class EnglishWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void everyWindowIsTranslatedAndNothingIsLeft_data();
    void everyWindowIsTranslatedAndNothingIsLeft();

private:
    void look(const QWidget* window, const QString& which);
    QStringList m_russian;
    QTemporaryDir m_work;
};

void EnglishWindowsTest::everyWindowIsTranslatedAndNothingIsLeft_data() {
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<bool>("noCyrillic");
    QTest::newRow("English") << QByteArray("en_GB.UTF-8") << true;
    // A correct Ukrainian translation is Cyrillic too, so this row skips the letter check and
    // rests on the list of unknown texts alone.
    QTest::newRow("Ukrainian") << QByteArray("uk_UA.UTF-8") << false;
}

// Gathers and does not fail, so one run reports the leftovers of every window together.
void EnglishWindowsTest::look(const QWidget* window, const QString& which) {
    for (const QString& t : russianTextsOf(window))
        m_russian << which + QStringLiteral(" / ") + t;
}

void EnglishWindowsTest::everyWindowIsTranslatedAndNothingIsLeft() {
    QFETCH(QByteArray, lang);
    QFETCH(bool, noCyrillic);
    QVERIFY(m_work.isValid());
    m_russian.clear();
    // LC_ALL and LC_MESSAGES outrank LANG, and LANGUAGE can outrank them all for messages. One
    // left over from the tester's session would override the row's language.
    for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        qunsetenv(v);
    qputenv("LANG", lang);
    // As the reader starts: its library from the program folder, then Qt's texts.
    LoadTranslationLibrary(qEnvironmentVariable("TVX_PROGRAM_DIR"));
    TranslateHook = LookupTranslation;
    QVERIFY(lookupCanTranslate());
    loadQtTranslations();

    const QString text = m_work.filePath(QStringLiteral("text.txt"));
    {
        // The block closes the file, and so flushes it, before the reader opens it by name.
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            codepage::fromUnicode(QStringLiteral("Первое предложение. Второе, и ещё. Конец."), 1251)
                .c_str());
    }
    // Ticks come only when the test calls tick(), so the text does not move on while the windows
    // are examined. Declared before the window, which holds a pointer to it.
    ManualTickSource ticks;
    auto window = std::make_unique<TWITavrinex>(&ticks);
    TWITavrinex& w = *window;
    TranslateForm(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    modal::setNextFileName(text);
    w.RButton_1Click();
    // Called directly so that the pause button's caption is up to date without waiting for the
    // timer.
    w.TimerSSTimer();
    look(&w, QStringLiteral("main window"));
    // The toolbar's captions are shown whole, both captions of the pause button too.
    for (const QToolButton* b : w.ToolBar1->findChildren<const QToolButton*>()) {
        // Each button is measured against its own caption and the translated "Читать", so even a
        // button with a short caption must have room for that word.
        for (const QString& caption : {b->text(), TranslateText(QStringLiteral("Читать"))})
            QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(caption),
                     qPrintable(caption));
    }
    look(w.PopupVideoPanel, QStringLiteral("panel menu"));

    // The search dialog, before and after a search.
    modal::setNextDialogHandler([this](QDialog& d) {
        look(&d, QStringLiteral("search"));
        // The handler gets whichever dialog runs modally: the search form may sit inside it or be
        // that dialog itself.
        auto* f = d.findChild<TFindT_*>();
        auto* dialog = f ? f : qobject_cast<TFindT_*>(&d);
        QVERIFY(dialog);
        dialog->find->setText(QStringLiteral("Второе"));
        dialog->Button1Click();
        look(&d, QStringLiteral("search, after a search"));
        d.accept();
    });
    w.RButton_6Click();

    // The settings dialog, every tab, the page-size label in both forms, and
    // the restart question.
    modal::setNextDialogHandler([this](QDialog& d) {
        auto& dialog = static_cast<TRTunDLG_&>(d);
        for (int i = 0; i < dialog.PageControl1->count(); ++i) {
            dialog.PageControl1->setCurrentIndex(i);
            look(&d, QStringLiteral("settings, tab %1").arg(i));
        }
        for (int unit : {5, 6, 0}) {
            dialog.kod_sl->setCurrentIndex(unit);
            look(&d, QStringLiteral("settings, unit %1").arg(unit));
        }
        // Both answers are queued before the clicks, one for each, because the question comes up
        // inside click() and nothing could answer it then.
        modal::setNextAnswer(QMessageBox::Cancel);
        modal::setNextAnswer(QMessageBox::Cancel);
        dialog.CheckBox8->click();
        dialog.CheckBox8->click();
        d.reject();
    });
    w.RButton_8Click();

    // The font dialog with its choice of the character set.
    modal::setNextDialogHandler([this](QDialog& d) {
        look(&d, QStringLiteral("font"));
        d.reject();
    });
    w.RButton_7Click();

    // The intake's windows: the preparation window and the page dialog.
    PreparationWindow preparation;
    preparation.showPreparation();
    QVERIFY(preparation.window());
    look(preparation.window(), QStringLiteral("preparation"));
    preparation.closePreparation();
    // Never shown: its texts can be read as soon as TranslateForm has run.
    TLoadHTML_ page;
    TranslateForm(&page);
    look(&page, QStringLiteral("page dialog"));

    // A file that cannot be opened, then the text read to its end.
    modal::setNextFileName(m_work.filePath(QStringLiteral("missing.txt")));
    modal::setNextAnswer(QMessageBox::Ok);
    w.RButton_1Click();
    modal::setNextFileName(text);
    w.RButton_1Click();
    w.VideoPanel1->logic().Settings.setSpeedDelay(0);
    // Ends when the closing timer starts. The limit of 20000 ticks keeps a reader that never
    // finishes from hanging the test, and the check after the loop tells the two cases apart.
    for (int i = 0; i < 20000 && !w.TimerClose->isActive(); ++i)
        ticks.tick();
    QVERIFY(w.TimerClose->isActive());
    w.TimerSSTimer();
    look(&w, QStringLiteral("main window at the end"));
    // Covers the messages asked since the start of this run, so it must come before clearAll()
    // empties the record.
    for (const modal::AskedMessage& m : modal::askedMessages()) {
        if (russian(m.caption) || russian(m.text))
            m_russian << QStringLiteral("message / ") + m.caption + QStringLiteral(" / ") + m.text;
    }
    modal::clearAll();
    window.reset();

    if (noCyrillic) {
        for (const QString& t : m_russian)
            qWarning("Russian: %s", qPrintable(t));
        QVERIFY2(m_russian.isEmpty(), "Russian texts are left on the windows (above)");
    }
    // The list of unknown texts is written to the current folder when the library is freed, so the
    // folder is changed first.
    QVERIFY(QDir::setCurrent(m_work.path()));
    FreeTranslationLibrary(true);
    TranslateHook = nullptr;
    QFile left(m_work.filePath(QStringLiteral("sRusNew.txt")));
    // The file must exist even when nothing was unknown; a missing file fails here and does not
    // pass as an empty list.
    QVERIFY(left.open(QIODevice::ReadOnly));
    const QByteArray content = left.readAll();
    // The list is in code page 1251 with CRLF line ends: "A\r\nB\r\n" gives two warnings, as the
    // empty part after the last line end is skipped.
    for (const QString& t : codepage::toUnicode(content.toStdString(), 1251)
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        qWarning("Untranslated: %s", qPrintable(RestoreControlChars(t)));
    QVERIFY2(content.isEmpty(), "sRusNew.txt lists untranslated texts (above)");
}

QTEST_MAIN(EnglishWindowsTest)
#include "english_windows_test.moc"
