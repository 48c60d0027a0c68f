// The settings dialog over a real reading panel (its logic on a recording
// surface, a reader with a text open) and a stand-in main window.

#include "common/translation.h"
#include "common/ui/modal_seams.h"
#include "platform/codepage.h"
#include "platform/tick_source.h"
#include "presentation/reading_panel.h"
#include "presentation/ui/video_panel.h"
#include "settings/display_settings.h"
#include "settings/ui/owner_message.h"
#include "settings/ui/settings_dialog.h"
#include "text/read_text_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>
#include <QtTest>
#include <functional>
#include <vector>

using namespace tvx;

namespace {

// Counts the messages posted to the window it watches.
class MessageLog : public QObject {
public:
    std::vector<WindowMessage> messages;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The event type is checked first because the cast below relies on it.
        if (event->type() == OwnerMessageEvent::eventType()) {
            auto* m = static_cast<OwnerMessageEvent*>(event);
            // Only messages with the parameters 1000 and 0 are logged, so one posted with other
            // parameters shows up as missing from the list.
            if (m->wParam() == 1000 && m->lParam() == 0)
                messages.push_back(m->message());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A record as the main window holds it after loading: edition 2, and a
// pattern in the reserved bytes that nothing may touch.
TDisplaySettings liveRecord() {
    TDisplaySettings s = startupSettings();
    // Fills everything after the last profile, from byte 42580 on; the first value is 42580 * 7
    // modulo 256 = 76.
    for (int i = 42580; i < TDisplaySettings::Size; ++i)
        s.data()[i] = static_cast<std::uint8_t>(i * 7);
    s.data()[3] = 0xA5;
    // Edition 2 makes profile(2) the one the dialog edits, which is why the tests below look there
    // for the toolbar and stay-on-top states.
    s.setEditionIndex(2);
    s.setSpeedDelay(60);
    s.setShowUnit(0);
    s.setPageSize(100);
    s.setLineCount(5);
    s.setPauseLength(3);
    s.setCharCount(2);
    s.setWordGap(10);
    s.setLineGap(20);
    s.setTextColor(0x00102030);
    s.setBackColor(0x00FFFFFF);
    TFontBlock font = s.Font();
    font.Height = 40;
    // Width 0 stands for a proportional font: the dialog's CheckBox1 puts the width back to 0 when
    // it is ticked.
    font.Width = 0;
    s.setFont(font);
    return s;
}

// The order of the members matters. The panel reference is taken from the widget, so the widget
// must be made first, with the ticks and the owner before it. On destruction the owner goes before
// the ticks and the reader and deletes the widget as its child, so both outlive the panel that
// uses them.
struct Fixture {
    QTemporaryDir dir;
    TReadTextFile reader;
    ManualTickSource ticks;
    QWidget owner;                 // the main window
    TVideoPanel* widget = nullptr; // its reading panel, 300 x 200
    TVideoPanelLogic& panel;
    MessageLog log;

    explicit Fixture(const TDisplaySettings& record = liveRecord())
        : widget(new TVideoPanel(ticks, &owner)), panel(widget->logic()) {
        const QString path = dir.filePath(QStringLiteral("text.txt"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::fromStdString(
                codepage::fromUtf8("Первое предложение. Второе предложение.", 1251)));
        f.close();
        // The file must be written and closed before the reader opens it, and the text opened
        // before the panel gets the reader.
        reader.setFileName(path.toStdString());
        reader.OpenText();
        panel.setReadTextFile(&reader);
        // The record alone isn't enough: the panel keeps its own word and line gaps, which are set
        // to match before the settings are applied.
        panel.Settings = record;
        panel.setHhag(record.WordGap());
        panel.setVhag(record.LineGap());
        panel.ApplySettings();
        owner.resize(640, 480);
        // The margin tests depend on this size: their scales end at 298 and 198.
        widget->setGeometry(0, 0, 300, 200);
        owner.installEventFilter(&log);
        owner.show();
    }

    // Runs ShowSettingsDialog; `body` acts on the shown dialog and closes it.
    bool run(const std::function<void(TRTunDLG_&)>& body) {
        // The handler is queued before the dialog is opened, because ShowSettingsDialog returns
        // only after the dialog is finished. The body must therefore close the dialog itself. A
        // failed check inside it leaves only the lambda, and the test goes on after run().
        modal::setNextDialogHandler([&](QDialog& d) { body(static_cast<TRTunDLG_&>(d)); });
        const bool ok = ShowSettingsDialog(&owner, widget, &panel);
        // Messages are posted, not sent, so they are delivered here to let a test read the log as
        // soon as run() returns. The result is true after OK and false after Cancel, the close box
        // or a restart.
        QCoreApplication::sendPostedEvents(&owner);
        return ok;
    }
};

// Builds a list of object names, to be looked up with findChild.
QStringList names(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* n : list)
        out << QString::fromLatin1(n);
    return out;
}

// A translation that marks every text it is given.
bool markingHook(std::uint16_t, const char** text, std::uint16_t*) {
    // Static, because the caller gets a pointer into it. The next call overwrites it, so a
    // translated text has to be copied before another one is asked for.
    static std::string out;
    out = std::string("EN:") + *text;
    *text = out.c_str();
    // True goes with the replaced text pointer.
    return true;
}

// Takes the hook away again even when a failed check leaves the test early; otherwise the tests
// that follow would see marked texts.
struct HookGuard {
    HookGuard() { TranslateHook = &markingHook; }
    ~HookGuard() { TranslateHook = nullptr; }
};

bool stayOnTop(const QWidget& w) {
    return w.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

} // namespace

// Each test builds a Fixture, drives the dialog inside run() and then checks the panel's record,
// the panel itself and the message log. Answers to questions and colour choices are queued before
// the click that needs them, since that click doesn't return until the question is answered.
class SettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init() { modal::clearAll(); }
    // An answer left in the queue means that an expected question never came, so it fails the
    // test.
    void cleanup() { QVERIFY(modal::allAnswersUsed()); }

    void openingSteps() {
        Fixture f;
        // Set on the owner before the dialog opens, to see the dialog take the state over.
        ApplyStayOnTop(&f.owner, true);
        f.run([&](TRTunDLG_& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Настройки отображения текста"));
            QVERIFY(d.GroupBox1->isHidden());
            QVERIFY(!d.Cvidmove->isEnabled());
            QVERIFY(stayOnTop(d));
            const QRect screen = d.screen()->geometry();
            // A QRect's bottom right corner is its last pixel, hence the minus one: on a screen of
            // 800 by 600 the frame ends at (799, 599).
            QCOMPARE(d.frameGeometry().bottomRight(),
                     QPoint(screen.width() - 1, screen.height() - 1));
            QVERIFY(d.width() >= 592 && d.height() >= 230);
            QVERIFY(d.OKBtn->isDefault());
            QCOMPARE(d.PageControl1->count(), 5);
            // The design states that filling leaves alone.
            QVERIFY(d.CheckBox4->isHidden() && !d.CheckBox4->isEnabled());
            QVERIFY(!d.CheckBox12->isEnabled());
            QVERIFY(d.ctotp->isHidden());
            QVERIFY(d.npause->isHidden());
            QVERIFY(d.koefficient->isHidden());
            d.OKBtn->click();
        });
    }

    void translatedWhenOpened() {
        // Made before the dialog, so the hook is in place when the dialog's texts are set.
        HookGuard hook;
        Fixture f;
        f.run([&](TRTunDLG_& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("EN:Настройки отображения текста"));
            QCOMPARE(d.PageControl1->tabText(2), QStringLiteral("EN:Вывод текста"));
            QCOMPARE(d.CheckBox8->text(), QStringLiteral("EN:Расположить поверх всех окон"));
            // The page-size label's two texts are translated when set.
            d.kod_sl->setCurrentIndex(6);
            QCOMPARE(d.L_SlovStr->text(), QStringLiteral("EN:Символов на странице"));
            // Refusing the restart keeps the dialog open, so that it can still be closed with
            // Button4 below.
            modal::setNextAnswer(QMessageBox::Cancel);
            d.CheckBox10->click();
            QCOMPARE(modal::askedMessages().front().text,
                     QStringLiteral("EN:Перезагрузить программу?"));
            QCOMPARE(modal::askedMessages().front().caption,
                     QStringLiteral(
                         "EN:Внимание, изменения будут произведены после перегрузки программы!"));
            d.Button4->click();
        });
    }

    // Filling the controls writes limited values into the live record, so opening the dialog
    // already changes it. Cancel can undo this only because the copy is taken before the filling;
    // a copy taken after it would hold a height of 200 instead of 250.
    void cancelWithoutChangeRestoresEveryByte() {
        TDisplaySettings before = liveRecord();
        TFontBlock font = before.Font();
        font.Height = 250; // above the scale
        before.setFont(font);
        before.setDelayCapital(70);
        before.setPageSize(5000);
        before.setLineCount(500);
        before.setMarginLeft(900);
        Fixture f(before);
        const bool ok = f.run([&](TRTunDLG_& d) {
            // Filling stored the shown, limited values...
            QCOMPARE(f.panel.Settings.Font().Height, 200);
            QCOMPARE(f.panel.Settings.DelayCapital(), 49);
            QCOMPARE(f.panel.Settings.PageSize(), 1000);
            QCOMPARE(f.panel.Settings.LineCount(), 100);
            // ...but the copy was taken first.
            QVERIFY(SavedSettings() == before);
            d.Button4->click();
        });
        QVERIFY(!ok);
        QVERIFY(f.panel.Settings == before);
        // Cancel posts both messages even though the user changed nothing; the close box posts
        // neither.
        QCOMPARE(f.log.messages,
                 (std::vector<WindowMessage>{MessageSpeedIndicator, MessageStatusBar}));
    }

    // Each row gives a field, the value stored before the dialog opens and the value left after
    // OK. Most values beyond a control's range come back as its limit, but some rows keep a value
    // that the control can't show.
    void okKeepsTheLimitedValues_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("kept");
        QTest::newRow("height above the scale") << QStringLiteral("Font.Height") << 250 << 200;
        QTest::newRow("negative height: shown 0 = design, kept")
            << QStringLiteral("Font.Height") << -20 << -20;
        QTest::newRow("width above the scale") << QStringLiteral("Font.Width") << 300 << 200;
        // The position on the scale is 401 minus the delay. A delay of 500 would need position
        // -99, and here the stored value stays as it is.
        QTest::newRow("slowest speed beyond the scale")
            << QStringLiteral("SpeedDelay") << 500 << 500;
        // A delay of -30 would need position 431; limited to 401, it reads back as 401 - 401 = 0.
        QTest::newRow("fastest: position 401") << QStringLiteral("SpeedDelay") << -30 << 0;
        QTest::newRow("comma delay") << QStringLiteral("DelayComma") << 99 << 49;
        // The two ends differ: a page size too small for the box is kept, while one too large is
        // cut to 1000.
        QTest::newRow("page size below the box") << QStringLiteral("PageSize") << 3 << 3;
        QTest::newRow("page size above the box") << QStringLiteral("PageSize") << 1001 << 1000;
        QTest::newRow("pause length") << QStringLiteral("PauseLength") << 30 << 20;
        QTest::newRow("characters per step") << QStringLiteral("CharCount") << 0 << 0;
        QTest::newRow("word gap") << QStringLiteral("WordGap") << 150 << 100;
        QTest::newRow("line gap") << QStringLiteral("LineGap") << 250 << 200;
        QTest::newRow("display unit") << QStringLiteral("ShowUnit") << 9 << 6;
        QTest::newRow("movement mode") << QStringLiteral("MoveMode") << 8 << 5;
        QTest::newRow("length factor") << QStringLiteral("LengthFactor") << 101 << 100;
    }
    void okKeepsTheLimitedValues() {
        QFETCH(QString, field);
        QFETCH(int, stored);
        QFETCH(int, kept);
        TDisplaySettings s = liveRecord();
        const auto info = findField(field.toStdString());
        QVERIFY(info.has_value());
        // Fields are set and read back by name as text, so one test body serves fields of
        // different types.
        QVERIFY(setFieldValueText(s, *info, std::to_string(stored)));
        Fixture f(s);
        QVERIFY(f.run([](TRTunDLG_& d) { d.OKBtn->click(); }));
        QCOMPARE(QString::fromStdString(fieldValueText(f.panel.Settings, *info)),
                 QString::number(kept));
    }

    // Changes reach the record at once, without waiting for OK, so each control is checked right
    // after it is moved.
    void liveEditingWritesTheRecord() {
        Fixture f;
        f.run([&](TRTunDLG_& d) {
            TDisplaySettings& s = f.panel.Settings;
            d.ScrollBar3->setValue(300);
            // 401 - 300 = 101.
            QCOMPARE(s.SpeedDelay(), 101);
            d.ScrollBar1->setValue(77);
            QCOMPARE(s.Font().Height, 77);
            // The width scale has an effect only while this box is off. Ticking it again resets
            // the width to 0, and later moves of the scale are ignored.
            d.CheckBox1->setChecked(false);
            d.ScrollBar2->setValue(30);
            QCOMPARE(s.Font().Width, 30);
            d.CheckBox1->setChecked(true);
            QCOMPARE(s.Font().Width, 0);
            d.ScrollBar2->setValue(40); // proportional: the width stays 0
            QCOMPARE(s.Font().Width, 0);
            d.CHor->setCurrentIndex(2);
            d.CVer->setCurrentIndex(1);
            QCOMPARE(s.HorzAlign(), 2);
            QCOMPARE(s.VertAlign(), 1);
            d.ScrollBarHhag->setValue(33);
            d.ScrollBarVhag->setValue(44);
            // Each gap is held twice, in the record and in the panel, and the two must stay equal.
            QCOMPARE(s.WordGap(), 33);
            QCOMPARE(f.panel.Hhag(), 33);
            QCOMPARE(s.LineGap(), 44);
            QCOMPARE(f.panel.Vhag(), 44);
            d.bpause->setChecked(true);
            // The length box is shown only while pausing is on; the box for the length factor
            // follows its own check box in the same way.
            QVERIFY(!d.npause->isHidden());
            d.npause->setValue(7);
            QCOMPARE(s.PauseOn(), 1);
            QCOMPARE(s.PauseLength(), 7);
            d.CheckBox3->setChecked(true);
            QVERIFY(!d.koefficient->isHidden());
            d.koefficient->setValue(12);
            QCOMPARE(s.LengthFactor(), 12);
            d.CheckBox6->setChecked(true);
            QVERIFY(f.panel.VisibleLine());
            QCOMPARE(s.LineVisible(), 1);
            d.czag->setCurrentIndex(3);
            d.ctot->setCurrentIndex(9);
            QCOMPARE(s.DelayCapital(), 3);
            QCOMPARE(s.DelayStop(), 9);
            d.CheckBox9->setChecked(true);
            QCOMPARE(s.StopOnFocusLoss(), 1);
            d.CheckBox11->setChecked(true);
            // The toolbar state goes to the profile of the current edition, 2, and leaves profile
            // 0 alone.
            QCOMPARE(s.profile(2).ToolbarVisible(), 1);
            QCOMPARE(s.profile(0).ToolbarVisible(), 0);
            // The box works in reverse: ticked stores 0 in KeepStatusBar, cleared stores 1.
            d.CheckBox12->setChecked(true);
            QCOMPARE(s.KeepStatusBar(), 0);
            d.CheckBox12->setChecked(false);
            QCOMPARE(s.KeepStatusBar(), 1);
            d.ivritarabika->setChecked(true);
            QCOMPARE(s.RightToLeft(), 1);
            // Delivers whatever is pending, to show that none of the changes so far has posted a
            // message. Only the two boxes below do, one message each.
            QCoreApplication::sendPostedEvents(&f.owner);
            QVERIFY(f.log.messages.empty());
            d.CheckBox2->setChecked(true);
            QCOMPARE(s.SpeedIndicatorOn(), 1);
            d.CheckBox5->setChecked(true);
            QCOMPARE(s.StatusBarVisible(), 1);
            QCoreApplication::sendPostedEvents(&f.owner);
            QCOMPARE(f.log.messages,
                     (std::vector<WindowMessage>{MessageSpeedIndicator, MessageStatusBar}));
            d.OKBtn->click();
        });
        QCOMPARE(f.panel.Settings.SpeedDelay(), 101);
    }

    void backgroundColourChangedThenCancelled() {
        TDisplaySettings s = liveRecord();
        // A click on a disabled button does nothing, so in mode 0 Button5 would leave its queued
        // colour unused.
        s.setMoveMode(1); // "Цвет активной строки" is enabled in modes 1 to 3
        Fixture f(s);
        const std::uint32_t old = f.panel.Settings.BackColor();
        f.run([&](TRTunDLG_& d) {
            // An empty choice must leave the old colour in place.
            modal::setNextColor(std::nullopt); // closed without choosing
            d.SpeedButton3->click();
            QCOMPARE(f.panel.Settings.BackColor(), old);
            modal::setNextColor(QColor(0x11, 0x22, 0x33));
            d.SpeedButton3->click();
            // The record keeps red in the lowest byte: red 0x11, green 0x22 and blue 0x33 become
            // 0x00332211.
            QCOMPARE(f.panel.Settings.BackColor(), 0x00332211u);
            QCOMPARE(f.panel.ColorPanel(), 0x00332211u);
            QCOMPARE(d.ColorFon->palette().color(QPalette::Window), QColor(0x11, 0x22, 0x33));
            // A pixel near the corner shows that the panel has already been redrawn while the
            // dialog is still open.
            QCOMPARE(f.widget->offscreenImage().pixelColor(2, 2), QColor(0x11, 0x22, 0x33));
            modal::setNextColor(QColor(0, 0, 0xFF));
            d.SpeedButton1->click();
            QCOMPARE(f.panel.Settings.TextColor(), 0x00FF0000u);
            modal::setNextColor(QColor(0xFF, 0, 0));
            d.Button3->click();
            QCOMPARE(f.panel.ColorLine(), 0x000000FFu);
            modal::setNextColor(QColor(0, 0xFF, 0));
            d.Button5->click();
            QCOMPARE(f.panel.Settings.ActiveLineColor(), 0x0000FF00u);
            d.Button4->click();
        });
        QCOMPARE(f.panel.Settings.BackColor(), old);
        QCOMPARE(f.panel.Settings.TextColor(), 0x00102030u);
        // The panel draws what the record holds again.
        QCOMPARE(f.panel.ColorPanel(), old);
        // Redrawing after Cancel shows that the panel really draws with the restored white, beyond
        // merely reporting it.
        f.panel.RedrawCurrent();
        QCOMPARE(f.widget->offscreenImage().pixelColor(2, 2), QColor(0xFF, 0xFF, 0xFF));
    }

    void closeBoxRestoresAndPostsNothing() {
        Fixture f;
        // Taken before the dialog opens, as the record to come back to.
        const TDisplaySettings before = f.panel.Settings;
        const bool ok = f.run([&](TRTunDLG_& d) {
            d.ScrollBar1->setValue(120);
            d.ScrollBarHhag->setValue(70);
            d.left_pos->setValue(30);
            // The margin acts on the panel at once, so closing has to undo it there as well as in
            // the record.
            QCOMPARE(f.panel.LeftPosition(), 30);
            d.close();
        });
        QVERIFY(!ok);
        QVERIFY(f.panel.Settings == before);
        // Unlike Cancel through Button4, the close box restores the record without telling the
        // owner.
        QVERIFY(f.log.messages.empty());
        QCOMPARE(f.panel.Hhag(), before.WordGap());
        QCOMPARE(f.panel.LeftPosition(), before.MarginLeft());
    }

    // Stay-on-top is the exception to Cancel. Once the box is clicked, the new state remains even
    // if the restart is refused and the dialog is then cancelled, while other changes, such as the
    // height of 150, go back.
    void stayOnTopCancelledRestartSurvivesCancel() {
        Fixture f;
        QVERIFY(!stayOnTop(f.owner));
        f.run([&](TRTunDLG_& d) {
            QVERIFY(modal::askedMessages().empty()); // filling asks nothing
            modal::setNextAnswer(QMessageBox::Cancel);
            d.CheckBox8->click();
            QCOMPARE(modal::askedMessages().size(), 1u);
            const auto& asked = modal::askedMessages().front();
            QCOMPARE(asked.text, QStringLiteral("Перезагрузить программу?"));
            QCOMPARE(asked.caption,
                     QStringLiteral(
                         "Внимание, изменения будут произведены после перегрузки программы!"));
            QCOMPARE(asked.buttons, QMessageBox::Ok | QMessageBox::Cancel);
            QCOMPARE(f.panel.Settings.profile(2).StayOnTop(), 1);
            QVERIFY(stayOnTop(f.owner));
            QVERIFY(stayOnTop(d));
            // Qt hides a window when its flags change, so both windows have to be shown again
            // after the switch; the owner is checked at the end of the test.
            QVERIFY(d.isVisible()); // the dialog keeps running
            d.ScrollBar1->setValue(150);
            d.Button4->click();
        });
        // The two outcomes side by side: the new stay-on-top state is kept, and the height is back
        // at 40 from 150.
        QCOMPARE(f.panel.Settings.profile(2).StayOnTop(), 1);
        QCOMPARE(f.panel.Settings.Font().Height, 40);
        QVERIFY(stayOnTop(f.owner));
        QVERIFY(f.owner.isVisible());
    }

    // The full-screen box asks the same kind of question, but only the record changes; the owner's
    // window flags stay as they were.
    void fullScreenAsksWithoutTouchingTheWindow() {
        Fixture f;
        f.run([&](TRTunDLG_& d) {
            QVERIFY(d.CheckBox10->isEnabled());
            modal::setNextAnswer(QMessageBox::Cancel);
            d.CheckBox10->click();
            QCOMPARE(modal::askedMessages().size(), 1u);
            QCOMPARE(f.panel.Settings.FullScreen(), 1);
            QVERIFY(!stayOnTop(f.owner));
            d.OKBtn->click();
        });
        QCOMPARE(f.panel.Settings.FullScreen(), 1);
    }

    void restartAnsweredOkStartsTheRestarterAndClosesTheOwner() {
        Fixture f;
        const QString record = f.dir.filePath(QStringLiteral("args.txt"));
        // Set before the restarter is started, because a child process inherits the environment as
        // it is at that moment. The recorder reads the path from it and writes its arguments
        // there.
        qputenv("SETTINGS_DIALOG_RECORD", record.toLocal8Bit());
        setRestarterProgram(QStringLiteral(TVX_RECORDER_PATH));
        bool ownerClosedWithChange = false;
        // Looks at the record at the very moment the owner is asked to close, since a check made
        // afterwards couldn't tell whether the change was there in time.
        struct CloseWatch : QObject {
            std::function<void()> onClose;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Close)
                    onClose();
                // Returning false lets the close go on, so that the owner really ends up hidden.
                return false;
            }
        } watch;
        watch.onClose = [&] {
            ownerClosedWithChange = f.panel.Settings.profile(2).StayOnTop() == 1;
        };
        f.owner.installEventFilter(&watch);
        const bool ok = f.run([&](TRTunDLG_& d) {
            modal::setNextAnswer(QMessageBox::Ok);
            d.CheckBox8->click();
            // Answering OK closes the dialog by itself; no button is clicked here, and run()
            // reports false.
            QVERIFY(!d.isVisible());
        });
        // The program's path outlives this test, so it is reset for the tests that follow.
        setRestarterProgram({});
        QVERIFY(!ok);
        QVERIFY(ownerClosedWithChange); // the main window closed holding the new state
        QVERIFY(!f.owner.isVisible());
        // The recorder is a separate process and may finish later, so the file is polled for up to
        // ten seconds. Each try makes a new QFileInfo, because an existing one may keep the old
        // size.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 10000);
        QFile args(record);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The program's name and this process's id: sstart waits for it alone.
        QCOMPARE(QString::fromLocal8Bit(args.readAll()).trimmed().split(QLatin1Char('\n')),
                 QStringList({QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                              QString::number(QCoreApplication::applicationPid())}));
    }

    // Each scale alone goes up to the panel's size less 2, which is 298 across and 198 down. When
    // the opposite margin is already set, the scale being moved is held back so that the two
    // together leave 50 less than that maximum.
    void marginScalesLeaveFiftyPixels() {
        Fixture f;
        f.run([&](TRTunDLG_& d) {
            QCOMPARE(d.left_pos->maximum(), 298);
            QCOMPARE(d.right_pos->maximum(), 298);
            QCOMPARE(d.top_pos->maximum(), 198);
            QCOMPARE(d.bottom_pos->maximum(), 198);
            d.left_pos->setValue(200);
            QCOMPARE(f.panel.LeftPosition(), 200);
            QCOMPARE(f.panel.Settings.MarginLeft(), 200);
            d.right_pos->setValue(298);
            QCOMPARE(d.right_pos->value(), 48); // 298 - 200 - 50
            QCOMPARE(f.panel.RightPosition(), 48);
            QCOMPARE(f.panel.Settings.MarginRight(), 48);
            d.top_pos->setValue(120);
            // Moves the scale by a slider action, as a user would, where the right margin was set
            // by value; both ways must meet the limit.
            d.bottom_pos->triggerAction(QAbstractSlider::SliderToMaximum);
            QCOMPARE(d.bottom_pos->value(), 28); // 198 - 120 - 50
            QCOMPARE(f.panel.Settings.MarginBottom(), 28);
            // The first scale is not pushed back by the second.
            QCOMPARE(d.left_pos->value(), 200);
            d.OKBtn->click();
        });
        // 200 + 48 = 248: the 52 pixels left are the 50 kept free plus the 2 by which the scale is
        // shorter than the panel.
        QCOMPARE(f.panel.Settings.MarginLeft() + f.panel.Settings.MarginRight(), 300 - 52);
    }

    // The page-size box and its label are enabled only for the units that count a page, 5 in words
    // and 6 in characters, and the label's text changes between them. The record starts with unit
    // 0, so both begin disabled.
    void pageSizeBoxFollowsTheDisplayUnit() {
        Fixture f;
        f.run([&](TRTunDLG_& d) {
            QVERIFY(!d.SE_SlovStr->isEnabled());
            d.kod_sl->setCurrentIndex(6); // "Страницу (в символах)"
            QVERIFY(d.SE_SlovStr->isEnabled());
            QVERIFY(d.L_SlovStr->isEnabled());
            QCOMPARE(d.L_SlovStr->text(), QStringLiteral("Символов на странице"));
            QCOMPARE(f.panel.Settings.ShowUnit(), 6);
            d.kod_sl->setCurrentIndex(5);
            QCOMPARE(d.L_SlovStr->text(), QStringLiteral("Слов на странице"));
            QVERIFY(d.SE_SlovStr->isEnabled());
            d.SE_SlovStr->setValue(300);
            QCOMPARE(f.panel.Settings.PageSize(), 300);
            d.kod_sl->setCurrentIndex(0); // "Одно слово"
            QVERIFY(!d.SE_SlovStr->isEnabled());
            QVERIFY(!d.L_SlovStr->isEnabled());
            d.OKBtn->click();
        });
    }

    // A row names the controls that must be enabled in its mode. Watched controls missing from the
    // row must be disabled, so a new control has to be added both to the watched list and to the
    // rows where it is enabled.
    void movementModeDecidesWhatIsEnabled_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("enabled");
        const QStringList always = {QStringLiteral("CVer"), QStringLiteral("czag")};
        QTest::newRow("0 centre") << 0
                                  << (always +
                                      names({"LabelHor", "CHor", "LabelShow", "kod_sl", "bpause",
                                             "npause", "ScrollBarHhag", "ScrollBarVhag"}));
        // The three line modes enable the same controls, so they share one list.
        for (int mode : {1, 2, 3})
            QTest::addRow("%d lines", mode)
                << mode
                << (always + names({"LabelHor", "CHor", "LabelLines", "kolstr", "Button5", "bpause",
                                    "npause", "ScrollBarHhag", "ScrollBarVhag"}));
        QTest::newRow("4 word row") << 4 << (always + names({"ScrollBarHhag"}));
        QTest::newRow("5 ticker") << 5
                                  << (always + names({"LabelChars", "kols_bs", "ScrollBarHhag"}));
    }
    void movementModeDecidesWhatIsEnabled() {
        QFETCH(int, mode);
        QFETCH(QStringList, enabled);
        TDisplaySettings s = liveRecord();
        s.setMoveMode(mode);
        // With unit 6 stored, the unit itself would allow the page box, so only the mode can be
        // what disables it.
        s.setShowUnit(6); // the page box would be enabled in mode 0 only
        Fixture f(s);
        f.run([&](TRTunDLG_& d) {
            QCOMPARE(d.Cvidmove->currentIndex(), mode); // shown, not changeable
            const QStringList watched =
                names({"LabelHor", "CHor", "LabelShow", "kod_sl", "bpause", "npause", "LabelLines",
                       "kolstr", "Button5", "LabelChars", "kols_bs", "ScrollBarHhag",
                       "ScrollBarVhag", "CVer", "czag", "SE_SlovStr"});
            for (const QString& name : watched) {
                // Found by object name, so each control's object name must match the name used in
                // the rows.
                auto* w = d.findChild<QWidget*>(name);
                QVERIFY2(w != nullptr, qPrintable(name));
                // The page box is missing from the rows because it depends on the unit as well as
                // the mode; with unit 6 it is enabled in mode 0 alone.
                const bool expected =
                    enabled.contains(name) || (name == QLatin1String("SE_SlovStr") && mode == 0);
                // Being enabled is independent of being shown: the pause length box counts as
                // enabled in mode 0 even while it is hidden.
                QVERIFY2(w->isEnabled() == expected, qPrintable(name));
            }
            d.OKBtn->click();
        });
        QCOMPARE(f.panel.Settings.MoveMode(), mode);
    }

    // Covers the change handler, where the test above covers only the state on opening. The list
    // opens disabled, so it is enabled first; mode 4 must then turn off CHor and leave the word
    // gap scale on.
    void changingTheMovementListStoresTheMode() {
        Fixture f;
        f.run([&](TRTunDLG_& d) {
            d.Cvidmove->setEnabled(true);
            d.Cvidmove->setCurrentIndex(4);
            QCOMPARE(f.panel.Settings.MoveMode(), 4);
            QVERIFY(!d.CHor->isEnabled());
            QVERIFY(d.ScrollBarHhag->isEnabled());
            d.OKBtn->click();
        });
    }

    // The edition decides which boxes may be changed: hints only in edition 0, full screen and
    // toolbar in 1 and 2, the main menu only in 1.
    void editionRules_data() {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("hints");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("toolbar");
        QTest::addColumn<bool>("mainMenu");
        QTest::newRow("edition 0") << 0 << true << false << false << false;
        QTest::newRow("edition 1") << 1 << false << true << true << true;
        QTest::newRow("edition 2") << 2 << false << true << true << false;
    }
    void editionRules() {
        QFETCH(int, edition);
        QFETCH(bool, hints);
        QFETCH(bool, fullScreen);
        QFETCH(bool, toolbar);
        QFETCH(bool, mainMenu);
        TDisplaySettings s = liveRecord();
        s.setEditionIndex(edition);
        // Hints are set in profile 0 whatever the edition, so the box must come up ticked for
        // edition 0 alone; this shows that the dialog reads the current edition's profile.
        s.profile(0).setShowHints(1);
        s.profile(edition).setToolbarVisible(1);
        s.profile(edition).setMainMenuVisible(1);
        Fixture f(s);
        f.run([&](TRTunDLG_& d) {
            QCOMPARE(d.ShowHintsBtn->isEnabled(), hints);
            QCOMPARE(d.ShowHintsBtn->isChecked(), edition == 0);
            QCOMPARE(d.CheckBox10->isEnabled(), fullScreen);
            QCOMPARE(d.CheckBox11->isEnabled(), toolbar);
            QCOMPARE(d.CheckBox13->isEnabled(), mainMenu);
            // Both boxes show the stored state even in editions where they are disabled.
            QVERIFY(d.CheckBox11->isChecked());
            QVERIFY(d.CheckBox13->isChecked());
            d.Button4->click();
        });
    }
};

QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
