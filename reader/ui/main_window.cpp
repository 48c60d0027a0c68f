#include "reader/ui/main_window.h"

#include "common/data_folders.h"
#include "common/product_key.h"
#include "common/translation.h"
#include "common/translation_library.h"
#include "common/ui/modal_seams.h"
#include "platform/codepage.h"
#include "platform/font.h"
#include "platform/instance.h"
#include "platform/tick_source.h"
#include "presentation/reading_panel.h"
#include "presentation/ui/video_panel.h"
#include "reader/restart_place.h"
#include "reader/start_request.h"
#include "reader/ui/reader_bookmarks.h"
#include "reader/ui/reading_indicators.h"
#include "reader/ui/toolbar_icons.h"
#include "reader/ui/toolbar_pictures.h"
#include "settings/settings_file.h"
#include "settings/ui/owner_message.h"
#include "settings/ui/settings_dialog.h"
#include "text/intake/document_kind.h"
#include "text/intake/open_document.h"
#include "text/ui/find_text_dialog.h"
#include "text/ui/intake_ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tvx {

namespace {

constexpr int EditionIndexOfThisReader = 2; // "Мини"
constexpr std::int32_t SpeedDelayMin = 0;
constexpr std::int32_t SpeedDelayMax = 121;
// The fade: 51 steps of 5 from 255; on a platform without window opacity
// the same time passes before the window closes.
constexpr int FadeStep = 5;
constexpr int FadeStepMs = 6;
// The bottom strip's least height, and the most the reading panel claims as
// its least: what the designed minimum window (190 high, with the toolbar,
// the status bar and the splitter) leaves beside that strip.
constexpr int StripMinimumHeight = 20;
constexpr int PanelMinimumHeightLimit = 60;
// How long "Чтение текста окончено!" stays before the fade begins: 2 s and
// a tick, as the tick in which the end is reported counts as the first.
constexpr int EndMessageMs = 2000 + 16;

// Text for the panel: user-interface texts become code page 1251 bytes there.
std::string panelText(const QString& text) {
    return codepage::fromUnicode(text, 1251);
}

QString translated(const char* russian) {
    return TranslateText(QString::fromUtf8(russian));
}

// Enables a timer as the design's timers are enabled: a timer that runs
// already goes on counting (QTimer::start would begin its countdown anew,
// and a close requested again and again would never come).
void enableTimer(QTimer& timer) {
    if (!timer.isActive())
        timer.start();
}

// The saved bounds made to fit the desktop: the size at most that of the
// screen the window was on (the primary one when it was on none), the
// position such that the window lies on the desktop. Values from a damaged
// settings file then neither make a window larger than any screen nor put it
// where nobody sees it. Worked out in 64 bits: the values may be anything.
QRect fitToDesktop(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    const QScreen* screen = QGuiApplication::screenAt(QPoint(left, top));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, std::min(width, 586), std::min(height, 450));
    const QRect desktop = screen->availableVirtualGeometry();
    const QSize room = screen->availableGeometry().size();
    const int w = std::clamp(width, 1, std::max(1, room.width()));
    const int h = std::clamp(height, 1, std::max(1, room.height()));
    const auto place = [](std::int32_t at, int length, int first, int span) {
        const long long last = static_cast<long long>(first) + span - length;
        return static_cast<int>(std::clamp<long long>(at, first, std::max<long long>(first, last)));
    };
    return QRect(place(left, w, desktop.left(), desktop.width()),
                 place(top, h, desktop.top(), desktop.height()), w, h);
}

// A clickable label (the home-page link).
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (onClick)
            onClick();
    }
};

// The font with the name of its face's style that has its boldness and
// slant (italic or oblique), nearest in weight, the plainest name (no
// "Condensed") among equals: a font dialog given a font without a style name
// looks for one named after the weight ("Normal"), and where the face calls
// it otherwise ("Book") it preselects another style, oblique ones included.
QFont withStyleName(const QFont& font) {
    const QString family = font.family();
    QString best;
    int bestDistance = 0;
    for (const QString& style : QFontDatabase::styles(family)) {
        const QFont candidate = QFontDatabase::font(family, style, 12);
        if (candidate.italic() != font.italic() || candidate.bold() != font.bold())
            continue;
        const int distance = std::abs(candidate.weight() - font.weight());
        if (best.isEmpty() || distance < bestDistance ||
            (distance == bestDistance && style.size() < best.size())) {
            best = style;
            bestDistance = distance;
        }
    }
    QFont styled = font;
    if (!best.isEmpty())
        styled.setStyleName(best);
    return styled;
}

} // namespace

std::uint8_t charsetOfFamily(const QString& family) {
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    const bool cyrillic = systems.contains(QFontDatabase::Cyrillic);
    if (systems.contains(QFontDatabase::Hebrew) && !cyrillic)
        return 177;
    return cyrillic ? 204 : 0;
}

std::optional<TPlatformFont> chooseFontWithCharset(QWidget* parent, const TPlatformFont& current) {
    QDialog dialog(parent);
    dialog.setWindowTitle(translated("Шрифт"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* fonts = new QFontDialog(withStyleName(current.font), &dialog);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fonts->setWindowFlags(Qt::Widget);
    layout->addWidget(fonts);
    auto* form = new QFormLayout;
    auto* charset = new QComboBox(&dialog);
    charset->addItem(translated("По шрифту"), -1);
    charset->addItem(translated("Западный"), 0);
    charset->addItem(translated("Кириллический"), 204);
    charset->addItem(translated("Иврит"), 177);
    const int preset = charset->findData(int(current.CharSet));
    charset->setCurrentIndex(preset >= 0 ? preset : 0);
    form->addRow(translated("Набор символов:"), charset);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (modal::execDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    TPlatformFont chosen = current;
    chosen.font = fonts->currentFont();
    const int set = charset->currentData().toInt();
    chosen.CharSet =
        set >= 0 ? static_cast<std::uint8_t>(set) : charsetOfFamily(chosen.font.family());
    return chosen;
}

TWITavrinex::TWITavrinex(TickSource* ticks, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("WITavrinex"));
    if (!ticks) {
        m_ownTicks = std::make_unique<SteadyTickSource>();
        m_ownTicks->start();
        ticks = m_ownTicks.get();
    }
    VideoPanel1 = new TVideoPanel(*ticks, this);
    m_endMessageTimer = std::make_unique<TickTimer>(
        *ticks,
        [this] {
            m_endMessageTimer->setEnabled(false);
            enableTimer(*TimerClose);
        },
        EndMessageMs);
    m_intakeUi = std::make_unique<WidgetIntakeUi>(this);
    buildControls();
    m_indicators = std::make_unique<ReadingIndicators>(*this, *ticks);
    ValueSpeed1 = m_indicators->selector();
    m_bookmarks = std::make_unique<ReaderBookmarks>(*this, *ticks);
    FormCreate();
}

TWITavrinex::~TWITavrinex() {
    // The panel's timers and its link to the reader must go before the tick
    // source and the reader, which are members.
    delete VideoPanel1;
    VideoPanel1 = nullptr;
    m_bookmarks.reset(); // the bookmark bar's timer, on the tick source too
    m_indicators.reset();
}

void TWITavrinex::buildControls() {
    setWindowTitle(
        QStringLiteral("Tavrinex - скорочтение документов Internet Explorer (сокращенная версия)"));
    resize(586, 450);
    setMinimumSize(370, 190);
    // The designed window font: the desktop's face at 11 pixels, so the
    // captions fit their 62-pixel buttons.
    QFont designed = font();
    designed.setPixelSize(11);
    setFont(designed);
    setFocusPolicy(Qt::StrongFocus);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    buildToolbar(central, column);
    buildReadingArea(central, column);
    buildStatusBar();
    buildPanelMenu();
    buildTimers();
    connectReaderEvents();

    PromoPageAddress = QStringLiteral(TVX_PROMO_PAGE);
    HomePageAddress = QStringLiteral(TVX_HOME_PAGE);
}

// The top strip: the toolbar's five buttons, placed by hand.
void TWITavrinex::buildToolbar(QWidget* central, QVBoxLayout* column) {
    Panel2 = new QFrame(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(77);
    auto* strip = new QHBoxLayout(Panel2);
    strip->setContentsMargins(0, 0, 0, 0);
    CoolBar1 = new QWidget(Panel2);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    auto* coolLayout = new QHBoxLayout(CoolBar1);
    coolLayout->setContentsMargins(0, 0, 0, 0);
    // The toolbar: flat buttons placed by hand where a toolbar of the style
    // puts them (a QToolBar loads its overflow button's picture from an image
    // file when it is made, some 1.5 ms of the start-up). With the designed
    // captions the row fits the window's minimum width.
    ToolBar1 = new QWidget(CoolBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    coolLayout->addWidget(ToolBar1);
    strip->addWidget(CoolBar1);
    column->addWidget(Panel2);
    auto makeButton = [this](const char* name, const char* caption, int picture) {
        auto* button = new QToolButton(ToolBar1);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QString::fromUtf8(caption));
        button->setIcon(reader::toolbarIcon(picture));
        button->setIconSize(QSize(reader::PictureSize, reader::PictureSize));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true); // flat
        button->setFixedSize(62, 74);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    RButton_1 = makeButton("RButton_1", "Открыть", reader::PictureOpen);
    RButton_6 = makeButton("RButton_6", "Поиск", reader::PictureSearch);
    RButton_7 = makeButton("RButton_7", "Шрифт", reader::PictureFont);
    RButton_8 = makeButton("RButton_8", "Настройки", reader::PictureSettings);
    ToolButtonSS = makeButton("ToolButtonSS", "Пауза", reader::PicturePause);
    placeToolbarButtons();
    m_pauseIcon = ToolButtonSS->icon();
    m_readIcon = reader::toolbarIcon(reader::PictureRead);
    connect(RButton_1, &QToolButton::clicked, this, [this] { RButton_1Click(); });
    connect(RButton_6, &QToolButton::clicked, this, [this] { RButton_6Click(); });
    connect(RButton_7, &QToolButton::clicked, this, [this] { RButton_7Click(); });
    connect(RButton_8, &QToolButton::clicked, this, [this] { RButton_8Click(); });
    connect(ToolButtonSS, &QToolButton::clicked, this, [this] { ToolButtonSSClick(); });
}

// All buttons share one width: 62, or the longest caption's when wider, the
// pause button's other caption included. Placed again once the window is
// translated, before it is first shown (unless captions and font are as
// they were).
void TWITavrinex::placeToolbarButtons() {
    QStringList captions;
    for (QToolButton* b : {RButton_1, RButton_6, RButton_7, RButton_8, ToolButtonSS})
        captions << b->text();
    for (const char* caption : {"Пауза", "Читать"})
        captions << translated(caption);
    const QFont font = ToolButtonSS->font();
    if (captions == m_placedCaptions && font == m_placedFont)
        return;
    m_placedCaptions = captions;
    m_placedFont = font;
    int buttonWidth = 62;
    const QFontMetrics metrics = ToolButtonSS->fontMetrics();
    for (const QString& caption : std::as_const(captions))
        buttonWidth = std::max(buttonWidth, metrics.horizontalAdvance(caption) + 8);
    const int margin = style()->pixelMetric(QStyle::PM_ToolBarItemMargin) +
                       style()->pixelMetric(QStyle::PM_ToolBarFrameWidth);
    const int spacing = style()->pixelMetric(QStyle::PM_ToolBarItemSpacing);
    int left = margin;
    for (QToolButton* b : {RButton_1, RButton_6, RButton_7, RButton_8, ToolButtonSS}) {
        b->setFixedWidth(buttonWidth);
        b->move(left, margin);
        left += buttonWidth + spacing;
    }
    // The row keeps its room beside the speed selector.
    CoolBar1->setMinimumWidth(left);
}

// The reading panel over the bottom strip, with the splitter between.
void TWITavrinex::buildReadingArea(QWidget* central, QVBoxLayout* column) {
    Splitter1 = new QSplitter(Qt::Vertical, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    column->addWidget(Splitter1, 1);

    VideoPanel1->setParent(Splitter1);
    VideoPanel1->setObjectName(QStringLiteral("VideoPanel1"));
    VideoPanel1->setFocusPolicy(Qt::NoFocus);
    VideoPanel1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto& panel = VideoPanel1->logic();
    panel.setReadTextFile(&ReadTextFile1);
    panel.setInterval(1);
    panel.setVhag(100);
    panel.setHhag(100);
    panel.setColorPanel(0x00FFFFFF);
    panel.setColorLine(0x00000000);
    panel.setVisibleLine(false);
    panel.setTimeTest(false);
    panel.setWindowsFocuse(false);
    Splitter1->addWidget(VideoPanel1);
    VideoPanel1->installEventFilter(this);

    buildBottomStrip();
    // At the smallest window the strip gives way first (see updatePanelMinimum).
    Panel_IE->setMinimumHeight(StripMinimumHeight);
    Splitter1->addWidget(Panel_IE);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({450 - 77 - 80 - 19 - 3, 80});
}

// Below the panel: the page view's place under its cover with the ">>"
// button, and the home-page link.
void TWITavrinex::buildBottomStrip() {
    Panel_IE = new QFrame(Splitter1);
    Panel_IE->setObjectName(QStringLiteral("Panel_IE"));
    Panel_IE->setFrameShape(QFrame::Panel);
    Panel_IE->setFrameShadow(QFrame::Sunken);
    Panel_IE->setAutoFillBackground(true);
    {
        QPalette p = Panel_IE->palette();
        p.setColor(QPalette::Window, Qt::white);
        Panel_IE->setPalette(p);
    }
    auto* bottom = new QHBoxLayout(Panel_IE);
    bottom->setContentsMargins(1, 1, 1, 1);
    bottom->setSpacing(0);
    PanelWB = new QFrame(Panel_IE);
    PanelWB->setObjectName(QStringLiteral("PanelWB"));
    auto* cover = new QGridLayout(PanelWB);
    cover->setContentsMargins(0, 0, 0, 0);
    // The page view (WebBrQmx) comes after the first frame: see makePageView.
    Panel1 = new QFrame(PanelWB);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    {
        QPalette p = Panel1->palette();
        p.setColor(QPalette::Window, Qt::white);
        Panel1->setPalette(p);
    }
    cover->addWidget(Panel1, 0, 0); // lies over the page view
    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral(">>"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setGeometry(8, 8, 23, 22);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    bottom->addWidget(PanelWB, 1);
    Panel3 = new QFrame(Panel_IE);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(217);
    Panel3->setCursor(Qt::PointingHandCursor);
    // Placed by hand: a word-wrapped label in a layout measures its text
    // over and over while the window is set up.
    auto* link = new ClickLabel(Panel3);
    link->setGeometry(6, 6, 217 - 12, 80 - 12);
    link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    link->setObjectName(QStringLiteral("StaticText1"));
    link->setText(QStringLiteral("Домашняя страница полной версии программы..."));
    link->setWordWrap(true);
    link->setCursor(Qt::PointingHandCursor);
    {
        QPalette p = link->palette();
        p.setColor(QPalette::WindowText, Qt::gray);
        link->setPalette(p);
    }
    link->onClick = [this] { StaticText1Click(); };
    StaticText1 = link;
    bottom->addWidget(Panel3);
}

// Three panels of 300, 100 and 100, the last two on the right.
void TWITavrinex::buildStatusBar() {
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(false);
    const int widths[3] = {300, 100, 100};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setFixedWidth(widths[i]);
        if (i == 0)
            StatusBar1->addWidget(StatusPanels[i]);
        else
            StatusBar1->addPermanentWidget(StatusPanels[i]);
    }
    setStatusBar(StatusBar1);
}

void TWITavrinex::buildPanelMenu() {
    PopupVideoPanel = new QMenu(this);
    PopupVideoPanel->setObjectName(QStringLiteral("PopupVideoPanel"));
    auto makeItem = [](QMenu* menu, const char* name, const char* caption) {
        QAction* item = menu->addAction(QString::fromUtf8(caption));
        item->setObjectName(QString::fromLatin1(name));
        return item;
    };
    auto makeSubmenu = [](QMenu* menu, const char* name, const char* caption) {
        QMenu* sub = menu->addMenu(QString::fromUtf8(caption));
        sub->setObjectName(QString::fromLatin1(name));
        sub->menuAction()->setObjectName(QString::fromLatin1(name));
        return sub;
    };
    N3 = makeItem(PopupVideoPanel, "N3", "Выбрать шрифт");
    N4 = makeSubmenu(PopupVideoPanel, "N4", "Выравнивание текста");
    N5 = makeSubmenu(N4, "N5", "по горизонтали");
    N7 = makeItem(N5, "N7", "по левому краю");
    N8 = makeItem(N5, "N8", "по центру");
    N9 = makeItem(N5, "N9", "по правому краю");
    N6 = makeSubmenu(N4, "N6", "по вертикали");
    N10 = makeItem(N6, "N10", "по верхнему краю");
    N11 = makeItem(N6, "N11", "по центру");
    N12 = makeItem(N6, "N12", "по нижнему краю");
    N1 = makeItem(PopupVideoPanel, "N1", "Настройка программы");
    N13 = makeItem(PopupVideoPanel, "N13", "Добавить закладку");
    N13->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    N13->setShortcutContext(Qt::WindowShortcut);
    addAction(N13); // the key works while the menu is closed
    connect(N3, &QAction::triggered, this, [this] { RButton_7Click(); });
    connect(N1, &QAction::triggered, this, [this] { RButton_8Click(); });
    connect(N13, &QAction::triggered, this, [this] { addBookmarkClick(); });
    connect(N7, &QAction::triggered, this, [this] { alignClick(1, 0); });
    connect(N8, &QAction::triggered, this, [this] { alignClick(1, 1); });
    connect(N9, &QAction::triggered, this, [this] { alignClick(1, 2); });
    connect(N10, &QAction::triggered, this, [this] { alignClick(0, 0); });
    connect(N11, &QAction::triggered, this, [this] { alignClick(0, 1); });
    connect(N12, &QAction::triggered, this, [this] { alignClick(0, 2); });
    connect(VideoPanel1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupVideoPanel->popup(VideoPanel1->mapToGlobal(at)); });
}

void TWITavrinex::buildTimers() {
    TimerSS = new QTimer(this);
    TimerSS->setObjectName(QStringLiteral("TimerSS"));
    TimerSS->setInterval(500);
    connect(TimerSS, &QTimer::timeout, this, [this] { TimerSSTimer(); });
    TimerSS->start();
    TimerClose = new QTimer(this);
    TimerClose->setObjectName(QStringLiteral("TimerClose"));
    TimerClose->setInterval(100);
    connect(TimerClose, &QTimer::timeout, this, [this] { TimerCloseTimer(); });
}

void TWITavrinex::connectReaderEvents() {
    ReadTextFile1.OnTextIndex = [this](TReadTextFile&, int index, const std::string& text) {
        ReadTextFile1TextIndex(index, text);
    };
    ReadTextFile1.OnErrorOpenFile = [this](TReadTextFile&, const std::string& text) {
        ReadTextFile1ErrorOpenFile(text);
    };
    ReadTextFile1.OnReadTextFile = [this](TReadTextFile&, bool read, int position, int length) {
        ReadTextFile1ReadTextFile(read, position, length);
    };
}

void TWITavrinex::FormCreate() {
    OpenDialog1.InitialDir = GetDocumentsFolder();
    OpenDialog1.Filter = intake::DocumentFilter().qtFilter();
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        setWindowOpacity(1.0); // 255
    TDisplaySettings& settings = VideoPanel1->logic().Settings;
    LoadSettings(settings);
    settings.setEditionIndex(EditionIndexOfThisReader);

    const TWindowProfile profile = settings.profile(EditionIndexOfThisReader);
    Panel2->setVisible(profile.ToolbarVisible() != 0);
    // The bounds go first: Qt keeps them as the normal bounds of a window
    // that is then minimised or maximised. A profile without a size (no
    // settings file yet) keeps the designed size and lets the desktop place it.
    if (profile.Width() > 0 && profile.Height() > 0) {
        const QRect bounds =
            fitToDesktop(profile.Left(), profile.Top(), profile.Width(), profile.Height());
        move(bounds.topLeft());
        resize(bounds.size());
    }
    switch (profile.WindowState()) {
    case 0:
        setWindowState(Qt::WindowNoState);
        break;
    case 1:
        setWindowState(Qt::WindowMinimized);
        break;
    case 2:
        setWindowState(Qt::WindowMaximized);
        break;
    default:
        break;
    }
    ApplyStayOnTop(this, profile.StayOnTop() == 1);

    auto& panel = VideoPanel1->logic();
    panel.setHhag(settings.WordGap());
    panel.setVhag(settings.LineGap());
    panel.ApplySettings();
    applyStatusBarSetting();
    updatePanelMinimum();
    m_indicators->applySpeedSelectorSetting();
}

void TWITavrinex::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TWITavrinex::FormShow() {
    placeToolbarButtons(); // the captions may have been translated since
    // The page view shows local pages only; anything else leaves the strip
    // blank. Like a browser's navigation it completes later, after the
    // window's first frame.
    const QUrl page = QUrl::fromUserInput(PromoPageAddress);
    if (page.isLocalFile() && QFileInfo(page.toLocalFile()).isFile())
        m_pendingPage = page;
    const QString request = StartRequest;
    if (StartFromDesktop) {
        whenIntakeFree([this, request] { openDocument(request, QStringLiteral("p")); });
        OpenDialog1.InitialDir = QFileInfo(request).absolutePath() + QLatin1Char('/');
    } else if (request == reader::RestartRequest) {
        // Back from a restart: the same text at the same sentence, at rest.
        if (const std::optional<RestartPlace> place = takeRestartPlace()) {
            whenIntakeFree([this, p = *place] {
                withIntake([this, &p](intake::IntakeContext&) {
                    VideoPanel1->logic().StopReading();
                    if (openRestartPlace(ReadTextFile1, p)) {
                        // The panel forgets the text before; the sentence
                        // is shown again over its cleared page.
                        VideoPanel1->logic().ResetText();
                        ReadTextFile1.GoToIndex(ReadTextFile1.SelectedIndex());
                    }
                });
            });
        }
    } else if (!request.isEmpty() && request != reader::HandedTextRequest) {
        whenIntakeFree([this, request] { openDocument(request, QString()); });
    } else if (request == reader::HandedTextRequest) {
        whenIntakeFree([this] { openHandedText(); });
    }
}

void TWITavrinex::whenIntakeFree(std::function<void()> open, MessageAnswer answer,
                                 std::int64_t result) {
    if (m_intakeRunning || !m_waitingOpens.empty()) {
        m_waitingOpens.push_back({std::move(open), std::move(answer), result});
        return;
    }
    open();
    if (answer)
        answer(result);
}

void TWITavrinex::runNextWaitingOpen() {
    if (m_intakeRunning || m_waitingOpens.empty())
        return; // the running intake calls again when it is done
    if (m_closedForGood) {
        // The program ends: nothing more is opened, and the waiting senders
        // learn that nobody answers.
        m_waitingOpens.clear();
        return;
    }
    WaitingOpen next = std::move(m_waitingOpens.front());
    m_waitingOpens.pop_front();
    next.open();
    if (next.answer)
        next.answer(next.result);
    if (!m_waitingOpens.empty())
        QTimer::singleShot(0, this, [this] { runNextWaitingOpen(); });
}

void TWITavrinex::withIntake(const std::function<void(intake::IntakeContext&)>& step) {
    if (m_intakeRunning) {
        // Never one intake inside another: they share the work files and the
        // reader. Every entry waits in whenIntakeFree; this is the backstop.
        m_waitingOpens.push_back({[this, step] { withIntake(step); }, {}, 0});
        return;
    }
    m_intakeRunning = true;
    // Cleared however the step ends; what waited goes next, from the event
    // loop, once the caller of this intake has finished with it.
    struct Done {
        TWITavrinex* window;
        ~Done() {
            window->m_intakeRunning = false;
            window->TimerSSTimer(); // reading may have started or stopped
            if (!window->m_waitingOpens.empty())
                QTimer::singleShot(0, window, [w = window] { w->runNextWaitingOpen(); });
        }
    } done{this};
    try {
        auto& panel = VideoPanel1->logic();
        intake::IntakeContext context{
            ReadTextFile1,
            {[this, &panel] {
                 m_bookmarks->readingStopped(); // the place in the text read before
                 panel.StopReading();
             },
             [&panel] { panel.ResetText(); },
             [this, &panel] {
                 m_indicators->textOpened();
                 m_bookmarks->textOpened(); // goes on where it stopped
                 panel.StartReading();
             }},
            *m_intakeUi,
            intake::IntakeFiles{GetDataFolder()},
            panel.Settings.RightToLeft() != 0,
            {},
        };
        step(context);
    } catch (const std::exception& error) {
        // What the window framework's default report would show.
        modal::messageBox(this, QMessageBox::Critical, QApplication::applicationDisplayName(),
                          QString::fromLocal8Bit(error.what()), QMessageBox::Ok);
    }
}

void TWITavrinex::openDocument(const QString& name, const QString& suffix) {
    withIntake([name, suffix](intake::IntakeContext& c) { intake::OpenDocument(name, suffix, c); });
}

void TWITavrinex::openHandedText() {
    withIntake([](intake::IntakeContext& c) { intake::OpenHandedText(c); });
}

void TWITavrinex::openHandedText(const std::string& text) {
    withIntake([text](intake::IntakeContext& c) { intake::OpenHandedText(text, c); });
}

void TWITavrinex::RButton_1Click() {
    const QString workingFolder = QDir::currentPath();
    const QString chosen =
        modal::chooseOpenFileName(this, QString(), OpenDialog1.InitialDir, OpenDialog1.Filter);
    QDir::setCurrent(workingFolder);
    focusAfterDialog();
    if (chosen.isEmpty())
        return;
    const QString full = QFileInfo(chosen).absoluteFilePath();
    whenIntakeFree([this, full] { openDocument(full, QStringLiteral("p")); });
    OpenDialog1.InitialDir = QFileInfo(full).absolutePath() + QLatin1Char('/');
}

void TWITavrinex::RButton_6Click() {
    const bool bookmarks = ShowTextSearch(this, &ReadTextFile1);
    focusAfterDialog();
    if (bookmarks) // "Закладки -->"
        m_bookmarks->showBar();
}

void TWITavrinex::RButton_7Click() {
    TDisplaySettings& settings = VideoPanel1->logic().Settings;
    TPlatformFont current;
    FontFromBlock(settings.Font(), settings.TextColor(), current);
    const std::optional<TPlatformFont> chosen =
        ChooseFont ? ChooseFont(this, current) : std::nullopt;
    focusAfterDialog();
    if (!chosen)
        return;
    const TFontBlock block = mergeChosenFont(settings.Font(), current, *chosen);
    settings.setFont(block);
    settings.setTextColor(chosen->Color);
    auto& panel = VideoPanel1->logic();
    panel.RedrawCurrent();
    panel.ApplyCharset(block.CharSet);
    updatePanelMinimum();
}

void TWITavrinex::RButton_8Click() {
    const bool confirmed = ShowSettingsDialog(this, VideoPanel1, &VideoPanel1->logic());
    focusAfterDialog();
    updatePanelMinimum(); // the dialog may have changed the text height
    if (confirmed) {
        const TWindowProfile profile =
            VideoPanel1->logic().Settings.profile(EditionIndexOfThisReader);
        Panel2->setVisible(profile.ToolbarVisible() != 0);
    }
}

void TWITavrinex::ToolButtonSSClick() {
    // By what the button shows: after Left or Right the reader still counts
    // as reading while the panel stands at rest, and "Читать" starts it.
    auto& panel = VideoPanel1->logic();
    if (panelReading())
        panel.StopReading();
    else
        panel.StartReading();
    TimerSSTimer();
}

bool TWITavrinex::panelReading() {
    const auto& panel = VideoPanel1->logic();
    const bool heldByFocus = panel.Settings.StopOnFocusLoss() != 0 && !panel.WindowsFocuse();
    return ReadTextFile1.TimerIndicatorEnabled() && panel.TimeTest() && !heldByFocus;
}

void TWITavrinex::focusAfterDialog() {
    if (QApplication::activeModalWidget() != nullptr || m_closedForGood || !isVisible())
        return;
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
    // Some desktops give the activation back late or not at all: the window
    // the user returns to counts as focused until it is told otherwise.
    setWindowsFocuse(true);
    TimerSSTimer();
}

void TWITavrinex::VideoPanel1Click() {
    auto& panel = VideoPanel1->logic();
    panel.setTimeTest(!panel.TimeTest());
    TimerSSTimer();
}

void TWITavrinex::alignClick(int selector, std::uint8_t value) {
    TDisplaySettings& settings = VideoPanel1->logic().Settings;
    std::uint16_t word = settings.alignWord();
    SetAlignPart(word, selector, value);
    settings.setAlignWord(word);
    VideoPanel1->logic().RedrawCurrent();
}

void TWITavrinex::StaticText1Click() {
    const QUrl address = QUrl::fromUserInput(GetHomePage(HomePageAddress));
    // Only web and local addresses reach the desktop's opener.
    const QString scheme = address.scheme();
    if (address.isValid() &&
        (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
         scheme == QStringLiteral("file")))
        QDesktopServices::openUrl(address);
}

void TWITavrinex::SpeedButton1Click() {
    Panel1->hide();
}

void TWITavrinex::addBookmarkClick() {
    m_bookmarks->addBookmark();
}

void TWITavrinex::TimerSSTimer() {
    // Every stop of reading records the place.
    const bool running = VideoPanel1->logic().TimeTest();
    if (running != m_readingSeen) {
        m_readingSeen = running;
        if (running)
            m_bookmarks->readingStarted();
        else
            m_bookmarks->readingStopped();
    }
    m_indicators->update();
    const bool reading = panelReading();
    const QString caption = reading ? translated("Пауза") : translated("Читать");
    if (m_pauseShown == reading && ToolButtonSS->text() == caption)
        return; // nothing changed: no repaint every half second
    m_pauseShown = reading;
    ToolButtonSS->setIcon(reading ? m_pauseIcon : m_readIcon);
    ToolButtonSS->setText(caption);
}

void TWITavrinex::TimerCloseTimer() {
    if (m_fading)
        return; // the fade below lets events through; it runs once
    m_fading = true;
    // Window opacity exists on X11 only among the Qt platforms of Linux;
    // elsewhere the steps just take their time.
    const bool translucent = QGuiApplication::platformName() == QStringLiteral("xcb");
    int opacity = 255;
    while (opacity > 0) {
        opacity -= FadeStep;
        if (translucent)
            setWindowOpacity(opacity / 255.0);
        // Let the window system show the step; user input waits.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(FadeStepMs);
    }
    m_closing = true;
    close();
}

void TWITavrinex::closeEvent(QCloseEvent* event) {
    if (!m_closing) {
        // A close request only starts the fade.
        event->ignore();
        enableTimer(*TimerClose);
        return;
    }
    event->accept();
    if (m_closedForGood)
        return;
    m_closedForGood = true;
    FormClose();
    for (const MessageAnswer& answer : std::exchange(m_closeAnswers, {}))
        answer(MessageWParam);
    emit closedForGood();
}

void TWITavrinex::FormClose() {
    TDisplaySettings& settings = VideoPanel1->logic().Settings;
    settings.setStatusBarVisible(StatusBar1->isVisibleTo(this) ? 1 : 0);
    TWindowProfile profile = settings.profile(EditionIndexOfThisReader);
    const Qt::WindowStates state = windowState();
    profile.setWindowState(state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0);
    profile.setTop(y());
    profile.setLeft(x());
    profile.setWidth(width());
    profile.setHeight(height());
    SaveSettings(settings);
    m_bookmarks->readingStopped();
    // Where a restart comes back: the settings dialog's restart starts sstart
    // with this process's id and closes the window.
    recordRestartPlace(ReadTextFile1);
}

void TWITavrinex::ReadTextFile1TextIndex(int, const std::string& text) {
    VideoPanel1->logic().ShowText(text);
}

void TWITavrinex::ReadTextFile1ErrorOpenFile(const std::string& text) {
    modal::messageBox(this, QMessageBox::Warning,
                      translated("Внимание, ошибка чтения буфера программы!"),
                      QString::fromStdString(text), QMessageBox::Ok);
}

void TWITavrinex::ReadTextFile1ReadTextFile(bool read, int, int) {
    // While an intake prepares the next text the reader's file is closed, and
    // the panel's ticks that find nothing there are not the end of reading.
    if (read || m_intakeRunning)
        return;
    m_bookmarks->textFinished(); // the next opening starts at the beginning
    auto& panel = VideoPanel1->logic();
    const std::string message = panelText(translated("Чтение текста окончено!"));
    panel.ShowText(message);
    panel.StopReading();
    TimerSSTimer();
    // This event comes from inside the panel's fetch step, which lays out its
    // last portion once the event returns; the window is painted from that
    // layout, so the message is shown again right after the step. It stays
    // readable for a while, then the fade and the close follow as for any
    // close request; a close asked meanwhile starts the fade at once.
    m_endMessageTimer->setEnabled(true);
    QTimer::singleShot(0, this, [this, message] { VideoPanel1->logic().ShowText(message); });
}

std::int64_t TWITavrinex::handleMessage(std::uint32_t number, std::int64_t wParam,
                                        std::int64_t lParam) {
    handleMessage(number, wParam, lParam, {});
    return wParam;
}

void TWITavrinex::handleMessage(std::uint32_t number, std::int64_t wParam, std::int64_t,
                                MessageAnswer answer) {
    // The buffer is read on arrival: while a request waits, the next sender
    // may already have rewritten it.
    switch (number) {
    case MessageOpenHandedText:
        whenIntakeFree([this, text = ReadBufferFile()] { openHandedText(text); }, std::move(answer),
                       wParam);
        return;
    case MessageOpenHandedDocument:
        whenIntakeFree(
            [this, name = reader::ReadHandOverName()] {
                StartRequest = name;
                openDocument(name, QString());
            },
            std::move(answer), wParam);
        return;
    case MessageSpeedIndicator:
        m_indicators->applySpeedSelectorSetting();
        break;
    case MessageStatusBar:
        applyStatusBarSetting();
        break;
    case MessageClose:
        // A close request: the fade, then the settings are saved; the sender
        // (setup closing the reader) is answered after that.
        if (m_closedForGood)
            break;
        if (answer)
            m_closeAnswers.push_back(std::move(answer));
        close();
        return;
    default:
        break;
    }
    if (answer)
        answer(wParam);
}

void connectApplicationWindow(MessageWindow& applicationWindow, TWITavrinex& window) {
    applicationWindow.setDeferringHandler([&window](std::uint32_t number, std::int64_t wParam,
                                                    std::int64_t lParam,
                                                    MessageWindow::Reply reply) {
        window.handleMessage(number, wParam, lParam, std::move(reply));
    });
    applicationWindow.setBringToFrontHandler([&window] { window.bringToFront(); });
}

void TWITavrinex::bringToFront() {
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TWITavrinex::makePageView() {
    WebBrQmx = new QTextBrowser(PanelWB);
    WebBrQmx->setObjectName(QStringLiteral("WebBrQmx"));
    WebBrQmx->setOpenExternalLinks(true);
    WebBrQmx->setFrameShape(QFrame::NoFrame);
    WebBrQmx->setFocusPolicy(Qt::NoFocus);
    static_cast<QGridLayout*>(PanelWB->layout())->addWidget(WebBrQmx, 0, 0);
    WebBrQmx->stackUnder(Panel1);
    WebBrQmx->show();
}

bool TWITavrinex::eventFilter(QObject* watched, QEvent* event) {
    // The page view is covered in the first frame: it is made, and its page
    // loaded, once that frame is painted.
    if (watched == VideoPanel1 && event->type() == QEvent::Paint && !WebBrQmx && !m_pageViewDue) {
        m_pageViewDue = true;
        QTimer::singleShot(0, this, [this] {
            makePageView();
            if (!m_pendingPage.isEmpty())
                WebBrQmx->setSource(m_pendingPage);
            m_pendingPage.clear();
        });
    }
    if (watched == VideoPanel1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        VideoPanel1->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
        VideoPanel1Click();
    return QMainWindow::eventFilter(watched, event);
}

bool TWITavrinex::event(QEvent* event) {
    if (event->type() == OwnerMessageEvent::eventType()) {
        const auto* message = static_cast<OwnerMessageEvent*>(event);
        handleMessage(message->message(), message->wParam(), message->lParam());
        return true;
    }
    return QMainWindow::event(event);
}

void TWITavrinex::updatePanelMinimum() {
    // One line of the reading font inside the panel's frame, within the limit.
    const int line = QFontMetrics(qfontFromBlock(VideoPanel1->logic().Settings.Font())).height() +
                     2 * VideoPanel1->frameWidth();
    VideoPanel1->setMinimumHeight(std::min(line, PanelMinimumHeightLimit));
}

void TWITavrinex::applyStatusBarSetting() {
    StatusBar1->setVisible(VideoPanel1->logic().Settings.StatusBarVisible() != 0);
}

void TWITavrinex::setWindowsFocuse(bool focused) {
    VideoPanel1->logic().setWindowsFocuse(focused);
    if (TimerSS)
        TimerSSTimer();
}

void TWITavrinex::changeEvent(QEvent* event) {
    // The panel learns of focus changes before the usual processing.
    if (event->type() == QEvent::ActivationChange)
        setWindowsFocuse(isActiveWindow());
    QMainWindow::changeEvent(event);
}

void TWITavrinex::keyPressEvent(QKeyEvent* event) {
    if (!FormKeyDown(event->key(), event->modifiers()))
        QMainWindow::keyPressEvent(event);
}

bool TWITavrinex::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const bool handled = formKey(key, modifiers);
    if (handled)
        TimerSSTimer(); // the button follows at once, not half a second later
    return handled;
}

bool TWITavrinex::formKey(int key, Qt::KeyboardModifiers modifiers) {
    auto& panel = VideoPanel1->logic();
    // Ctrl+B (И on the same key) when the window's shortcut did not take it.
    if (modifiers & Qt::ControlModifier && (key == Qt::Key_B || key == 0x0418)) {
        addBookmarkClick();
        return true;
    }
    TDisplaySettings& settings = panel.Settings;
    // The keys by their position on the keyboard: the comma and full-stop
    // keys also under the Russian layout (б, ю) and with Shift (<, >).
    switch (key) {
    case Qt::Key_Home:
        ReadTextFile1.GoToIndex(0);
        panel.StartReading();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Comma:
    case Qt::Key_Less:
    case 0x0411: // Б, on the comma key
    case Qt::Key_PageUp:
        if (ReadTextFile1.SelectedIndex() > 0)
            ReadTextFile1.GoToIndex(ReadTextFile1.SelectedIndex() - 1);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Period:
    case Qt::Key_Greater:
    case 0x042E: // Ю, on the full-stop key
    case Qt::Key_PageDown:
        if (ReadTextFile1.SelectedIndex() < ReadTextFile1.LastIndex())
            ReadTextFile1.GoToIndex(ReadTextFile1.SelectedIndex() + 1);
        return true;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        if (settings.SpeedDelay() > SpeedDelayMin)
            settings.setSpeedDelay(settings.SpeedDelay() - 1);
        m_indicators->speedChanged();
        return true;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        if (settings.SpeedDelay() < SpeedDelayMax)
            settings.setSpeedDelay(settings.SpeedDelay() + 1);
        m_indicators->speedChanged();
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Escape:
        panel.StopReading();
        showMinimized();
        return true;
    case Qt::Key_Space:
        panel.setTimeTest(!panel.TimeTest());
        return true;
    default:
        return false;
    }
}

} // namespace tvx
