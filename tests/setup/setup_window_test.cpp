// The setup window (offscreen) over the built distribution: its controls and
// their states, the folder chooser, and the install flow driven through the
// window with the modal questions and the terms dialog answered by the test.

#include "common/data_folders.h"
#include "common/ui/modal_seams.h"
#include "platform/folders.h"
#include "platform/key_store.h"
#include "setup/reader_window.h"
#include "setup/shortcuts.h"
#include "setup/ui/setup_window.h"
#include "setup/ui/terms_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QtTest>

using namespace tvx;
using tvx::setup::TForm1;
using tvx::setup::Tshowlic_;

namespace {

// Full paths in no fixed order. That is enough here, as the results are only compared with an
// empty list.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Answers the terms dialog: accepts by the label, or declines.
void answerTerms(bool accept) {
    // The handler must be in place before the click that opens the dialog, because that click does
    // not return until the dialog is closed. `accept` is captured by value since the handler runs
    // after this function has ended. The cast requires that the next dialog really is the terms
    // dialog.
    modal::setNextDialogHandler([accept](QDialog& d) {
        auto& terms = static_cast<Tshowlic_&>(d);
        QTest::mouseClick(accept ? terms.Label2 : terms.Label3, Qt::LeftButton);
        QTest::mouseClick(terms.OKBtn, Qt::LeftButton);
    });
}

// The message boxes asked so far, oldest first, each as "caption: text". The terms dialog is not
// among them, and the list keeps growing until clearAll().
QStringList askedCaptions() {
    QStringList out;
    for (const auto& m : modal::askedMessages())
        out << m.caption + QStringLiteral(": ") + m.text;
    return out;
}

} // namespace

// The window runs inside the test process. Answers to its modal questions are queued before the
// click that triggers them, in the order in which setup asks; the recorded messages and the files
// are judged afterwards.
class SetupWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The window's StartFolder is expected to be this folder, so it must be the current one before
    // the first window is made.
    void initTestCase() { QVERIFY(QDir::setCurrent(qEnvironmentVariable("TVX_DIST_DIR"))); }
    void init();
    // An answer left in the queue means that an expected question was not asked, which fails the
    // test even if its other checks passed.
    void cleanup() { QVERIFY(modal::allAnswersUsed()); }
    void controlsStartInTheirDesignedStates();
    void optionsPanelAndRemovalMode();
    void folderChooserAndTheProgramFilesBox();
    void installThroughTheWindow();
    void startQuestionStartsTheInstalledReader();
    void runningLibreOfficeIsToBeRestartedForTheAddin();
    void declinedOrClosedTermsWriteNothing();
    void folderFieldRefusals();
    void runningReaderAndANoStopsBeforeAnything();

private:
    // A window whose reader start and help opening are recorded.
    std::unique_ptr<TForm1> makeWindow() {
        // The two replaced callbacks record paths in the fixture, so no reader or browser starts
        // and the lists remain after the window is gone. show() returns at once, unlike exec(),
        // and leaves the test in control.
        auto w = std::make_unique<TForm1>();
        w->startProgram = [this](const QString& p) { m_started << p; };
        w->openDocument = [this](const QString& f) { m_opened << f; };
        w->show();
        return w;
    }
    QString programFolder() const { return m_folder + QStringLiteral("/Oml/TavrinexNew/"); }

    // Lives as long as the test object. m_folder below it is deleted before each test, so tests
    // share the parent folder but no install.
    QTemporaryDir m_home;
    QString m_folder;
    QStringList m_started;
    QStringList m_opened;
};

void SetupWindowTest::init() {
    // Drops answers and recorded messages of the previous test, which may have failed halfway
    // through.
    modal::clearAll();
    m_started.clear();
    m_opened.clear();
    QDir(qEnvironmentVariable("XDG_DATA_HOME")).removeRecursively();
    QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME"));
    QFile::remove(KeyStore::userFileName());
    m_folder = m_home.path() + QStringLiteral("/apps");
    QDir(m_folder).removeRecursively();
}

void SetupWindowTest::controlsStartInTheirDesignedStates() {
    auto w = makeWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("Установка программы Tavrinex"));
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(w->windowState() & Qt::WindowMaximized);
    // Minimum size, not actual size: the window is maximized, so its real size depends on the
    // screen.
    QVERIFY(w->minimumWidth() >= 792 && w->minimumHeight() >= 573);
    QCOMPARE(w->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(w->StartFolder, qEnvironmentVariable("TVX_DIST_DIR"));
    QCOMPARE(w->edir->text(), folders::programFiles());
    QVERIFY(w->ChPF->isChecked());
    QCOMPARE(w->ChPF->text(), QStringLiteral(" Копировать в папку \"Program Files\""));
    QVERIFY(!w->ChWord->isChecked());
    QVERIFY(w->ChHTML->isChecked());
    QVERIFY(!w->ChDel->isChecked());
    QVERIFY(w->Panel5->isHidden());
    QCOMPARE(w->BitBtn1->text(), QStringLiteral("Установить"));
    QCOMPARE(w->SpeedButton2->toolTip(), QStringLiteral("Закрыть"));
    QCOMPARE(w->SpeedButton3->text(), QStringLiteral(">>"));
    QCOMPARE(w->Panel10->text(), QStringLiteral("ТРЕНАЖЕР освоения техники БЫСТРОГО ЧТЕНИЯ"));
    // The mask removes the alpha byte that rgb() includes: 0xFFDDDDDD becomes 0xDDDDDD.
    QCOMPARE(w->Panel6->palette().color(QPalette::Window).rgb() & 0xFFFFFF, 0xDDDDDDu);
    QVERIFY(!w->Image1->pixmap().isNull());
    QCOMPARE(w->StatusPanel0->width(), 50);
}

void SetupWindowTest::optionsPanelAndRemovalMode() {
    auto w = makeWindow();
    QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
    QVERIFY(w->Panel5->isVisible());
    QCOMPARE(w->SpeedButton3->text(), QStringLiteral("<<"));
    QVERIFY(w->Panel6->isVisible());
    w->ChDel->click();
    // Removal mode hides the panel with the install choices and renames the main button. Clicking
    // again has to restore both.
    QVERIFY(!w->Panel6->isVisible());
    QCOMPARE(w->BitBtn1->text(), QStringLiteral("Удалить"));
    w->ChDel->click();
    QVERIFY(w->Panel6->isVisible());
    QCOMPARE(w->BitBtn1->text(), QStringLiteral("Установить"));
    QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
    QVERIFY(w->Panel5->isHidden());
    QCOMPARE(w->SpeedButton3->text(), QStringLiteral(">>"));
    // "X" closes the window, which ends setup.
    QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
    QVERIFY(!w->isVisible());
    QCOMPARE(w->result(), int(QDialog::Rejected));
}

void SetupWindowTest::folderChooserAndTheProgramFilesBox() {
    auto w = makeWindow();
    QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
    modal::setNextFileName(QString()); // cancelled: nothing changes
    QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
    QVERIFY(w->ChPF->isChecked());
    QCOMPARE(w->edir->text(), folders::programFiles());

    // Choosing a folder by hand clears the "Program Files" box. Ticking the box again discards the
    // choice and brings the default path back.
    modal::setNextFileName(m_home.path());
    QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
    QVERIFY(!w->ChPF->isChecked());
    QCOMPARE(w->edir->text(), m_home.path());
    w->ChPF->click();
    QVERIFY(w->ChPF->isChecked());
    QCOMPARE(w->edir->text(), folders::programFiles());
}

// One whole install in a single click. The answers are queued in the order of the questions:
// create the folder, accept the terms, start the program.
void SetupWindowTest::installThroughTheWindow() {
    auto w = makeWindow();
    // The trailing slash is deliberate: the question about the folder is expected to show the path
    // without it.
    w->edir->setText(m_folder + QLatin1Char('/'));
    modal::setNextAnswer(QMessageBox::Yes); // the folder is made
    answerTerms(true);
    modal::setNextAnswer(QMessageBox::No); // not started
    w->BitBtn1->click();

    // The browser is chosen by default: the steps that connect its add-in
    // stand between the message and its question.
    const QStringList asked = askedCaptions();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[0], QStringLiteral("Внимание!: Папка \"") + m_folder +
                           QStringLiteral("\" не существует! Создать ее?"));
    QVERIFY2(
        asked[1].startsWith(QStringLiteral("Внимание!: Программа установлена!  Чтобы кнопка")) &&
            asked[1].contains(programFolder() + QStringLiteral("browser-addin")) &&
            asked[1].endsWith(QStringLiteral("\n\nЗапустить программу?")),
        qPrintable(asked[1]));
    QCOMPARE(w->result(), int(QDialog::Accepted));
    QVERIFY(!w->isVisible());
    QVERIFY(QFileInfo(programFolder() + QStringLiteral("tavrinexp")).isExecutable());
    QVERIFY(QFileInfo::exists(GetDataFolder() + QStringLiteral("/ssread.dat")));
    QCOMPARE(KeyStore().value(QStringLiteral("SOFTWARE\\Velmarok\\Tavrinex"),
                              QStringLiteral("FilePath")),
             KeyValue::string(programFolder()));
    // The status bar keeps the last copy message after the install is done.
    QVERIFY(w->StatusPanel1->text().startsWith(QStringLiteral("Копирую:")));
    QCOMPARE(m_started, QStringList());
    // The help is opened although the user declined to start the program.
    QCOMPARE(m_opened, QStringList({GetHelpFolder() + QStringLiteral("/tavrinex.html")}));
    QVERIFY(QFileInfo::exists(m_opened.constFirst()));
}

void SetupWindowTest::startQuestionStartsTheInstalledReader() {
    // The folder exists already, so the question about creating it does not come and no answer is
    // queued for it.
    QVERIFY(QDir().mkpath(m_folder));
    auto w = makeWindow();
    w->edir->setText(m_folder);
    answerTerms(true);
    modal::setNextAnswer(QMessageBox::Yes);
    w->BitBtn1->click();
    QCOMPARE(m_started, QStringList({programFolder() + QStringLiteral("tavrinexp")}));
    QCOMPARE(m_opened.size(), 1);
}

void SetupWindowTest::runningLibreOfficeIsToBeRestartedForTheAddin() {
    // A program of this user that the system names as LibreOffice's.
    const QString office = m_home.filePath(QStringLiteral("soffice.bin"));
    // The process gets its name from the file it was started from, so a copy of sleep is enough to
    // look like a running LibreOffice.
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), office));
    QProcess running;
    // 60 seconds, to outlast both installs; it is killed at the end of the test.
    running.start(office, {QStringLiteral("60")});
    QVERIFY(running.waitForStarted());
    QVERIFY(QDir().mkpath(m_folder));
    const QString restart =
        QStringLiteral("Внимание!: Программа установлена!  Перезапустите LibreOffice, чтобы в нем "
                       "появилась кнопка Tavrinex.  Запустить программу?");
    for (const bool word : {false, true}) {
        auto w = makeWindow();
        w->edir->setText(m_folder);
        w->ChWord->setChecked(word);
        // With the browser chosen, its connection steps would be part of the message, and the
        // comparison with the exact text would fail.
        w->ChHTML->setChecked(false); // the browser steps aside
        answerTerms(true);
        modal::setNextAnswer(QMessageBox::No);
        w->BitBtn1->click();
        // Messages are not cleared between the two rounds, so the count goes from 1 to 2. The
        // folder exists, which leaves one question for each install.
        QCOMPARE(askedCaptions().size(), word ? 2 : 1);
        // LibreOffice is running in both rounds, but the hint to restart it may appear only when
        // the Word add-in was chosen.
        QCOMPARE(askedCaptions().constLast() == restart, word);
    }
    running.kill();
    running.waitForFinished();
}

void SetupWindowTest::declinedOrClosedTermsWriteNothing() {
    for (const bool closeBox : {false, true}) {
        auto w = makeWindow();
        w->edir->setText(m_folder);
        // The folder is created before the terms are shown, which is why it exists afterwards even
        // though they were declined.
        modal::setNextAnswer(QMessageBox::Yes);
        if (closeBox)
            modal::setNextDialogHandler([](QDialog& d) { d.close(); });
        else
            answerTerms(false);
        w->BitBtn1->click();
        // The window stays open; the new program folder is empty.
        QVERIFY(w->isVisible());
        QVERIFY(QFileInfo(programFolder()).isDir());
        // Only files are listed, so the empty folders that were created do not count.
        QCOMPARE(filesBelow(m_folder), QStringList());
        QCOMPARE(filesBelow(qEnvironmentVariable("XDG_DATA_HOME")), QStringList());
        QVERIFY(!QFileInfo::exists(KeyStore::userFileName()));
        QCOMPARE(m_opened, QStringList());
        // The second round needs the folder to be missing again. Otherwise the question would not
        // come, and its queued answer would be left over for cleanup() to report.
        QDir(m_folder).removeRecursively();
    }
}

void SetupWindowTest::folderFieldRefusals() {
    auto w = makeWindow();
    // Blanks alone count as no folder at all.
    w->edir->setText(QStringLiteral("   "));
    modal::setNextAnswer(QMessageBox::Ok);
    w->BitBtn1->click();
    QCOMPARE(askedCaptions(),
             QStringList({QStringLiteral("Внимание!: Укажите папку для установки программы.")}));
    QVERIFY(w->isVisible());

    // A folder that is not there, and a No: nothing is made.
    w->edir->setText(m_folder);
    modal::setNextAnswer(QMessageBox::No);
    w->BitBtn1->click();
    QVERIFY(w->isVisible());
    QVERIFY(!QFileInfo::exists(m_folder));
    QVERIFY(!QFileInfo::exists(KeyStore::userFileName()));
}

void SetupWindowTest::runningReaderAndANoStopsBeforeAnything() {
    // The distribution's own reader, running.
    QProcess reader;
    reader.setProcessChannelMode(QProcess::ForwardedChannels);
    reader.start(qEnvironmentVariable("TVX_DIST_DIR") + QStringLiteral("/program/tavrinexp"), {});
    QVERIFY(reader.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    // Setup recognises a running reader by its window, so the window must exist before the install
    // is tried; a started process alone is not enough.
    while (!setup::FindReaderWindow(setup::ReaderTitleDocuments) && timer.elapsed() < 60000)
        QThread::msleep(20);

    auto w = makeWindow();
    w->edir->setText(m_folder);
    // A single answer is enough: after this No, setup asks neither about the folder nor about the
    // terms.
    modal::setNextAnswer(QMessageBox::No);
    w->BitBtn1->click();
    QCOMPARE(askedCaptions(), QStringList({QStringLiteral(
                                  "Внимание, программа открыта!: Закройте программу Tavrinex "
                                  "и продолжите установку. Продолжить установку?")}));
    QVERIFY(w->isVisible());
    QVERIFY(!QFileInfo::exists(m_folder));
    QCOMPARE(reader.state(), QProcess::Running);

    // Yes closes it, and the install goes on.
    modal::setNextAnswer(QMessageBox::Yes);
    modal::setNextAnswer(QMessageBox::Yes); // the folder is made
    answerTerms(true);
    modal::setNextAnswer(QMessageBox::No);
    w->BitBtn1->click();
    // The reader must end by itself with code 0, so it was asked to close and not killed.
    QVERIFY(reader.waitForFinished(10000));
    QCOMPARE(reader.exitCode(), 0);
    QCOMPARE(w->result(), int(QDialog::Accepted));
}

// Widgets need a full QApplication, unlike the tests that only start setup as a process.
QTEST_MAIN(SetupWindowTest)
#include "setup_window_test.moc"
