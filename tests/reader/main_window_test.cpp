// The main window: keys, the reader's events, messages, the font command and
// the close with its settings save, on the offscreen platform.

#include "common/data_folders.h"
#include "common/product_key.h"
#include "common/ui/modal_seams.h"
#include "common/window_messages.h"
#include "held_page_server.h"
#include "platform/codepage.h"
#include "platform/font.h"
#include "platform/instance.h"
#include "platform/tick_source.h"
#include "presentation/engine.h"
#include "presentation/reading_panel.h"
#include "presentation/ui/video_panel.h"
#include "reader/restart_place.h"
#include "reader/start_request.h"
#include "reader/ui/main_window.h"
#include "settings/settings_file.h"
#include "settings/ui/owner_message.h"
#include "settings/ui/settings_dialog.h"
#include "window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDialog>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace tvx;
using tvx::test::cp1251;
using tvx::test::openThroughDialog;
using tvx::test::shownText;
using tvx::test::writeBytes;

namespace {

TDisplaySettings storedSettings() {
    TDisplaySettings s = startupSettings();
    LoadSettings(s);
    return s;
}

QString readCp1251(const std::string& path) {
    QFile f(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return codepage::toUnicode(f.readAll().toStdString(), 1251);
}

// A second reader's hand-off on a thread of its own: it finds the running
// reader's window, brings it to the front and sends `message`, waiting for
// the answer as a second start does.
class Sender {
public:
    Sender(std::uint32_t message, std::int64_t wParam)
        : m_thread([this, message, wParam] {
              std::optional<std::int64_t> result;
              if (auto window =
                      RemoteWindow::find(reader::ApplicationClass, reader::ApplicationTitle)) {
                  window->bringToFront();
                  result = window->send(message, wParam, 0);
              }
              m_result = result;
              m_done.store(true);
          }) {}
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() { m_thread.join(); }
    bool done() const { return m_done.load(); }
    std::optional<std::int64_t> result() const { return m_result; } // once done

private:
    std::optional<std::int64_t> m_result;
    std::atomic<bool> m_done{false};
    std::thread m_thread; // last: starts when the rest is ready
};

// Steps run from a timer, so that they also run inside the nested event loops
// of the code under test (the page dialog's). Each action runs once its
// condition holds. After the time limit the rest is given up and `giveUp`
// lets the code under test come out of its loops.
class Script {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    Script(std::vector<Step> steps, std::function<void()> giveUp)
        : m_steps(std::move(steps)), m_giveUp(std::move(giveUp)) {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(5);
    }
    bool over() const { return finished() || m_gaveUp; }
    bool finished() const { return m_next == m_steps.size(); }
    std::size_t reached() const { return m_next; }

private:
    void tick() {
        while (!finished() && m_steps[m_next].ready()) {
            m_steps[m_next].act();
            ++m_next;
        }
        if (!over() && m_clock.elapsed() > 30000) {
            m_gaveUp = true;
            m_giveUp();
        }
        if (over())
            m_timer.stop();
    }
    std::vector<Step> m_steps;
    std::function<void()> m_giveUp;
    std::size_t m_next = 0;
    bool m_gaveUp = false;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

// Releases every page and closes whatever modal window is left open.
void unblock(test::HeldPageServer& server, const QStringList& pages) {
    for (const QString& page : pages)
        server.release(page);
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keysStepStopAndChangeSpeed();
    void escapeStopsAndMinimises();
    void endOfTextShowsTheMessageAndCloses();
    void everyMovementModeReadsToTheEndAndCloses_data();
    void everyMovementModeReadsToTheEndAndCloses();
    void extremeSavedBoundsFitTheScreen_data();
    void extremeSavedBoundsFitTheScreen();
    void closeRequestFadesSavesAndTheNextStartRestores();
    void statusBarFollowsMessage1027();
    void hebrewFontMakesChunksCarryTheHebrewMarker();
    void fontDialogCancelledChangesNothing();
    void fontDialogConfirmedUnchangedKeepsTheBlock_data();
    void fontDialogConfirmedUnchangedKeepsTheBlock();
    void alignmentItemsSetTheAlignmentWord();
    void openErrorShowsTheReadersMessage();
    void handOverMessagesOpenTheBufferContents();
    void focusChangesReachThePanel();
    void pauseButtonFollowsReading();
    void pauseButtonSaysReadWheneverThePanelStands();
    void focusComesBackAfterAModalDialog();
    void endMessageStaysTwoSecondsBeforeTheFade();
    void restartComesBackOnTheSameSentence();
    void smallestWindowKeepsALineOfText();
    void desktopStartOpensLikeTheOpenCommand();
    void openRequestsWaitForTheRunningIntake();
    void waitingSendersAreReleasedWhenTheWindowCloses();
    void ticksWhileANewTextIsPreparedAreNotItsEnd();

private:
    QString writeText(const QString& name, const QString& text) {
        return test::writeCp1251Text(m_docs, name, text);
    }
    std::unique_ptr<TWITavrinex> makeWindow() { return test::makeShownWindow(*m_ticks); }

    QTemporaryDir m_docs;
    std::unique_ptr<ManualTickSource> m_ticks;
};

void MainWindowTest::init() {
    test::startWithoutSettings();
    m_ticks = std::make_unique<ManualTickSource>();
}

void MainWindowTest::cleanup() {
    QVERIFY(modal::allAnswersUsed());
    modal::clearAll();
}

void MainWindowTest::keysStepStopAndChangeSpeed() {
    auto w = makeWindow();
    const QString path = writeText(
        QStringLiteral("три.txt"),
        QStringLiteral("Первое предложение здесь. Второе предложение тут. Третье и последнее."));
    openThroughDialog(*w, path);
    TReadTextFile& reader = w->ReadTextFile1;
    auto& panel = w->VideoPanel1->logic();
    QVERIFY(reader.FileOpened());
    QVERIFY(panel.TimeTest()); // intake starts reading
    const int last = reader.LastIndex();
    QVERIFY(last >= 2);

    // Left at block 0 does nothing.
    QTest::keyClick(w.get(), Qt::Key_Left);
    QCOMPARE(reader.SelectedIndex(), 0);
    // Right, full stop and Page Down step forward and show the block at rest.
    QTest::keyClick(w.get(), Qt::Key_Right);
    QCOMPARE(reader.SelectedIndex(), 1);
    QVERIFY(!panel.TimeTest());
    QVERIFY2(shownText().contains(QStringLiteral("Второе")), qPrintable(shownText()));
    QTest::keyClick(w.get(), Qt::Key_Period);
    QCOMPARE(reader.SelectedIndex(), 2);
    QVERIFY2(shownText().contains(QStringLiteral("Третье")), qPrintable(shownText()));
    while (reader.SelectedIndex() < last)
        QTest::keyClick(w.get(), Qt::Key_PageDown);
    // Right at the last block does nothing.
    QTest::keyClick(w.get(), Qt::Key_Right);
    QCOMPARE(reader.SelectedIndex(), last);
    // Left, comma and Page Up step back.
    while (reader.SelectedIndex() > 2)
        QTest::keyClick(w.get(), Qt::Key_Left);
    QTest::keyClick(w.get(), Qt::Key_Comma);
    QCOMPARE(reader.SelectedIndex(), 1);
    QTest::keyClick(w.get(), Qt::Key_PageUp);
    QCOMPARE(reader.SelectedIndex(), 0);
    QVERIFY2(shownText().contains(QStringLiteral("Первое")), qPrintable(shownText()));
    QVERIFY(!panel.TimeTest());

    // Home restarts from block 0 and reads.
    QTest::keyClick(w.get(), Qt::Key_Right);
    QTest::keyClick(w.get(), Qt::Key_Home);
    QCOMPARE(reader.SelectedIndex(), 0);
    QVERIFY(panel.TimeTest());
    QVERIFY(reader.TimerIndicatorEnabled());

    // Space toggles reading, as a click on the panel does.
    QTest::keyClick(w.get(), Qt::Key_Space);
    QVERIFY(!panel.TimeTest());
    QTest::keyClick(w.get(), Qt::Key_Space);
    QVERIFY(panel.TimeTest());
    w->VideoPanel1Click();
    QVERIFY(!panel.TimeTest());

    // Plus and minus, bounded at 0 and 121.
    TDisplaySettings& s = panel.Settings;
    struct SpeedCase {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::int32_t before;
        std::int32_t after;
    };
    const SpeedCase speeds[] = {
        {Qt::Key_Plus, Qt::NoModifier, 1, 0},      {Qt::Key_Plus, Qt::NoModifier, 0, 0},
        {Qt::Key_Equal, Qt::NoModifier, 50, 49},   {Qt::Key_Plus, Qt::KeypadModifier, 7, 6},
        {Qt::Key_Minus, Qt::NoModifier, 120, 121}, {Qt::Key_Minus, Qt::NoModifier, 121, 121},
        {Qt::Key_Minus, Qt::KeypadModifier, 0, 1}, {Qt::Key_Minus, Qt::NoModifier, 200, 200},
        {Qt::Key_Plus, Qt::NoModifier, -3, -3},
    };
    for (const SpeedCase& c : speeds) {
        s.setSpeedDelay(c.before);
        QTest::keyClick(w.get(), static_cast<Qt::Key>(c.key), c.modifiers);
        QCOMPARE(s.SpeedDelay(), c.after);
    }
    // Keys outside the table change nothing.
    s.setSpeedDelay(10);
    QVERIFY(!w->FormKeyDown(Qt::Key_A, Qt::NoModifier));
    QCOMPARE(s.SpeedDelay(), 10);
    QCOMPARE(reader.SelectedIndex(), 0);
}

void MainWindowTest::escapeStopsAndMinimises() {
    auto w = makeWindow();
    openThroughDialog(*w, writeText(QStringLiteral("a.txt"), QStringLiteral("Раз два три.")));
    auto& panel = w->VideoPanel1->logic();
    QVERIFY(panel.TimeTest());
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QVERIFY(!panel.TimeTest());
    QTRY_VERIFY(w->isMinimized());
    QVERIFY(w->isVisible()); // minimised, not closed
    QVERIFY(!w->TimerClose->isActive());
    // Restoring shows the panel still stopped.
    w->bringToFront();
    QTRY_VERIFY(!w->isMinimized());
    QVERIFY(!panel.TimeTest());
    // Delete does the same.
    panel.StartReading();
    QTest::keyClick(w.get(), Qt::Key_Delete);
    QVERIFY(!panel.TimeTest());
    QTRY_VERIFY(w->isMinimized());
}

void MainWindowTest::endOfTextShowsTheMessageAndCloses() {
    auto w = makeWindow();
    QSignalSpy closed(w.get(), &TWITavrinex::closedForGood);
    openThroughDialog(*w, writeText(QStringLiteral("short.txt"), QStringLiteral("Два слова.")));
    auto& panel = w->VideoPanel1->logic();
    panel.Settings.setSpeedDelay(0);
    // Read to the end on the hand-driven ticks.
    for (int i = 0; i < 2000 && !w->TimerClose->isActive(); ++i)
        m_ticks->tick();
    QVERIFY(w->TimerClose->isActive());
    QVERIFY(!panel.TimeTest());
    // Further ticks and a repaint keep the message on the panel.
    QCoreApplication::processEvents();
    m_ticks->tick(10);
    panel.RedrawCurrent();
    QCOMPARE(shownText(), QStringLiteral("Чтение текста окончено!"));
    QVERIFY(w->isVisible()); // visible for the 100 ms before the fade
    QVERIFY(closed.wait(5000));
    QVERIFY(!w->isVisible());
    QVERIFY(QFile::exists(SettingsFileName()));
    QCOMPARE(QFileInfo(SettingsFileName()).size(), qint64(TDisplaySettings::Size));
}

void MainWindowTest::everyMovementModeReadsToTheEndAndCloses_data() {
    QTest::addColumn<int>("moveMode");
    QTest::addColumn<int>("showUnit");
    QTest::addColumn<bool>("closeRequests"); // the user asks to close again and again
    for (int mode = 0; mode <= 5; ++mode)
        for (bool ask : {false, true})
            QTest::addRow("mode %d%s", mode, ask ? ", close asked" : "") << mode << 0 << ask;
    // Rules that never complete a portion, not even at the end.
    for (int unit : {7, -1, 2147483647})
        for (bool ask : {false, true})
            QTest::addRow("mode 0, rule %d%s", unit, ask ? ", close asked" : "")
                << 0 << unit << ask;
}

// Read to the end with ticks coming as the real tick source gives them, the
// end reported once, and the window gone within a few seconds, also while
// close requests keep coming.
void MainWindowTest::everyMovementModeReadsToTheEndAndCloses() {
    QFETCH(int, moveMode);
    QFETCH(int, showUnit);
    QFETCH(bool, closeRequests);
    auto w = makeWindow();
    QSignalSpy closed(w.get(), &TWITavrinex::closedForGood);
    int endReports = 0;
    const TOnReadTextFile windowsHandler = w->ReadTextFile1.OnReadTextFile;
    w->ReadTextFile1.OnReadTextFile = [&](TReadTextFile& sender, bool read, int at, int length) {
        if (!read)
            ++endReports;
        windowsHandler(sender, read, at, length);
    };
    openThroughDialog(*w, writeText(QStringLiteral("mode.txt"),
                                    QStringLiteral("Раз два, три. Четыре пять шесть.")));
    auto& panel = w->VideoPanel1->logic();
    panel.Settings.setMoveMode(moveMode);
    panel.Settings.setShowUnit(showUnit);
    panel.Settings.setSpeedDelay(0);
    panel.Settings.setCharCount(1);
    QVERIFY(panel.TimeTest());

    QElapsedTimer clock;
    clock.start();
    bool endShown = false;
    while (closed.isEmpty() && clock.elapsed() < 20000) {
        m_ticks->tick();
        QTest::qWait(2);
        if (w->TimerClose->isActive() && !endShown) {
            endShown = true;
            QCOMPARE(shownText(), QStringLiteral("Чтение текста окончено!"));
            QVERIFY(!panel.TimeTest());
            clock.restart(); // from here the close comes in 100 ms and a fade
        }
        if (endShown && closeRequests)
            w->close();
    }
    QVERIFY(endShown);
    QCOMPARE(closed.count(), 1);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(endReports, 1);
    QVERIFY(!w->isVisible());
}

void MainWindowTest::extremeSavedBoundsFitTheScreen_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    constexpr int Max = 2147483647;
    constexpr int Min = -Max - 1;
    QTest::newRow("largest size") << 0 << 0 << Max << Max;
    QTest::newRow("largest size and place") << Max << Max << Max << Max;
    QTest::newRow("smallest place") << Min << Min << 400 << 300;
    QTest::newRow("off the right edge") << 100000 << 50 << 400 << 300;
    QTest::newRow("one pixel") << 10 << 10 << 1 << 1;
}

// Saved bounds from a damaged record: the window is no larger than the
// screen, lies on it, and its reading panel's image is the screen's size.
void MainWindowTest::extremeSavedBoundsFitTheScreen() {
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    TDisplaySettings record = startupSettings();
    TWindowProfile profile = record.profile(2);
    profile.setLeft(left);
    profile.setTop(top);
    profile.setWidth(width);
    profile.setHeight(height);
    SaveSettings(record);
    auto w = makeWindow();
    const QRect screen = w->screen()->availableGeometry();
    const auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // The window's frame is placed; its inside is no larger than the screen.
    const QRect frame = w->frameGeometry();
    QVERIFY2(screen.contains(frame.topLeft()) &&
                 screen.size().expandedTo(w->size()) == screen.size(),
             qPrintable(text(frame) + QStringLiteral(" on ") + text(screen)));
    QVERIFY(w->width() >= w->minimumWidth() && w->height() >= w->minimumHeight());
    QCOMPARE(w->VideoPanel1->offscreenImage().size(), w->screen()->size());
}

void MainWindowTest::closeRequestFadesSavesAndTheNextStartRestores() {
    {
        auto w = makeWindow();
        QSignalSpy closed(w.get(), &TWITavrinex::closedForGood);
        w->move(40, 30);
        w->resize(640, 420);
        w->StatusBar1->setVisible(true);
        w->close();              // the title-bar button
        QVERIFY(w->isVisible()); // a request only starts the timer
        QVERIFY(w->TimerClose->isActive());
        QCOMPARE(w->windowOpacity(), 1.0);
        QVERIFY(closed.wait(5000));
        QVERIFY(!w->isVisible());
    }
    TDisplaySettings s = storedSettings();
    TWindowProfile p = s.profile(2);
    QCOMPARE(s.EditionIndex(), 2);
    QCOMPARE(s.StatusBarVisible(), std::uint8_t(1));
    QCOMPARE(p.WindowState(), 0);
    QCOMPARE(p.Width(), 640);
    QCOMPARE(p.Height(), 420);
    QCOMPARE(p.Left(), 40);
    QCOMPARE(p.Top(), 30);
    // Other editions' profiles are left as they were.
    QCOMPARE(s.profile(0).Width(), 0);

    auto next = makeWindow();
    QCOMPARE(next->size(), QSize(640, 420));
    QCOMPARE(next->pos(), QPoint(40, 30));
    QVERIFY(next->StatusBar1->isVisible());
    QVERIFY(!next->TimerClose->isActive());
}

void MainWindowTest::statusBarFollowsMessage1027() {
    auto w = makeWindow();
    auto& s = w->VideoPanel1->logic().Settings;
    QVERIFY(!w->StatusBar1->isVisible()); // start-up values: hidden
    s.setStatusBarVisible(1);
    postOwnerMessage(w.get(), MessageSpeedIndicator, MessageWParam, 0); // 1026 does nothing
    QTest::qWait(20);
    QVERIFY(!w->StatusBar1->isVisible());
    postOwnerMessage(w.get(), MessageStatusBar, MessageWParam, 0);
    QTRY_VERIFY(w->StatusBar1->isVisible());
    s.setStatusBarVisible(0);
    QCOMPARE(w->handleMessage(MessageStatusBar, MessageWParam, 0),
             MessageWParam); // from another process
    QVERIFY(!w->StatusBar1->isVisible());
}

void MainWindowTest::hebrewFontMakesChunksCarryTheHebrewMarker() {
    auto w = makeWindow();
    openThroughDialog(*w, writeText(QStringLiteral("latin.txt"), QStringLiteral("abc def.")));
    TPlatformFont asked;
    w->ChooseFont = [&asked](QWidget*, const TPlatformFont& current) {
        asked = current;
        TPlatformFont hebrew;
        hebrew.font = QFont(QStringLiteral("DejaVu Sans"));
        hebrew.font.setPixelSize(30);
        hebrew.Color = 0x000000FF;
        hebrew.CharSet = 177;
        return std::optional<TPlatformFont>(hebrew);
    };
    auto& panel = w->VideoPanel1->logic();
    panel.Settings.setTextColor(0x00112233);
    w->RButton_7Click();
    QCOMPARE(asked.Color, 0x00112233u); // the dialog starts from the record
    TFontBlock block = panel.Settings.Font();
    QCOMPARE(block.CharSet, std::uint8_t(177));
    QCOMPARE(qfontFromBlock(block).family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(block.Height, -30);
    QCOMPARE(panel.Settings.TextColor(), 0x000000FFu);
    QCOMPARE(engine::GetDefaultCharset(), std::uint8_t(177));
    // Later character chunks carry the Hebrew marker.
    w->ReadTextFile1.CloseText();
    w->ReadTextFile1.OpenText();
    std::string chunk;
    int count = 1;
    bool got = w->ReadTextFile1.ReadChunk(chunk, count);
    while (got && chunk.empty()) { // the refill comes first
        count = 1;
        got = w->ReadTextFile1.ReadChunk(chunk, count);
    }
    QVERIFY(got);
    QCOMPARE(QByteArray::fromStdString(chunk), QByteArray("#&003a"));
    // The same from the popup menu item.
    w->ChooseFont = [](QWidget*, const TPlatformFont& current) {
        TPlatformFont latin = current;
        latin.CharSet = 0;
        return std::optional<TPlatformFont>(latin);
    };
    w->N3->trigger();
    QCOMPARE(panel.Settings.Font().CharSet, std::uint8_t(0));
    QCOMPARE(w->ReadTextFile1.CharsetMarker(), std::string("#&001"));
}

void MainWindowTest::fontDialogCancelledChangesNothing() {
    auto w = makeWindow();
    auto& s = w->VideoPanel1->logic().Settings;
    const TDisplaySettings before = s;
    w->ChooseFont = [](QWidget*, const TPlatformFont&) { return std::optional<TPlatformFont>(); };
    w->RButton_7Click();
    QVERIFY(s == before);
    // The default question goes through the dialog seam: a cancel there too.
    w->ChooseFont = chooseFontWithCharset;
    modal::setNextDialogHandler([](QDialog& d) { d.reject(); });
    w->RButton_7Click();
    QVERIFY(s == before);
    // Accepted as preset: the record's set is kept.
    s.setFont([] {
        TFontBlock b;
        b.CharSet = 177;
        b.Height = -20;
        b.setFaceName("DejaVu Sans");
        return b;
    }());
    modal::setNextDialogHandler([](QDialog& d) { d.accept(); });
    w->RButton_7Click();
    QCOMPARE(s.Font().CharSet, std::uint8_t(177));
    QCOMPARE(QString::fromStdString(s.Font().faceName()), QStringLiteral("DejaVu Sans"));
    // The set a family gives when the user leaves the choice to the font.
    QCOMPARE(charsetOfFamily(QStringLiteral("DejaVu Sans")), std::uint8_t(204));
}

void MainWindowTest::fontDialogConfirmedUnchangedKeepsTheBlock_data() {
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("weight");
    QTest::addColumn<int>("italic");
    QTest::addColumn<int>("width");
    // Faces whose regular style is not called "Normal", with oblique or
    // italic and condensed styles beside it.
    QTest::newRow("default") << "DejaVu Sans" << -48 << 1 << 0 << 0;
    QTest::newRow("bold serif") << "DejaVu Serif" << -37 << 700 << 0 << 0;
    QTest::newRow("bold 1000") << "DejaVu Sans" << -20 << 1000 << 0 << 0;
    QTest::newRow("italic, cell height") << "DejaVu Serif" << 40 << 1 << 1 << 0;
    QTest::newRow("oblique, bold") << "DejaVu Sans" << -30 << 700 << 1 << 0;
    QTest::newRow("width, odd size") << "DejaVu Serif" << -50 << 400 << 0 << 18;
}

void MainWindowTest::fontDialogConfirmedUnchangedKeepsTheBlock() {
    QFETCH(QString, face);
    QFETCH(int, height);
    QFETCH(int, weight);
    QFETCH(int, italic);
    QFETCH(int, width);
    auto w = makeWindow();
    auto& s = w->VideoPanel1->logic().Settings;
    TFontBlock block;
    block.setFaceName(cp1251(face));
    block.Height = height;
    block.Width = width;
    block.Weight = weight;
    block.Italic = static_cast<std::uint8_t>(italic);
    block.CharSet = 204;
    block.OutPrecision = 3;
    block.Quality = 5;
    block.PitchAndFamily = 34;
    s.setFont(block);
    s.setTextColor(0x00123456);
    const TDisplaySettings before = s;
    QFont shown;
    modal::setNextDialogHandler([&shown](QDialog& d) {
        auto* fonts = d.findChild<QFontDialog*>();
        QVERIFY(fonts);
        shown = fonts->currentFont();
        d.accept();
    });
    w->RButton_7Click();
    // The dialog opened on the record's font, and OK left the record alone.
    QCOMPARE(shown.family(), face);
    QCOMPARE(shown.italic(), italic == 1);
    QCOMPARE(shown.bold(), weight > 1);
    QVERIFY2(!shown.styleName().contains(QStringLiteral("Condensed")),
             qPrintable(shown.styleName()));
    std::array<std::uint8_t, TFontBlock::Size> was{};
    std::array<std::uint8_t, TFontBlock::Size> now{};
    before.Font().toBytes(was.data());
    s.Font().toBytes(now.data());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(now.data()), TFontBlock::Size).toHex(' '),
             QByteArray(reinterpret_cast<const char*>(was.data()), TFontBlock::Size).toHex(' '));
    QVERIFY(s == before);

    // A change of one thing writes that thing only.
    modal::setNextDialogHandler([](QDialog& d) {
        auto* fonts = d.findChild<QFontDialog*>();
        QFont f = fonts->currentFont();
        f.setUnderline(true);
        fonts->setCurrentFont(f);
        d.accept();
    });
    w->RButton_7Click();
    TFontBlock expected = before.Font();
    expected.Underline = 1;
    QVERIFY(s.Font() == expected);
}

void MainWindowTest::alignmentItemsSetTheAlignmentWord() {
    auto w = makeWindow();
    auto& s = w->VideoPanel1->logic().Settings;
    struct Case {
        QAction* item;
        std::uint8_t vert, horz;
    };
    const Case cases[] = {{w->N9, 0, 2},  {w->N12, 2, 2}, {w->N8, 2, 1},
                          {w->N10, 0, 1}, {w->N7, 0, 0},  {w->N11, 1, 0}};
    for (const Case& c : cases) {
        c.item->trigger();
        QCOMPARE(s.VertAlign(), c.vert);
        QCOMPARE(s.HorzAlign(), c.horz);
    }
}

void MainWindowTest::openErrorShowsTheReadersMessage() {
    auto w = std::make_unique<TWITavrinex>(m_ticks.get());
    // "#TempTextInFile" opens the text buffer file unchanged: here there is none.
    w->StartRequest = QStringLiteral("#TempTextInFile");
    modal::setNextAnswer(QMessageBox::Ok);
    w->show();
    QCOMPARE(modal::askedMessages().size(), std::size_t(1));
    QCOMPARE(modal::askedMessages()[0].caption,
             QStringLiteral("Внимание, ошибка чтения буфера программы!"));
    QCOMPARE(modal::askedMessages()[0].text,
             QStringLiteral("Файл не существует или его нельзя открыть!"));
    QVERIFY(!w->ReadTextFile1.FileOpened());

    // With the sender's text there, it is opened as it stands.
    modal::clearAll();
    auto again = std::make_unique<TWITavrinex>(m_ticks.get());
    writeBytes(GetDataFolder() + QStringLiteral("/rbufer.txt"),
               cp1251(QStringLiteral("Свой текст.")));
    again->StartRequest = QStringLiteral("#TempTextInFile");
    again->show();
    QVERIFY(modal::askedMessages().empty());
    QVERIFY(again->ReadTextFile1.FileOpened());
    QCOMPARE(QString::fromStdString(again->ReadTextFile1.FileName()),
             GetDataFolder() + QStringLiteral("/rbufer.txt"));
}

void MainWindowTest::handOverMessagesOpenTheBufferContents() {
    auto w = makeWindow();
    const QString buffer = GetDataFolder() + QStringLiteral("/bufer.dat");
    QVERIFY(WriteBufferFileName(buffer));
    // 1126: the buffer names a document.
    const QString doc = writeText(QStringLiteral("документ.txt"), QStringLiteral("Из документа."));
    writeBytes(buffer, QFile::encodeName(doc).toStdString() + "\r\n");
    QCOMPARE(w->handleMessage(MessageOpenHandedDocument, MessageWParam, 0), MessageWParam);
    QCOMPARE(w->StartRequest, doc);
    QVERIFY(w->ReadTextFile1.FileOpened());
    QCOMPARE(QString::fromStdString(w->ReadTextFile1.FileName()),
             GetDataFolder() + QStringLiteral("/rbufer.txt"));
    // 1125: the buffer holds the text itself.
    writeBytes(buffer, cp1251(QStringLiteral("Прямо из буфера.")));
    w->handleMessage(MessageOpenHandedText, MessageWParam, 0);
    QVERIFY(w->ReadTextFile1.FileOpened());
    QFile text(GetDataFolder() + QStringLiteral("/rbufer.txt"));
    QVERIFY(text.open(QIODevice::ReadOnly));
    QCOMPARE(codepage::toUnicode(text.readAll().toStdString(), 1251),
             QStringLiteral("Прямо из буфера.\r\n"));
    // The close message only starts the fade.
    w->handleMessage(MessageClose, MessageWParam, 0);
    QVERIFY(w->isVisible());
    QVERIFY(w->TimerClose->isActive());
    QSignalSpy closed(w.get(), &TWITavrinex::closedForGood);
    QVERIFY(closed.wait(5000));
}

void MainWindowTest::focusChangesReachThePanel() {
    auto w = makeWindow();
    auto& panel = w->VideoPanel1->logic();
    w->activateWindow();
    QTRY_VERIFY(panel.WindowsFocuse());
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(!panel.WindowsFocuse());
    w->activateWindow();
    QTRY_VERIFY(panel.WindowsFocuse());
}

void MainWindowTest::pauseButtonFollowsReading() {
    auto w = makeWindow();
    openThroughDialog(*w,
                      writeText(QStringLiteral("p.txt"), QStringLiteral("Раз два три четыре.")));
    w->TimerSSTimer();
    QCOMPARE(w->ToolButtonSS->text(), QStringLiteral("Пауза"));
    w->ToolButtonSSClick();
    QVERIFY(!w->VideoPanel1->logic().TimeTest());
    QTRY_COMPARE(w->ToolButtonSS->text(), QStringLiteral("Читать")); // TimerSS, 500 ms
    w->ToolButtonSSClick();
    QVERIFY(w->VideoPanel1->logic().TimeTest());
    QTRY_COMPARE(w->ToolButtonSS->text(), QStringLiteral("Пауза"));
    // The page view, made after the first frame, holds the strip's page
    // under the cover; the cover goes with ">>".
    QTRY_VERIFY(w->WebBrQmx);
    QCOMPARE(w->WebBrQmx->source(), QUrl::fromUserInput(w->PromoPageAddress));
    QVERIFY(w->Panel1->isVisible());
    QCOMPARE(w->PanelWB->childAt(w->PanelWB->width() - 2, w->PanelWB->height() - 2), w->Panel1);
    w->SpeedButton1->click();
    QVERIFY(!w->Panel1->isVisible());
    QVERIFY(w->WebBrQmx->isVisible());
    QCOMPARE(w->PanelWB->childAt(w->PanelWB->width() - 2, w->PanelWB->height() - 2),
             w->WebBrQmx->viewport());
}

void MainWindowTest::pauseButtonSaysReadWheneverThePanelStands() {
    auto w = makeWindow();
    openThroughDialog(
        *w, writeText(QStringLiteral("s.txt"), QStringLiteral("Один. Два. Три. Четыре. Пять.")));
    auto& panel = w->VideoPanel1->logic();
    panel.Settings.setStopOnFocusLoss(1);
    w->activateWindow();
    QTRY_VERIFY(panel.WindowsFocuse());
    const QString pause = QStringLiteral("Пауза");
    const QString read = QStringLiteral("Читать");
    QCOMPARE(w->ToolButtonSS->text(), pause);
    // Right and Left show a sentence at rest: nothing moves, the button says so
    // at once, and pressing it reads on from there.
    for (int key : {int(Qt::Key_Right), int(Qt::Key_Left)}) {
        QVERIFY(w->FormKeyDown(key, Qt::NoModifier));
        QVERIFY(!panel.TimeTest());
        QCOMPARE(w->ToolButtonSS->text(), read);
        w->ToolButtonSSClick();
        QVERIFY(panel.TimeTest());
        QCOMPARE(w->ToolButtonSS->text(), pause);
    }
    // Held by the loss of the focus, and going on when it comes back.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(!panel.WindowsFocuse());
    QCOMPARE(w->ToolButtonSS->text(), read);
    w->activateWindow();
    QTRY_VERIFY(panel.WindowsFocuse());
    QCOMPARE(w->ToolButtonSS->text(), pause);
    // Space stops the panel; so does Escape.
    QVERIFY(w->FormKeyDown(Qt::Key_Space, Qt::NoModifier));
    QCOMPARE(w->ToolButtonSS->text(), read);
}

void MainWindowTest::focusComesBackAfterAModalDialog() {
    auto w = makeWindow();
    openThroughDialog(*w, writeText(QStringLiteral("f.txt"), QStringLiteral("Раз. Два. Три.")));
    auto& panel = w->VideoPanel1->logic();
    panel.Settings.setStopOnFocusLoss(1);
    // The dialog takes the focus; when it closes the desktop does not give it
    // back by itself. Reading goes on all the same, for every modal command.
    const std::vector<std::function<void()>> commands = {
        [&w] { w->RButton_6Click(); },
        [&w] { w->RButton_8Click(); },
        [&w] {
            w->ChooseFont = chooseFontWithCharset;
            w->RButton_7Click();
        },
    };
    for (const auto& command : commands) {
        modal::setNextDialogHandler([&panel](QDialog& d) {
            panel.setWindowsFocuse(false); // what the dialog's activation did
            d.reject();
        });
        command();
        QVERIFY(panel.WindowsFocuse());
        QVERIFY(w->panelReading());
        QCOMPARE(w->ToolButtonSS->text(), QStringLiteral("Пауза"));
    }
    // The open dialog too.
    panel.setWindowsFocuse(false);
    modal::setNextFileName(QString());
    w->RButton_1Click();
    QVERIFY(panel.WindowsFocuse());
}

void MainWindowTest::endMessageStaysTwoSecondsBeforeTheFade() {
    auto w = makeWindow();
    QSignalSpy closed(w.get(), &TWITavrinex::closedForGood);
    openThroughDialog(*w, writeText(QStringLiteral("e.txt"), QStringLiteral("Два слова.")));
    auto& panel = w->VideoPanel1->logic();
    panel.Settings.setSpeedDelay(0);
    const QString message = QStringLiteral("Чтение текста окончено!");
    // The tick in which the reader reports the end stops the panel.
    for (int i = 0; i < 5000 && panel.TimeTest(); ++i)
        m_ticks->tick();
    QVERIFY(!panel.TimeTest());
    QCoreApplication::processEvents();
    QCOMPARE(shownText(), message);
    QCOMPARE(w->ToolButtonSS->text(), QStringLiteral("Читать"));
    // Two seconds of ticks (64 a second) with the message up and no fade yet,
    // whatever time passes on the wall clock meanwhile.
    for (int t = 1; t < 2 * TicksPerSecond; ++t) {
        m_ticks->tick();
        QCoreApplication::processEvents();
        QVERIFY2(!w->TimerClose->isActive(), qPrintable(QString::number(t)));
        QCOMPARE(shownText(), message);
    }
    QTest::qWait(200);
    QVERIFY(!w->TimerClose->isActive());
    QVERIFY(closed.isEmpty());
    for (int t = 0; t < 3 && !w->TimerClose->isActive(); ++t)
        m_ticks->tick();
    QVERIFY(w->TimerClose->isActive());
    QVERIFY(closed.wait(5000)); // and the program closes by itself
}

void MainWindowTest::restartComesBackOnTheSameSentence() {
    const QString text =
        writeText(QStringLiteral("r.txt"), QStringLiteral("Один. Два. Три. Четыре. Пять. Шесть."));
    setRestarterProgram(QStringLiteral("/bin/true"));
    {
        auto w = makeWindow();
        QSignalSpy closed(w.get(), &TWITavrinex::closedForGood);
        openThroughDialog(*w, text);
        for (int i = 0; i < 3; ++i)
            QVERIFY(w->FormKeyDown(Qt::Key_Right, Qt::NoModifier));
        QCOMPARE(shownText(), QStringLiteral("Четыре."));
        // "Расположить поверх всех окон" asks for the restart; OK.
        modal::setNextDialogHandler([](QDialog& d) {
            modal::setNextAnswer(QMessageBox::Ok);
            static_cast<TRTunDLG_&>(d).CheckBox8->click();
        });
        w->RButton_8Click();
        QVERIFY(closed.wait(5000));
    }
    setRestarterProgram({});
    // The reader sstart starts again, with the word "Restart".
    auto again = std::make_unique<TWITavrinex>(m_ticks.get());
    again->StartRequest = reader::RestartRequest;
    again->show();
    QTRY_VERIFY(again->ReadTextFile1.FileOpened());
    // The reader's own text of that document, not converted again.
    QCOMPARE(QString::fromStdString(again->ReadTextFile1.FileNameDoc()),
             QFileInfo(text).absoluteFilePath());
    QCOMPARE(again->ReadTextFile1.SelectedIndex(), 3);
    QCOMPARE(shownText(), QStringLiteral("Четыре."));
    QVERIFY(!again->VideoPanel1->logic().TimeTest()); // at rest, reading goes on from there
    QVERIFY(again->FormKeyDown(Qt::Key_Right, Qt::NoModifier));
    QCOMPARE(shownText(), QStringLiteral("Пять."));
    // The place serves once: a later start with the word finds nothing.
    QVERIFY(!takeRestartPlace());
}

void MainWindowTest::smallestWindowKeepsALineOfText() {
    auto w = makeWindow();
    w->ChooseFont = [](QWidget*, const TPlatformFont& current) {
        TPlatformFont big = current;
        big.font = QFont(QStringLiteral("DejaVu Sans"));
        big.font.setPixelSize(48);
        return std::optional<TPlatformFont>(big);
    };
    w->RButton_7Click();
    w->Panel2->setVisible(true); // the toolbar and the status bar take their room
    w->StatusBar1->setVisible(true);
    w->resize(w->minimumSize());
    QTRY_COMPARE(w->size(), w->minimumSize());
    QCoreApplication::processEvents();
    // The bottom strip gives way first: the panel holds at least one line of
    // its font (and its frame).
    const QFont font = qfontFromBlock(w->VideoPanel1->logic().Settings.Font());
    const int line = QFontMetrics(font).height();
    QVERIFY(line > 40);
    QVERIFY2(w->VideoPanel1->height() >= std::min(line, 60),
             qPrintable(QStringLiteral("panel %1, strip %2, line %3")
                            .arg(w->VideoPanel1->height())
                            .arg(w->Panel_IE->height())
                            .arg(line)));
    QVERIFY2(w->Panel_IE->height() < 80, qPrintable(QStringLiteral("panel %1, strip %2")
                                                        .arg(w->VideoPanel1->height())
                                                        .arg(w->Panel_IE->height())));
    // Made larger again, the strip comes back to its height.
    w->resize(586, 450);
    QTRY_COMPARE(w->height(), 450);
    QTRY_VERIFY(w->Panel_IE->height() >= 80);
}

void MainWindowTest::desktopStartOpensLikeTheOpenCommand() {
    const QString doc = writeText(QStringLiteral("с рабочего стола.txt"), QStringLiteral("Текст."));
    auto w = std::make_unique<TWITavrinex>(m_ticks.get());
    w->StartRequest = doc;
    w->StartFromDesktop = true;
    w->show();
    QVERIFY(w->ReadTextFile1.FileOpened());
    QCOMPARE(QString::fromStdString(w->ReadTextFile1.FileName()),
             GetDataFolder() + QStringLiteral("/rbuferp.txt"));
    QCOMPARE(w->OpenDialog1.InitialDir, m_docs.path() + QLatin1Char('/'));
}

void MainWindowTest::openRequestsWaitForTheRunningIntake() {
    // The first request loads a page that the server holds, so its page
    // dialog's modal loop runs while three more second starts send theirs
    // and the open command is used; each rewrites the hand-over buffer
    // before the next comes. Every request is handled after the one before
    // has finished, in the order they came, and each sender's answer comes
    // after its own request was handled.
    auto w = makeWindow();
    const QString buffer = GetDataFolder() + QStringLiteral("/bufer.dat");
    QVERIFY(WriteBufferFileName(buffer));
    test::HeldPageServer server;
    server.setPage(QStringLiteral("/a.html"), "<p>Первая страница сайта.</p>");
    server.setPage(QStringLiteral("/b.html"), "<p>Вторая страница сайта.</p>");
    const QString pageA = server.url(QStringLiteral("/a.html"));
    const QString pageB = server.url(QStringLiteral("/b.html"));
    const QString docD =
        writeText(QStringLiteral("четвёртый.txt"), QStringLiteral("Четвёртый документ с диска."));
    const QString docE =
        writeText(QStringLiteral("пятый.txt"), QStringLiteral("Пятый из диалога открытия."));
    const auto bufferHolds = [&](const std::string& bytes) { writeBytes(buffer, bytes); };

    QStringList events;
    server.onRequest = [&](const QString& path) { events << QStringLiteral("request ") + path; };
    struct Answered {
        std::int64_t wParam;
        QString doc;
        QString text;
        bool senderReturned;
    };
    std::vector<Answered> answers;
    std::vector<std::unique_ptr<Sender>> senders; // joined after the window below is gone
    const auto senderOf = [&](std::int64_t wParam) -> Sender* {
        const auto k = static_cast<std::size_t>(wParam - 1001);
        return k < senders.size() ? senders[k].get() : nullptr;
    };
    // The start-up's wiring, with a look at the reader as each answer goes.
    MessageWindow applicationWindow(reader::ApplicationClass, reader::ApplicationTitle);
    QVERIFY(applicationWindow.isListening());
    applicationWindow.setDeferringHandler([&](std::uint32_t number, std::int64_t wParam,
                                              std::int64_t lParam,
                                              const MessageWindow::Reply& reply) {
        w->handleMessage(number, wParam, lParam, [&, reply](std::int64_t result) {
            events << QStringLiteral("answer %1").arg(result);
            Sender* sender = senderOf(result);
            answers.push_back({result, QString::fromStdString(w->ReadTextFile1.FileNameDoc()),
                               readCp1251(w->ReadTextFile1.FileName()), sender && sender->done()});
            reply(result);
        });
    });
    applicationWindow.setBringToFrontHandler([&] { w->bringToFront(); });

    const auto startSender = [&](std::uint32_t message) {
        senders.push_back(
            std::make_unique<Sender>(message, 1001 + static_cast<std::int64_t>(senders.size())));
    };
    const auto waiting = [&](int n) { return [&w, n] { return w->waitingOpenRequests() == n; }; };
    const auto release = [&](const QString& path) {
        events << QStringLiteral("release ") + path;
        server.release(path);
    };
    Script script(
        {
            {[] { return true; },
             [&] {
                 bufferHolds(pageA.toStdString() + "\r\n");
                 startSender(MessageOpenHandedDocument);
             }},
            {[&] { return server.heldCount() == 1; },
             [&] {
                 QVERIFY(w->intakeRunning());
                 bufferHolds(pageB.toStdString());
                 startSender(MessageOpenHandedDocument);
             }},
            {waiting(1),
             [&] {
                 bufferHolds(cp1251(QStringLiteral("Переданный текст из буфера.")));
                 startSender(MessageOpenHandedText);
             }},
            {waiting(2),
             [&] {
                 bufferHolds(QFile::encodeName(docD).toStdString());
                 startSender(MessageOpenHandedDocument);
             }},
            {waiting(3),
             [&] {
                 modal::setNextFileName(docE);
                 w->RButton_1Click();
             }},
            {waiting(4), [&] { release(QStringLiteral("/a.html")); }},
            {[&] { return server.heldCount() == 1; }, [&] { release(QStringLiteral("/b.html")); }},
            {[&] {
                 return w->waitingOpenRequests() == 0 && !w->intakeRunning() &&
                        senders.size() == 4 &&
                        std::all_of(senders.begin(), senders.end(),
                                    [](const auto& s) { return s->done(); });
             },
             [] {}},
        },
        [&] {
            unblock(server, {QStringLiteral("/a.html"), QStringLiteral("/b.html")});
        });
    QTRY_VERIFY_WITH_TIMEOUT(script.over(), 40000);
    QVERIFY2(script.finished(), qPrintable(QStringLiteral("stopped before step %1: %2")
                                               .arg(script.reached())
                                               .arg(events.join(QStringLiteral(", ")))));

    // No page was asked for while another was loading.
    QCOMPARE(server.requested(),
             QStringList({QStringLiteral("/a.html"), QStringLiteral("/b.html")}));
    QCOMPARE(server.heldBefore(), QList<int>({0, 0}));
    QCOMPARE(events, QStringList({
                         QStringLiteral("request /a.html"),
                         QStringLiteral("release /a.html"),
                         QStringLiteral("answer 1001"),
                         QStringLiteral("request /b.html"),
                         QStringLiteral("release /b.html"),
                         QStringLiteral("answer 1002"),
                         QStringLiteral("answer 1003"),
                         QStringLiteral("answer 1004"),
                     }));
    // Each answer went when the reader held that request's text, and its
    // sender was still waiting for it.
    struct Expected {
        QString doc;
        QString word;
    };
    const Expected expected[] = {
        {pageA, QStringLiteral("Первая")},
        {pageB, QStringLiteral("Вторая")},
        {GetDataFolder() + QStringLiteral("/Текст из буфера обмена.txt"),
         QStringLiteral("Переданный текст")},
        {docD, QStringLiteral("Четвёртый")},
    };
    QCOMPARE(answers.size(), std::size_t(4));
    for (std::size_t k = 0; k < 4; ++k) {
        QCOMPARE(answers[k].doc, expected[k].doc);
        QVERIFY2(answers[k].text.contains(expected[k].word), qPrintable(answers[k].text));
        QVERIFY(!answers[k].senderReturned);
        QCOMPARE(senders[k]->result(), std::optional<std::int64_t>(1001 + std::int64_t(k)));
    }
    QCOMPARE(w->StartRequest, docD);
    // The open command's file came last.
    QCOMPARE(QString::fromStdString(w->ReadTextFile1.FileNameDoc()), docE);
    QCOMPARE(QString::fromStdString(w->ReadTextFile1.FileName()),
             GetDataFolder() + QStringLiteral("/rbuferp.txt"));
    QVERIFY(readCp1251(w->ReadTextFile1.FileName()).contains(QStringLiteral("Пятый")));
    QVERIFY(w->ReadTextFile1.FileOpened());
}

void MainWindowTest::waitingSendersAreReleasedWhenTheWindowCloses() {
    // A close request comes while a page loads and a second start's request
    // waits: the window closes, the waiting request is not opened, and its
    // sender is not left waiting.
    auto w = makeWindow();
    QSignalSpy closed(w.get(), &TWITavrinex::closedForGood);
    const QString buffer = GetDataFolder() + QStringLiteral("/bufer.dat");
    QVERIFY(WriteBufferFileName(buffer));
    test::HeldPageServer server;
    server.setPage(QStringLiteral("/a.html"), "<p>Страница.</p>");
    const QString later = writeText(QStringLiteral("позже.txt"), QStringLiteral("Позже."));
    std::vector<std::unique_ptr<Sender>> senders;
    MessageWindow applicationWindow(reader::ApplicationClass, reader::ApplicationTitle);
    QVERIFY(applicationWindow.isListening());
    connectApplicationWindow(applicationWindow, *w);

    Script script(
        {
            {[] { return true; },
             [&] {
                 writeBytes(buffer, server.url(QStringLiteral("/a.html")).toStdString());
                 senders.push_back(std::make_unique<Sender>(MessageOpenHandedDocument, 1001));
             }},
            {[&] { return server.heldCount() == 1; },
             [&] {
                 writeBytes(buffer, QFile::encodeName(later).toStdString());
                 senders.push_back(std::make_unique<Sender>(MessageOpenHandedDocument, 1002));
             }},
            {[&] { return w->waitingOpenRequests() == 1; },
             [&] { w->handleMessage(MessageClose, MessageWParam, 0); }},
            {[&] { return closed.count() == 1; },
             [&] { server.release(QStringLiteral("/a.html")); }},
            {[&] { return senders[0]->done() && senders[1]->done(); }, [] {}},
        },
        [&] { unblock(server, {QStringLiteral("/a.html")}); });
    QTRY_VERIFY_WITH_TIMEOUT(script.over(), 40000);
    QVERIFY2(script.finished(), qPrintable(QString::number(script.reached())));
    QCOMPARE(senders[0]->result(), std::optional<std::int64_t>(1001));
    QVERIFY(!senders[1]->result()); // nobody answers: the request was dropped
    QCOMPARE(w->waitingOpenRequests(), 0);
    QVERIFY(QString::fromStdString(w->ReadTextFile1.FileNameDoc()) != later);
    QVERIFY(w->StartRequest != later);
    QCOMPARE(server.requested().size(), 1);
}

void MainWindowTest::ticksWhileANewTextIsPreparedAreNotItsEnd() {
    // The old text is closed while the next one is prepared, and the panel's
    // ticks go on meanwhile (the page loads in a modal loop): its reader then
    // finds no text, which must not count as the end of reading and close
    // the program once the new text has started.
    auto w = makeWindow();
    openThroughDialog(*w,
                      writeText(QStringLiteral("старый.txt"),
                                QStringLiteral("Старый текст читается. Его второе предложение.")));
    auto& panel = w->VideoPanel1->logic();
    panel.Settings.setSpeedDelay(0);
    m_ticks->tick(3);
    QVERIFY(panel.TimeTest());

    test::HeldPageServer server;
    server.setPage(QStringLiteral("/new.html"), "<p>Новая страница сайта.</p>");
    server.onRequest = [&](const QString& path) {
        m_ticks->tick(200);
        server.release(path);
    };
    const QString buffer = GetDataFolder() + QStringLiteral("/bufer.dat");
    QVERIFY(WriteBufferFileName(buffer));
    writeBytes(buffer, server.url(QStringLiteral("/new.html")).toStdString() + "\r\n");
    QCOMPARE(w->handleMessage(MessageOpenHandedDocument, MessageWParam, 0), MessageWParam);
    QCOMPARE(server.requested(), QStringList({QStringLiteral("/new.html")}));
    QVERIFY(!w->intakeRunning());
    QVERIFY(!w->TimerClose->isActive());
    QVERIFY(panel.TimeTest());

    // The new text is read to its end, and only then does the program close.
    QStringList shown;
    for (int i = 0; i < 2000 && !w->TimerClose->isActive(); ++i) {
        m_ticks->tick();
        if (shown.isEmpty() || shown.last() != shownText())
            shown << shownText();
    }
    QVERIFY(w->TimerClose->isActive());
    QVERIFY2(shown.join(QLatin1Char(' ')).contains(QStringLiteral("Новая")),
             qPrintable(shown.join(QLatin1Char('|'))));
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
