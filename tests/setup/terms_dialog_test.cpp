// The terms dialog: its states and close results, the terms from a code page
// 1251 file, and the terms passing the translation layer as one text.

#include "common/translation.h"
#include "common/translation_library.h"
#include "common/ui/modal_seams.h"
#include "common/ui/translate_form.h"
#include "platform/codepage.h"
#include "setup/ui/terms_dialog.h"
#include "tests/common/test_library_access.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace tvx;
using tvx::setup::Tshowlic_;

namespace {

// Opening and writing are chained with &&, so nothing is written after a failed open, and a short
// write counts as a failure too. The destructor of f closes the file on return, before a dialog
// gets to read it.
bool writeFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(bytes.data(), static_cast<qint64>(bytes.size())) == qint64(bytes.size());
}

// One user action on the dialog, by a letter: a/d the radio buttons, A/D
// their labels (clicked with the mouse).
void act(Tshowlic_& dialog, QChar action) {
    // A letter outside these four clicks nothing, so the action strings in the data rows must keep
    // to them.
    switch (action.unicode()) {
    case 'a':
        QTest::mouseClick(dialog.RadioButton1, Qt::LeftButton);
        break;
    case 'd':
        QTest::mouseClick(dialog.RadioButton2, Qt::LeftButton);
        break;
    case 'A':
        QTest::mouseClick(dialog.Label2, Qt::LeftButton);
        break;
    case 'D':
        QTest::mouseClick(dialog.Label3, Qt::LeftButton);
        break;
    }
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one folder. The slots
// before termsReadInCodePage1251 meet no readme.txt; that one removes its file again, and the last
// slot leaves its own behind.
class TermsDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row; a failure here keeps that test from
    // running.
    void init() { QVERIFY(m_dir.isValid()); }

    void startsWithoutAChoice() {
        Tshowlic_ dialog(m_dir.path());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Условия использования программы"));
        QCOMPARE(dialog.OKBtn->text(), QStringLiteral("СТОП"));
        QVERIFY(!dialog.OKBtn->isEnabled());
        QVERIFY(dialog.OKBtn->isDefault());
        QVERIFY(!dialog.RadioButton1->isChecked() && !dialog.RadioButton2->isChecked());
        // The radio buttons carry no text themselves, so clicks on Label2 and Label3 have to be
        // handled separately. The rows with capital letters test that.
        QVERIFY(dialog.RadioButton1->text().isEmpty() && dialog.RadioButton2->text().isEmpty());
        QVERIFY(dialog.texls->isReadOnly());
        QCOMPARE(dialog.Panel1->height(), 51);
        QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(dialog.windowFlags() &
                  (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    }

    // Each row gives the clicks, then the caption and dialog result they must lead to. With "aD"
    // the accept button is clicked, then the decline label, so the last click wins: "Закрыть" and
    // Rejected.
    void choicesAndTheButtonsResult_data() {
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("result");
        QTest::newRow("accept") << "a"
                                << "Установить" << int(QDialog::Accepted);
        QTest::newRow("decline") << "d"
                                 << "Закрыть" << int(QDialog::Rejected);
        QTest::newRow("accept, decline") << "ad"
                                         << "Закрыть" << int(QDialog::Rejected);
        QTest::newRow("decline, accept") << "da"
                                         << "Установить" << int(QDialog::Accepted);
        QTest::newRow("accept by its label") << "A"
                                             << "Установить" << int(QDialog::Accepted);
        QTest::newRow("decline by its label") << "aD"
                                              << "Закрыть" << int(QDialog::Rejected);
        QTest::newRow("back and forth") << "dAdA"
                                        << "Установить" << int(QDialog::Accepted);
    }

    void choicesAndTheButtonsResult() {
        QFETCH(QString, actions);
        QFETCH(QString, caption);
        QFETCH(int, result);
        Tshowlic_ dialog(m_dir.path());
        // The handler must be set before execDialog, which runs it while the dialog is open. A
        // failed check inside returns from the lambda only, leaving OKBtn unclicked.
        modal::setNextDialogHandler([&](QDialog&) {
            for (const QChar c : actions)
                act(dialog, c);
            QCOMPARE(dialog.OKBtn->text(), caption);
            QVERIFY(dialog.OKBtn->isEnabled());
            // On two bools != means that exactly one is checked, also after several switches as in
            // "dAdA".
            QVERIFY(dialog.RadioButton1->isChecked() != dialog.RadioButton2->isChecked());
            QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
        });
        // The same OKBtn ends the dialog in both cases; the choice made before decides which
        // result comes back.
        QCOMPARE(modal::execDialog(dialog), result);
    }

    void closeBoxGivesCancelInEveryState() {
        // The empty string is the state before any choice. The "a" state matters most: OKBtn would
        // accept there, yet closing the window must still reject.
        for (const QString& actions : {QString(), QStringLiteral("a"), QStringLiteral("d")}) {
            Tshowlic_ dialog(m_dir.path());
            modal::setNextDialogHandler([&](QDialog& d) {
                for (const QChar c : actions)
                    act(dialog, c);
                d.close();
            });
            QCOMPARE(modal::execDialog(dialog), int(QDialog::Rejected));
        }
    }

    void termsReadInCodePage1251() {
        const QString text = QStringLiteral("Условия: программа бесплатна.\nНичего не отправляет.");
        // replace() changes the string it is called on, so a copy gets the \r\n breaks and text
        // keeps the plain \n that the comparison below expects.
        QVERIFY(writeFile(
            m_dir.filePath(QStringLiteral("readme.txt")),
            codepage::fromUnicode(
                QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n")), 1251)));
        // The folder has a final slash here and none in the translation test; readme.txt must be
        // found both ways.
        Tshowlic_ withTerms(m_dir.path() + QLatin1Char('/'));
        QCOMPARE(withTerms.texls->toPlainText(), text);
        // Removal is checked so that the next dialog really meets a missing file, which must give
        // an empty box.
        QVERIFY(QFile::remove(m_dir.filePath(QStringLiteral("readme.txt"))));
        Tshowlic_ without(m_dir.path());
        QCOMPARE(without.texls->toPlainText(), QString());
    }

    void termsPassTheTranslationAsOneText() {
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("readme.txt")),
                          codepage::fromUnicode(QStringLiteral("Да\r\nНет\r\n"), 1251)));
        test::TestLibrary library(TVXTEST_TLT_FULL);
        QVERIFY(library.loaded());
        LoadTranslationLibrary(QString::fromUtf8(TVXTEST_TLT_FULL));
        TranslateHook = LookupTranslation;
        {
            // The inner block destroys the dialog before the library is freed and the hook
            // cleared.
            Tshowlic_ dialog(m_dir.path());
            TranslateForm(&dialog);
            // The library holds the two lines as one text, line breaks hidden.
            QCOMPARE(dialog.texls->toPlainText(), QStringLiteral("Yes\nNo"));
            // In the record each line break of the file appears as the characters 4 and 1. The
            // break after the second line is passed on as well, hence two pairs, although the
            // translated text shown ends without a break.
            QVERIFY(QString::fromStdString(library.record())
                        .contains(QStringLiteral("GetPerevod 2 Да\x04\x01Нет\x04\x01\n")));
        }
        FreeTranslationLibrary(false);
        TranslateHook = nullptr;
    }

private:
    QTemporaryDir m_dir;
};

// Supplies main() with the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TermsDialogTest)
#include "terms_dialog_test.moc"
