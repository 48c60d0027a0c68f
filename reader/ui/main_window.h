#pragma once
// TWITavrinex: the reader's main window. It hosts the reading panel with its
// text reader, the toolbar, the panel's popup menu, the bottom strip with the
// page view and the status bar; loads the settings when created and stores
// them when it closes; turns keys, clicks and messages into calls on the
// panel, the reader and the dialogs; and closes itself with a fade, whether
// the user asks or a text has been read to its end.
// User-interface thread only.

#include "platform/font_block.h"
#include "settings/font_conversion.h"
#include "text/read_text_file.h"

#include <QFont>
#include <QIcon>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QTextBrowser;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace tvx {

class TickSource;
class TickTimer;
class SteadyTickSource;
class TVideoPanel;
class TValueSpeed;
class ReadingIndicators;
class ReaderBookmarks;
class WidgetIntakeUi;
class MessageWindow;
namespace intake {
struct IntakeContext;
}

// The font command's question: the font chosen, or nothing when cancelled.
using FontChooser =
    std::function<std::optional<TPlatformFont>(QWidget* parent, const TPlatformFont& current)>;

// The default font question: the font dialog with a choice of the character
// set, preset to the current one. When the user leaves it at "По шрифту",
// the set follows the chosen family's writing systems: 177 (Hebrew) for a
// family that has Hebrew but not Cyrillic, 204 (Cyrillic) when it has
// Cyrillic, 0 otherwise.
std::optional<TPlatformFont> chooseFontWithCharset(QWidget* parent, const TPlatformFont& current);
// The character set derived from a family's writing systems, as above.
std::uint8_t charsetOfFamily(const QString& family);

class TWITavrinex : public QMainWindow {
    Q_OBJECT
public:
    // `ticks`: the source of the panel's timers; a real-time source of the
    // window's own when null.
    explicit TWITavrinex(TickSource* ticks = nullptr, QWidget* parent = nullptr);
    ~TWITavrinex() override;

    // Set by the start-up before the window is first shown; acted on then.
    QString StartRequest;
    // The start request came as a file from the desktop: it opens as the open
    // command opens a file.
    bool StartFromDesktop = false;

    // The answer to a message from another process, given once it was handled.
    using MessageAnswer = std::function<void(std::int64_t result)>;
    // A window message (1125, 1126, 1026, 1027, or the close message) as the
    // start-up delivers it from another process. Intake never runs inside
    // intake: a request to open something (1125, 1126, the open command)
    // that comes while one runs, for instance from inside the page dialog,
    // waits, with the hand-over buffer's content read on arrival, and all
    // waiting requests are handled in the order they came once it is done.
    // `answer` (may be empty) is called when the message has been handled.
    void handleMessage(std::uint32_t number, std::int64_t wParam, std::int64_t lParam,
                       MessageAnswer answer);
    // The same answered at once: the answer, wParam, may come before a
    // waiting request is handled.
    std::int64_t handleMessage(std::uint32_t number, std::int64_t wParam, std::int64_t lParam);
    // An intake (OpenDocument, OpenHandedText) is running.
    bool intakeRunning() const { return m_intakeRunning; }
    // Requests to open something that wait for the running intake.
    int waitingOpenRequests() const { return static_cast<int>(m_waitingOpens.size()); }
    // Raises the window (restoring it when minimised) for a second start.
    void bringToFront();

    // The page shown in the bottom strip, and the home-page address passed to
    // GetHomePage; both settings of the build, replaceable before showing.
    QString PromoPageAddress;
    QString HomePageAddress;

    // The font command asks this; tests replace it.
    FontChooser ChooseFont = chooseFontWithCharset;

    // Controls under their designed names; owned by the window.
    QFrame* Panel2 = nullptr;
    QWidget* CoolBar1 = nullptr;
    QWidget* ToolBar1 = nullptr; // the row of toolbar buttons
    QToolButton* RButton_1 = nullptr;
    QToolButton* RButton_6 = nullptr;
    QToolButton* RButton_7 = nullptr;
    QToolButton* RButton_8 = nullptr;
    QToolButton* ToolButtonSS = nullptr;
    TValueSpeed* ValueSpeed1 = nullptr; // the live speed selector, at the strip's right
    TVideoPanel* VideoPanel1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QFrame* Panel_IE = nullptr;
    QFrame* Panel3 = nullptr;
    QLabel* StaticText1 = nullptr;
    QFrame* PanelWB = nullptr;
    QTextBrowser* WebBrQmx = nullptr; // made after the window's first frame
    QFrame* Panel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanels[3] = {};
    QMenu* PopupVideoPanel = nullptr;
    QAction* N1 = nullptr;
    QAction* N3 = nullptr;
    QMenu* N4 = nullptr;
    QMenu* N5 = nullptr;
    QMenu* N6 = nullptr;
    QAction* N7 = nullptr;
    QAction* N8 = nullptr;
    QAction* N9 = nullptr;
    QAction* N10 = nullptr;
    QAction* N11 = nullptr;
    QAction* N12 = nullptr;
    QAction* N13 = nullptr; // "Добавить закладку", Ctrl+B
    QTimer* TimerSS = nullptr;
    QTimer* TimerClose = nullptr;
    TReadTextFile ReadTextFile1;

    // The open dialog's state (the dialog itself is made for each use).
    struct OpenDialogState {
        QString InitialDir;
        QString Filter;
    } OpenDialog1;

    // Handlers, public so tests drive them as the controls do.
    void RButton_1Click();
    void RButton_6Click();
    void RButton_7Click();
    void RButton_8Click();
    void ToolButtonSSClick();
    void VideoPanel1Click();
    void alignClick(int selector, std::uint8_t value); // N7..N12
    void StaticText1Click();
    void SpeedButton1Click();
    void addBookmarkClick(); // a bookmark for the sentence being read
    void TimerSSTimer();
    void TimerCloseTimer();
    // Keys by Qt key and modifiers; true when the key is one of the table's.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // The panel moves on through the text: reading is on, the panel's pace
    // timer runs, and it is not held by the loss of the focus. The toolbar
    // button says "Пауза" exactly then.
    bool panelReading();

    // The status bar's indicators with the speed selector, and the bookmarks
    // with the resumed place.
    ReadingIndicators& indicators() const { return *m_indicators; }
    ReaderBookmarks& bookmarks() const { return *m_bookmarks; }

signals:
    // The window has closed for good (after the fade and the settings save).
    void closedForGood();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // The parts of buildControls, in the order it calls them.
    void buildToolbar(QWidget* central, QVBoxLayout* column);
    void placeToolbarButtons();
    void buildReadingArea(QWidget* central, QVBoxLayout* column);
    void buildBottomStrip();
    void buildStatusBar();
    void buildPanelMenu();
    void buildTimers();
    void connectReaderEvents();
    void FormCreate();
    void FormShow();
    void FormClose();
    void ReadTextFile1TextIndex(int index, const std::string& text);
    void ReadTextFile1ErrorOpenFile(const std::string& text);
    void ReadTextFile1ReadTextFile(bool read, int position, int lengthFile);
    // Runs `open` now when no intake runs or waits, else queues it.
    void whenIntakeFree(std::function<void()> open, MessageAnswer answer = {},
                        std::int64_t result = 0);
    void runNextWaitingOpen();
    void withIntake(const std::function<void(intake::IntakeContext&)>& step);
    void openDocument(const QString& name, const QString& suffix);
    void openHandedText();
    void openHandedText(const std::string& text);
    void applyStatusBarSetting();
    void updatePanelMinimum();
    void setWindowsFocuse(bool focused);
    // After a modal dialog of the window has closed: the focus back to the
    // window, so that reading held by the loss of the focus goes on.
    void focusAfterDialog();
    bool formKey(int key, Qt::KeyboardModifiers modifiers);
    void makePageView();

    std::unique_ptr<SteadyTickSource> m_ownTicks;
    // Keeps the end-of-text message up before the fade (on the panel's ticks).
    std::unique_ptr<TickTimer> m_endMessageTimer;
    std::unique_ptr<WidgetIntakeUi> m_intakeUi;
    std::unique_ptr<ReadingIndicators> m_indicators;
    std::unique_ptr<ReaderBookmarks> m_bookmarks;
    bool m_readingSeen = false;   // reading ran at the last look of TimerSS
    QStringList m_placedCaptions; // the toolbar was placed for these captions
    QFont m_placedFont;           // in this font
    QIcon m_pauseIcon;            // images 10 and 11 of the toolbar
    QIcon m_readIcon;
    bool m_pauseShown = true;
    QUrl m_pendingPage;         // the bottom strip's page, loaded after the first frame
    bool m_pageViewDue = false; // the page view will be made
    bool m_shownOnce = false;
    bool m_closing = false; // the fade has run: the next close is for good
    bool m_fading = false;
    bool m_closedForGood = false;
    bool m_intakeRunning = false;
    struct WaitingOpen {
        std::function<void()> open;
        MessageAnswer answer;
        std::int64_t result = 0;
    };
    std::deque<WaitingOpen> m_waitingOpens;    // first come, first opened
    std::vector<MessageAnswer> m_closeAnswers; // close messages, answered once closed
};

// Lets the window take the messages of `applicationWindow`: an open request
// is answered only after it has been handled, also when it had to wait.
void connectApplicationWindow(MessageWindow& applicationWindow, TWITavrinex& window);

} // namespace tvx
