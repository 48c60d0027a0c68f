/*
 * Builds a tabbed dialog that edits the reading panel's settings record in place, so changes reach
 * the record while the dialog is open and not on OK. ShowSettingsDialog constructs it, hands over
 * the panel and owner pointers and runs it modally; the first show event copies the record and
 * fills the controls from it. After that the handlers write the record directly or through the
 * panel's setters. Cancelling therefore copies the saved record back and reapplies it to the
 * panel, while OK stores the two reader kinds and closes. The flags m_filling, m_shown and
 * m_closing keep handlers quiet while controls are filled or the dialog is ending.
 */
#include "settings/ui/settings_dialog.h"

#include "common/product_key.h"
#include "common/translation.h"
#include "common/ui/modal_seams.h"
#include "common/ui/translate_form.h"
#include "platform/program_start.h"
#include "presentation/reading_panel.h"
#include "settings/reading_modes.h"
#include "settings/speed_scale.h"
#include "settings/ui/owner_message.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tvx {

namespace {

// Module-level state: the record copied when the dialog was last shown, one
// copy per program, and the restarter's path (empty: beside this program).
TDisplaySettings& savedSettingsStore() {
    // Built on first use and overwritten by FormShow each time a dialog is filled; until then it
    // holds a default record.
    static TDisplaySettings saved;
    return saved;
}
QString& restarterOverride() {
    static QString path;
    return path;
}

// Upper end of the margin bars until FormShow replaces it with the size of LimitPanel.
constexpr int MarginDesignMax = 99;
constexpr int MarginGap = 50; // least room the two opposite margins leave

// The lowest byte is red: 0x000080FF gives red 255, green 128, blue 0. The top byte is ignored.
QColor colorFromRecord(std::uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}
// The inverse of colorFromRecord: red 255, green 128, blue 0 give 0x000080FF. The top byte comes
// out as 0 and the colour's alpha is dropped.
std::uint32_t recordColor(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

// Paints the label in the colour through its palette, which takes effect because buildWindowTab
// turned on background filling for both swatches. The caption turns white on colours of lightness
// below 128 and black on the others, so it stays readable.
void setSwatch(QLabel* swatch, std::uint32_t color) {
    const QColor c = colorFromRecord(color);
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::WindowText, c.lightness() < 128 ? Qt::white : Qt::black);
    swatch->setPalette(pal);
}

// Returns the widget with its own type, so the call can wrap a new expression inside an
// assignment. Names must be Latin-1; captions go through UTF-8 instead.
template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1StringView(name));
    return widget;
}

// The maximum also limits what the record can receive: a larger stored value is cut to it by
// setValue, and the resulting valueChanged writes the cut value back.
QScrollBar* scale(QWidget* parent, const char* name, int maximum) {
    auto* bar = named(new QScrollBar(Qt::Horizontal, parent), name);
    bar->setRange(0, maximum);
    bar->setMinimumWidth(120);
    return bar;
}

// Starts at its minimum, before any handler is connected. A stored value above the maximum is cut
// and written back when the dialog fills, but one below the minimum changes nothing in the box, so
// no signal fires and the record keeps it.
QSpinBox* numberBox(QWidget* parent, const char* name, int minimum, int maximum) {
    auto* box = named(new QSpinBox(parent), name);
    box->setRange(minimum, maximum);
    box->setValue(minimum);
    return box;
}

// A drop-down list with no item selected (its design state).
QComboBox* dropDown(QWidget* parent, const char* name, const QStringList& items) {
    auto* list = named(new QComboBox(parent), name);
    list->addItems(items);
    // Adding items to an empty combo box selects the first one, so the selection is cleared again.
    // Starting from -1 also means that showing item 0 later counts as a change and runs the list's
    // handler.
    list->setCurrentIndex(-1);
    return list;
}

// Item text and item index are the same number, 0 to 49, so bindIndex can store the index as the
// delay itself.
QComboBox* delayList(QWidget* parent, const char* name) {
    QStringList numbers;
    for (int i = 0; i <= 49; ++i)
        numbers << QString::number(i);
    return dropDown(parent, name, numbers);
}

// Shows `value` limited to the list's items; no item stays no item.
void showIndex(QComboBox* list, int value) {
    // std::clamp needs its lower bound not above its upper one; an empty list would give 0 and -1.
    if (list->count() == 0)
        return;
    // A stored 9 in a list of seven items selects index 6. If the selection changes, the list's
    // handler runs and can write the limited value to the record.
    list->setCurrentIndex(std::clamp(value, 0, list->count() - 1));
}

// Stores the flag as byte 1 or 0 through the given setter. Nothing is written back afterwards, so
// the object returned by profile() has to reach the record's own bytes.
void setProfileFlag(TDisplaySettings& s, int profile, void (TWindowProfile::*setter)(std::uint8_t),
                    bool on) {
    TWindowProfile p = s.profile(profile);
    (p.*setter)(on ? 1 : 0);
}

} // namespace

// The reference stays valid while the program runs, but its content changes when the next dialog
// is filled. Copy it if the older values are needed.
const TDisplaySettings& SavedSettings() {
    return savedSettingsStore();
}

QString restarterProgram() {
    if (!restarterOverride().isEmpty())
        return restarterOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sstart");
}

// An empty path brings back the default beside the program, because restarterProgram tests for
// emptiness.
void setRestarterProgram(const QString& path) {
    restarterOverride() = path;
}

// Changes just the stay-on-top flag and keeps the window's other flags. A null window is accepted,
// so callers can pass an owner that may be missing.
void ApplyStayOnTop(QWidget* window, bool stayOnTop) {
    if (window == nullptr)
        return;
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, stayOnTop);
    // With nothing to change, the window is left untouched, which avoids the side effects of
    // setting flags again.
    if (flags == window->windowFlags())
        return;
    if (QWindow* handle = window->windowHandle()) {
        // setWindowFlags would hide the window (and end a running modal loop).
        window->overrideWindowFlags(flags);
        // overrideWindowFlags changes what the widget remembers without telling the window system,
        // so the native window needs the flags separately.
        handle->setFlags(flags);
    } else {
        // Without a native window there is nothing on screen to hide, so the ordinary call will
        // do.
        window->setWindowFlags(flags);
    }
}

// Creates the pages, then the button strip, then the connections, and fixes the size last.
// SettingsPanel is assigned after construction, so nothing here may touch the record.
TRTunDLG_::TRTunDLG_(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RTunDLG"));
    setWindowTitle(QStringLiteral("Настройки отображения текста"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    outer->addWidget(PageControl1, 1);

    // Ties a page's object name and caption to the member function that fills it. The array order
    // is the tab order.
    struct Tab {
        const char* name;
        const char* caption;
        void (TRTunDLG_::*build)(QWidget*);
    };
    const Tab tabs[] = {
        {"TabSheet1", "Параметры окна", &TRTunDLG_::buildWindowTab},
        {"TabSheet2", "Параметры текста", &TRTunDLG_::buildTextTab},
        {"TabSheet3", "Вывод текста", &TRTunDLG_::buildOutputTab},
        {"TabSheet4", "Регулировка скорости", &TRTunDLG_::buildSpeedTab},
        {"TabSheet5", "Знаки препинания", &TRTunDLG_::buildPunctuationTab},
    };
    for (const Tab& t : tabs) {
        auto* page = named(new QWidget(PageControl1), t.name);
        (this->*t.build)(page);
        PageControl1->addTab(page, QString::fromUtf8(t.caption));
    }

    auto* strip = new QHBoxLayout;
    strip->addStretch(1);
    Button4 = named(new QPushButton(QStringLiteral("Отменить"), this), "Button4");
    OKBtn = named(new QPushButton(QStringLiteral("OK"), this), "OKBtn");
    // Push buttons in a dialog are auto-default, so a focused Button4 would take the Enter key
    // from OKBtn.
    Button4->setAutoDefault(false);
    OKBtn->setDefault(true);
    strip->addWidget(Button4);
    strip->addWidget(OKBtn);
    outer->addLayout(strip);

    // Connected after all pages exist, because the handlers use widgets from several pages and
    // because the starting values set while building must not run them.
    connectHandlers();

    // A fixed frame: at least the designed 592 x 230 client area.
    const QSize hint = sizeHint();
    // Each dimension takes the larger of the two: a hint of 700 x 210 gives 700 x 230.
    setFixedSize(std::max(592, hint.width()), std::max(230, hint.height()));
}

// Creates the colour swatches, the window flags and the reader kind lists. The values shown here
// are placeholders until FormShow fills them from the record.
void TRTunDLG_::buildWindowTab(QWidget* tab) {
    auto* grid = new QGridLayout(tab);
    ColorText = named(new QLabel(QStringLiteral("Цвет текста"), tab), "ColorText");
    ColorFon = named(new QLabel(QStringLiteral("Цвет фона"), tab), "ColorFon");
    for (QLabel* swatch : {ColorText, ColorFon}) {
        // A label does not paint its palette's window colour by itself; setSwatch relies on this.
        swatch->setAutoFillBackground(true);
        swatch->setFrameShape(QFrame::Box);
        swatch->setMinimumWidth(120);
        swatch->setAlignment(Qt::AlignCenter);
    }
    SpeedButton1 = named(new QToolButton(tab), "SpeedButton1");
    SpeedButton3 = named(new QToolButton(tab), "SpeedButton3");
    SpeedButton1->setText(QStringLiteral("..."));
    SpeedButton3->setText(QStringLiteral("..."));
    grid->addWidget(ColorText, 0, 0);
    grid->addWidget(SpeedButton1, 0, 1);
    grid->addWidget(ColorFon, 1, 0);
    grid->addWidget(SpeedButton3, 1, 1);

    CheckBox8 =
        named(new QCheckBox(QStringLiteral("Расположить поверх всех окон"), tab), "CheckBox8");
    CheckBox10 =
        named(new QCheckBox(QStringLiteral("Развернуть во весь экран"), tab), "CheckBox10");
    CheckBox9 =
        named(new QCheckBox(QStringLiteral("Остановить чтение при потере окном фокуса"), tab),
              "CheckBox9");
    CheckBox11 = named(new QCheckBox(QStringLiteral("Панель кнопок"), tab), "CheckBox11");
    CheckBox13 = named(new QCheckBox(QStringLiteral("Главное меню"), tab), "CheckBox13");
    ShowHintsBtn =
        named(new QCheckBox(QStringLiteral("Подсказки для кнопок"), tab), "ShowHintsBtn");
    // These three start disabled; FormShow enables them according to the record's edition.
    CheckBox10->setEnabled(false);
    CheckBox11->setEnabled(false);
    CheckBox13->setEnabled(false);
    grid->addWidget(CheckBox8, 2, 0, 1, 2);
    grid->addWidget(CheckBox10, 3, 0, 1, 2);
    grid->addWidget(CheckBox9, 4, 0, 1, 2);
    grid->addWidget(CheckBox11, 0, 2);
    grid->addWidget(CheckBox13, 1, 2);
    grid->addWidget(ShowHintsBtn, 2, 2);

    GroupBox1 = named(
        new QGroupBox(QStringLiteral(" Стиль окон в документах Word и Internet Explorer "), tab),
        "GroupBox1");
    auto* group = new QGridLayout(GroupBox1);
    // Both lists share this order, and the index is what SetWordReaderKind and
    // SetBrowserReaderKind receive, so reordering the captions would change the meaning of stored
    // kinds.
    const QStringList kinds = {QStringLiteral("Техно"), QStringLiteral("Стандарт"),
                               QStringLiteral("Мини")};
    ComboBoxW = dropDown(GroupBox1, "ComboBoxW", kinds);
    ComboBoxIE = dropDown(GroupBox1, "ComboBoxIE", kinds);
    group->addWidget(
        named(new QLabel(QStringLiteral("Окно для чтения в Word"), GroupBox1), "LabelW"), 0, 0);
    group->addWidget(ComboBoxW, 0, 1);
    group->addWidget(
        named(new QLabel(QStringLiteral("Окно для чтения в IE"), GroupBox1), "LabelIE"), 1, 0);
    group->addWidget(ComboBoxIE, 1, 1);
    grid->addWidget(GroupBox1, 3, 2, 2, 1);
    grid->setRowStretch(5, 1);
}

// The height and width bars edit the font block, while the four margin bars work in opposing pairs
// through marginScroll.
void TRTunDLG_::buildTextTab(QWidget* tab) {
    auto* grid = new QGridLayout(tab);
    ScrollBar1 = scale(tab, "ScrollBar1", 200);
    ScrollBar2 = scale(tab, "ScrollBar2", 200);
    grid->addWidget(named(new QLabel(QStringLiteral("Высота текста"), tab), "LabelHeight"), 0, 0);
    grid->addWidget(ScrollBar1, 0, 1);
    grid->addWidget(named(new QLabel(QStringLiteral("Ширина текста"), tab), "LabelWidth"), 1, 0);
    grid->addWidget(ScrollBar2, 1, 1);
    CheckBox1 = named(new QCheckBox(QStringLiteral("Пропорциональная ширина"), tab), "CheckBox1");
    ivritarabika = named(new QCheckBox(QStringLiteral("справа налево"), tab), "ivritarabika");
    CheckBox6 = named(new QCheckBox(QStringLiteral("Линия ограничения теста"), tab), "CheckBox6");
    Button3 = named(new QPushButton(QStringLiteral("Цвет линии"), tab), "Button3");
    Button3->setAutoDefault(false);
    grid->addWidget(CheckBox1, 2, 0, 1, 2);
    grid->addWidget(ivritarabika, 3, 0, 1, 2);
    grid->addWidget(CheckBox6, 4, 0);
    grid->addWidget(Button3, 4, 1);

    auto* place = named(new QGroupBox(QStringLiteral("Размещение текста"), tab), "GroupBoxPlace");
    auto* pg = new QGridLayout(place);
    // The four bars need the same starting range; FormShow sets the real one, horizontal from the
    // panel's width and vertical from its height.
    left_pos = scale(place, "left_pos", MarginDesignMax);
    right_pos = scale(place, "right_pos", MarginDesignMax);
    top_pos = scale(place, "top_pos", MarginDesignMax);
    bottom_pos = scale(place, "bottom_pos", MarginDesignMax);
    const struct {
        const char* caption;
        const char* name;
        QScrollBar* bar;
    } margins[] = {{"Отступ слева", "LabelLeft", left_pos},
                   {"Отступ справа", "LabelRight", right_pos},
                   {"Отступ сверху", "LabelTop", top_pos},
                   {"Отступ снизу", "LabelBottom", bottom_pos}};
    int row = 0;
    for (const auto& m : margins) {
        pg->addWidget(named(new QLabel(QString::fromUtf8(m.caption), place), m.name), row, 0);
        pg->addWidget(m.bar, row, 1);
        ++row;
    }
    grid->addWidget(place, 0, 2, 5, 1);
    grid->setRowStretch(5, 1);
}

// Creates the controls for the movement modes side by side. UpdateMoveControls later enables those
// that the selected mode uses.
void TRTunDLG_::buildOutputTab(QWidget* tab) {
    auto* grid = new QGridLayout(tab);
    // The index is stored as MoveMode, so the items must keep the order of MovementMode, from
    // MovePortions at 0 to MoveTicker at 5.
    Cvidmove = dropDown(tab, "Cvidmove",
                        {QStringLiteral("Последовательное появление в центре"),
                         QStringLiteral("Последовательное движение вверх"),
                         QStringLiteral("Последовательное движение вниз"),
                         QStringLiteral("Последовательная смена страниц"),
                         QStringLiteral("Бегущая строка по словам"),
                         QStringLiteral("Бегущая строка по символам")});
    grid->addWidget(Cvidmove, 0, 0, 1, 4);

    LabelHor = named(new QLabel(QStringLiteral("Выравнивать по горизонтали"), tab), "LabelHor");
    CHor = dropDown(tab, "CHor",
                    {QStringLiteral("по левому краю"), QStringLiteral("по центру"),
                     QStringLiteral("по правому краю")});
    CVer = dropDown(tab, "CVer",
                    {QStringLiteral("по верхнему краю"), QStringLiteral("по центру"),
                     QStringLiteral("по нижнему краю")});
    LabelShow = named(new QLabel(QStringLiteral("Показывать "), tab), "LabelShow");
    // The index is stored as ShowUnit, so the items must follow DisplayUnit, from UnitOneWord at 0
    // to UnitPageChars at 6.
    kod_sl = dropDown(tab, "kod_sl",
                      {QStringLiteral("Одно слово"), QStringLiteral("Два слова"),
                       QStringLiteral("Три слова"), QStringLiteral("Часть предложения"),
                       QStringLiteral("Предложение"), QStringLiteral("Страницу (в словах)"),
                       QStringLiteral("Страницу (в символах)")});
    grid->addWidget(LabelHor, 1, 0);
    grid->addWidget(CHor, 1, 1);
    grid->addWidget(named(new QLabel(QStringLiteral("Выравнивать по вертикали"), tab), "LabelVer"),
                    2, 0);
    grid->addWidget(CVer, 2, 1);
    grid->addWidget(LabelShow, 3, 0);
    grid->addWidget(kod_sl, 3, 1);

    L_SlovStr = named(new QLabel(QStringLiteral("Слов на странице"), tab), "L_SlovStr");
    SE_SlovStr = numberBox(tab, "SE_SlovStr", 25, 1000);
    // applyPageSizeRule decides when this pair is usable and also swaps the label between words
    // and characters.
    L_SlovStr->setEnabled(false);
    SE_SlovStr->setEnabled(false);
    grid->addWidget(L_SlovStr, 4, 0);
    grid->addWidget(SE_SlovStr, 4, 1);

    bpause = named(new QCheckBox(QStringLiteral("Пауза между показами"), tab), "bpause");
    npause = numberBox(tab, "npause", 1, 20);
    // Visibility follows bpause while enabling follows the movement mode; the two are set
    // independently.
    npause->setVisible(false);
    grid->addWidget(bpause, 5, 0);
    grid->addWidget(npause, 5, 1);

    LabelLines = named(new QLabel(QStringLiteral("Количество строк"), tab), "LabelLines");
    kolstr = numberBox(tab, "kolstr", 2, 100);
    Button5 = named(new QPushButton(QStringLiteral("Цвет активной строки"), tab), "Button5");
    Button5->setAutoDefault(false);
    LabelChars = named(new QLabel(QStringLiteral("Количество символов"), tab), "LabelChars");
    kols_bs = numberBox(tab, "kols_bs", 1, 20);
    ScrollBarHhag = scale(tab, "ScrollBarHhag", 100);
    ScrollBarVhag = scale(tab, "ScrollBarVhag", 200);
    grid->addWidget(LabelLines, 1, 2);
    grid->addWidget(kolstr, 1, 3);
    grid->addWidget(Button5, 2, 2, 1, 2);
    grid->addWidget(LabelChars, 3, 2);
    grid->addWidget(kols_bs, 3, 3);
    grid->addWidget(named(new QLabel(QStringLiteral("Интервал между словами"), tab), "LabelHhag"),
                    4, 2);
    grid->addWidget(ScrollBarHhag, 4, 3);
    grid->addWidget(named(new QLabel(QStringLiteral("Интервал между строками"), tab), "LabelVhag"),
                    5, 2);
    grid->addWidget(ScrollBarVhag, 5, 3);
    grid->setRowStretch(6, 1);
}

void TRTunDLG_::buildSpeedTab(QWidget* tab) {
    auto* grid = new QGridLayout(tab);
    // The bar runs opposite to the stored delay; connectSpeedTab and FormShow convert between them
    // with the speed_scale.h functions.
    ScrollBar3 = scale(tab, "ScrollBar3", SpeedScaleMax);
    grid->addWidget(named(new QLabel(QStringLiteral("Скорость"), tab), "LabelSpeed"), 0, 0);
    grid->addWidget(ScrollBar3, 0, 1, 1, 2);
    CheckBox3 = named(new QCheckBox(QStringLiteral("Учитывать длину текста"), tab), "CheckBox3");
    koefficient = numberBox(tab, "koefficient", 0, 100);
    koefficient->setVisible(false);
    cpovtor = named(new QCheckBox(QStringLiteral("Учитывать повтор слов"), tab), "cpovtor");
    CheckBox2 = named(new QCheckBox(QStringLiteral("Индикатор скорости"), tab), "CheckBox2");
    CheckBox4 = named(new QCheckBox(QStringLiteral("Индикатор прочитанного"), tab), "CheckBox4");
    CheckBox5 =
        named(new QCheckBox(QStringLiteral("Индикаторы в строке состояния"), tab), "CheckBox5");
    CheckBox12 =
        named(new QCheckBox(QStringLiteral("Спрятать строку состояния"), tab), "CheckBox12");
    // Although hidden and disabled, this box is still bound to its field and is filled with the
    // others.
    CheckBox4->setEnabled(false);
    CheckBox4->setVisible(false);
    CheckBox12->setEnabled(false);
    grid->addWidget(CheckBox3, 1, 0);
    grid->addWidget(koefficient, 1, 1);
    grid->addWidget(cpovtor, 2, 0);
    grid->addWidget(CheckBox2, 1, 2);
    grid->addWidget(CheckBox4, 2, 2);
    grid->addWidget(CheckBox5, 3, 2);
    grid->addWidget(CheckBox12, 4, 2);
    grid->setRowStretch(5, 1);
}

// Lays out one delay list per row. ctotp and its label are hidden but remain bound to the record.
void TRTunDLG_::buildPunctuationTab(QWidget* tab) {
    auto* grid = new QGridLayout(tab);
    grid->addWidget(
        named(new QLabel(QStringLiteral("Выберите величину задержки времени для:"), tab),
              "LabelDelays"),
        0, 0, 1, 2);
    czag = delayList(tab, "czag");
    czap = delayList(tab, "czap");
    ctot = delayList(tab, "ctot");
    ctotp = delayList(tab, "ctotp");
    LabelTotp = named(new QLabel(QStringLiteral("точка+перевод строки - "), tab), "LabelTotp");
    const struct {
        const char* caption;
        const char* name;
        QComboBox* list;
    } rows[] = {{"заглавной буквы - ", "LabelZag", czag},
                {"запятой - ", "LabelZap", czap},
                {"точки - ", "LabelTot", ctot}};
    int row = 1;
    for (const auto& r : rows) {
        grid->addWidget(named(new QLabel(QString::fromUtf8(r.caption), tab), r.name), row, 0);
        grid->addWidget(r.list, row, 1);
        ++row;
    }
    // The loop has used rows 1 to 3, so this pair lands on row 4 and the stretch goes to row 5.
    grid->addWidget(LabelTotp, row, 0);
    grid->addWidget(ctotp, row, 1);
    LabelTotp->setVisible(false);
    ctotp->setVisible(false);
    grid->setRowStretch(row + 1, 1);
    grid->setColumnStretch(2, 1);
}

// Gives the live record inside the panel, not a copy, so writes through it take effect at once.
// SettingsPanel must be set; code that can run without a panel checks the pointer first.
TDisplaySettings& TRTunDLG_::record() {
    return SettingsPanel->Settings;
}

int TRTunDLG_::profileIndex() const {
    // Always the edition's own profile; a damaged index falls back to this
    // program's edition rather than reaching outside the record.
    const int k = SettingsPanel->Settings.EditionIndex();
    return (k >= 0 && k < TDisplaySettings::ProfileCount) ? k : 2;
}

void TRTunDLG_::redrawPanel() {
    SettingsPanel->RedrawCurrent();
}

// Binds a box to one field in both directions. The handler stores 1 or 0, and a closure kept in
// m_showBound lets FormShow load the box later. With CheckedWhen::Zero both directions are
// inverted: a stored 0 shows as checked, and unchecking the box stores 1.
template <typename T>
void TRTunDLG_::bindCheck(QCheckBox* box, T (TDisplaySettings::*get)() const,
                          void (TDisplaySettings::*set)(T), CheckedWhen when) {
    connect(box, &QCheckBox::toggled, this, [this, set, when](bool on) {
        const bool one = when == CheckedWhen::Zero ? !on : on;
        (record().*set)(static_cast<T>(one ? 1 : 0));
    });
    // Checking the box here runs the handler above, so a NonZero field holding 5 becomes 1. A
    // field of 2 under CheckedWhen::One leaves an unchecked box as it is, so no signal fires and
    // the 2 stays.
    m_showBound.push_back([this, box, get, when] {
        const T v = (record().*get)();
        box->setChecked(when == CheckedWhen::NonZero ? v != 0
                        : when == CheckedWhen::One   ? v == 1
                                                     : v == 0);
    });
}

// Binds a number box to one field. The box's range limits what is stored: a PageSize of 2000 shows
// as 1000 and is written back as 1000.
template <typename T>
void TRTunDLG_::bindSpin(QSpinBox* box, T (TDisplaySettings::*get)() const,
                         void (TDisplaySettings::*set)(T)) {
    connect(box, &QSpinBox::valueChanged, this,
            [this, set](int v) { (record().*set)(static_cast<T>(v)); });
    m_showBound.push_back([this, box, get] { box->setValue((record().*get)()); });
}

// Like bindSpin, with an optional follow-up that receives the new value after the record has been
// written. The follow-up runs during filling too.
template <typename T>
void TRTunDLG_::bindScroll(QScrollBar* bar, T (TDisplaySettings::*get)() const,
                           void (TDisplaySettings::*set)(T), std::function<void(int)> then) {
    connect(bar, &QScrollBar::valueChanged, this, [this, set, then = std::move(then)](int v) {
        (record().*set)(static_cast<T>(v));
        // An empty std::function would throw when called, so a binding without a follow-up needs
        // this test.
        if (then)
            then(v);
    });
    m_showBound.push_back([this, bar, get] { bar->setValue((record().*get)()); });
}

// Binds a list whose item index is the stored value. Index -1, no selection, is not stored.
template <typename T>
void TRTunDLG_::bindIndex(QComboBox* list, T (TDisplaySettings::*get)() const,
                          void (TDisplaySettings::*set)(T)) {
    connect(list, &QComboBox::currentIndexChanged, this, [this, set](int i) {
        if (i >= 0)
            (record().*set)(static_cast<T>(i));
    });
    m_showBound.push_back([this, list, get] { showIndex(list, (record().*get)()); });
}

// Runs once per dialog. The order of the groups does not matter, since connecting emits nothing; a
// second call would make handlers run twice and add every m_showBound entry again.
void TRTunDLG_::connectHandlers() {
    connectColourButtons();
    connectWindowTab();
    connectTextTab();
    connectOutputTab();
    connectSpeedTab();
    connectPunctuationTab();
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
}

// Colours.
void TRTunDLG_::connectColourButtons() {
    // The inner function runs only after a colour was confirmed, so cancelling the colour dialog
    // changes neither the record nor the swatch.
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        chooseColor(record().TextColor(), [this](std::uint32_t c) {
            record().setTextColor(c);
            setSwatch(ColorText, c);
            redrawPanel();
        });
    });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] {
        chooseColor(record().BackColor(), [this](std::uint32_t c) {
            // The background goes through the panel's setter, which writes the record as well,
            // whereas the text colour is written to the record directly.
            SettingsPanel->setColorPanel(c);
            setSwatch(ColorFon, c);
            redrawPanel();
        });
    });
    connect(Button3, &QPushButton::clicked, this, [this] {
        chooseColor(record().LineColor(),
                    [this](std::uint32_t c) { SettingsPanel->setColorLine(c); });
    });
    connect(Button5, &QPushButton::clicked, this, [this] {
        chooseColor(record().ActiveLineColor(),
                    [this](std::uint32_t c) { record().setActiveLineColor(c); });
    });
}

// "Параметры окна".
void TRTunDLG_::connectWindowTab() {
    // The stored flag is read at the moment of the toggle, before restartQuestion overwrites it.
    // That comparison separates a real change from FormShow putting the box in line with the
    // record.
    connect(CheckBox8, &QCheckBox::toggled, this, [this](bool) {
        restartQuestion(CheckBox8, record().profile(profileIndex()).StayOnTop() != 0, true);
    });
    connect(CheckBox10, &QCheckBox::toggled, this,
            [this](bool) { restartQuestion(CheckBox10, record().FullScreen() != 0, false); });
    bindCheck(CheckBox9, &TDisplaySettings::StopOnFocusLoss, &TDisplaySettings::setStopOnFocusLoss,
              CheckedWhen::NonZero);
    // These flags live in the window profile of the current edition, not in fields of the record
    // itself, so bindCheck cannot serve them.
    connect(CheckBox11, &QCheckBox::toggled, this, [this](bool on) {
        setProfileFlag(record(), profileIndex(), &TWindowProfile::setToolbarVisible, on);
    });
    connect(CheckBox13, &QCheckBox::toggled, this, [this](bool on) {
        setProfileFlag(record(), profileIndex(), &TWindowProfile::setMainMenuVisible, on);
    });
    connect(ShowHintsBtn, &QCheckBox::toggled, this, [this](bool on) {
        setProfileFlag(record(), profileIndex(), &TWindowProfile::setShowHints, on);
    });
}

// "Параметры текста".
void TRTunDLG_::connectTextTab() {
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int v) {
        // The block is read, changed in one field and stored whole, so face, width and style
        // survive a change of height.
        TFontBlock font = record().Font();
        font.Height = v;
        record().setFont(font);
        redrawPanel();
    });
    connect(ScrollBar2, &QScrollBar::valueChanged, this, [this](int v) {
        // While proportional width is on, the stored width must stay 0, so moving the bar just
        // redraws.
        if (!CheckBox1->isChecked()) {
            TFontBlock font = record().Font();
            font.Width = v;
            record().setFont(font);
        }
        redrawPanel();
    });
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        TFontBlock font = record().Font();
        // Width 0 stands for proportional. Switching it off takes the width from the bar: with the
        // bar at 12, the block gets 12.
        font.Width = on ? 0 : ScrollBar2->value();
        record().setFont(font);
    });
    bindCheck(ivritarabika, &TDisplaySettings::RightToLeft, &TDisplaySettings::setRightToLeft,
              CheckedWhen::NonZero);
    connect(left_pos, &QScrollBar::valueChanged, this,
            [this](int) { marginScroll(left_pos, right_pos); });
    connect(right_pos, &QScrollBar::valueChanged, this,
            [this](int) { marginScroll(right_pos, left_pos); });
    connect(top_pos, &QScrollBar::valueChanged, this,
            [this](int) { marginScroll(top_pos, bottom_pos); });
    connect(bottom_pos, &QScrollBar::valueChanged, this,
            [this](int) { marginScroll(bottom_pos, top_pos); });
    connect(CheckBox6, &QCheckBox::toggled, this,
            [this](bool on) { SettingsPanel->setVisibleLine(on); });
}

// "Вывод текста".
void TRTunDLG_::connectOutputTab() {
    connect(Cvidmove, &QComboBox::currentIndexChanged, this, [this](int) {
        // Before the first fill the selection is just a design state, and ShowSettingsDialog sets
        // it while there is no panel yet. FormShow calls UpdateMoveControls itself once everything
        // is filled.
        if (m_shown)
            UpdateMoveControls();
    });
    connect(CHor, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0)
            return;
        // Horizontal and vertical alignment share one word, so it is read, changed in part 1 and
        // stored back. CVer does the same with part 0, and FormShow reads the parts by the same
        // numbers.
        std::uint16_t word = record().alignWord();
        SetAlignPart(word, 1, static_cast<std::uint8_t>(i));
        record().setAlignWord(word);
        redrawPanel();
    });
    connect(CVer, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0)
            return;
        std::uint16_t word = record().alignWord();
        SetAlignPart(word, 0, static_cast<std::uint8_t>(i));
        record().setAlignWord(word);
        redrawPanel();
    });
    connect(kod_sl, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0)
            return;
        // Stored before redrawing, so the panel is redrawn with the new unit already in the
        // record. applyPageSizeRule then reads the unit from the list, not from the record.
        record().setShowUnit(i);
        redrawPanel();
        applyPageSizeRule();
    });
    bindSpin(SE_SlovStr, &TDisplaySettings::PageSize, &TDisplaySettings::setPageSize);
    connect(bpause, &QCheckBox::toggled, this, [this](bool on) {
        record().setPauseOn(on ? 1 : 0);
        npause->setVisible(on);
    });
    bindSpin(npause, &TDisplaySettings::PauseLength, &TDisplaySettings::setPauseLength);
    bindSpin(kolstr, &TDisplaySettings::LineCount, &TDisplaySettings::setLineCount);
    bindSpin(kols_bs, &TDisplaySettings::CharCount, &TDisplaySettings::setCharCount);
    // The gap is written to the record first and then passed to the panel, whose setter applies
    // it.
    bindScroll(ScrollBarHhag, &TDisplaySettings::WordGap, &TDisplaySettings::setWordGap,
               [this](int v) { SettingsPanel->setHhag(v); });
    bindScroll(ScrollBarVhag, &TDisplaySettings::LineGap, &TDisplaySettings::setLineGap,
               [this](int v) { SettingsPanel->setVhag(v); });
}

// "Регулировка скорости".
void TRTunDLG_::connectSpeedTab() {
    // Position 301 stores a delay of 100, and 401, the far right, stores 0.
    connect(ScrollBar3, &QScrollBar::valueChanged, this,
            [this](int v) { record().setSpeedDelay(speedDelayOfScale(v)); });
    connect(CheckBox3, &QCheckBox::toggled, this, [this](bool on) {
        record().setUseTextLength(on ? 1 : 0);
        koefficient->setVisible(on);
    });
    bindSpin(koefficient, &TDisplaySettings::LengthFactor, &TDisplaySettings::setLengthFactor);
    bindCheck(cpovtor, &TDisplaySettings::UseWordRepeats, &TDisplaySettings::setUseWordRepeats,
              CheckedWhen::NonZero);
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
        record().setSpeedIndicatorOn(on ? 1 : 0);
        // Posted, not sent: the owner handles the message after this handler has returned, when
        // the record already holds the new value.
        postOwnerMessage(OwnerForm, MessageSpeedIndicator, MessageWParam, 0);
    });
    bindCheck(CheckBox4, &TDisplaySettings::ReadIndicatorOn, &TDisplaySettings::setReadIndicatorOn,
              CheckedWhen::One);
    connect(CheckBox5, &QCheckBox::toggled, this, [this](bool on) {
        record().setStatusBarVisible(on ? 1 : 0);
        postOwnerMessage(OwnerForm, MessageStatusBar, MessageWParam, 0);
    });
    // The box asks to hide what the field keeps, hence the inverted binding: checked stores 0,
    // unchecked stores 1.
    bindCheck(CheckBox12, &TDisplaySettings::KeepStatusBar, &TDisplaySettings::setKeepStatusBar,
              CheckedWhen::Zero);
}

// "Знаки препинания".
void TRTunDLG_::connectPunctuationTab() {
    bindIndex(czag, &TDisplaySettings::DelayCapital, &TDisplaySettings::setDelayCapital);
    bindIndex(czap, &TDisplaySettings::DelayComma, &TDisplaySettings::setDelayComma);
    bindIndex(ctot, &TDisplaySettings::DelayStop, &TDisplaySettings::setDelayStop);
    bindIndex(ctotp, &TDisplaySettings::DelayStopNewLine, &TDisplaySettings::setDelayStopNewLine);
}

// Fills the controls on the first show that the program itself causes. Spontaneous events come
// from the window system, for instance when a minimised window is restored, and must not replace
// the saved copy or the user's changes.
void TRTunDLG_::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shown && !event->spontaneous())
        FormShow();
}

// Saves the record, adapts enabled states and ranges to the edition and panel, then loads every
// control. The handlers are already connected, so setting a control can write its possibly limited
// value back to the record; the copy taken first is what makes that reversible.
void TRTunDLG_::FormShow() {
    if (SettingsPanel == nullptr)
        return;
    TDisplaySettings& s = record();
    // The copy comes first: what filling the controls replaces is restored too.
    savedSettingsStore() = s;
    const TDisplaySettings& saved = savedSettingsStore();

    const int edition = saved.EditionIndex();
    if (edition == 0)
        ShowHintsBtn->setChecked(saved.profile(0).ShowHints() != 0);
    // Editions 1 and 2 get the full-screen and toolbar boxes and lose the hints box, which edition
    // 0 filled just above.
    if (edition == 1 || edition == 2) {
        ShowHintsBtn->setEnabled(false);
        CheckBox10->setEnabled(true);
        CheckBox11->setEnabled(true);
    }
    CheckBox13->setEnabled(!(edition == 0 || edition == 2));

    if (LimitPanel != nullptr) {
        // The ranges must be set before the values: with the design range, a stored margin of 300
        // would be cut to 99.
        left_pos->setMaximum(LimitPanel->width() - 2);
        right_pos->setMaximum(LimitPanel->width() - 2);
        top_pos->setMaximum(LimitPanel->height() - 2);
        bottom_pos->setMaximum(LimitPanel->height() - 2);
    }

    // While this is set, marginScroll ignores the bars. Otherwise the first bar of a pair would be
    // limited against an opposite bar that does not show its own margin yet.
    m_filling = true;
    const TWindowProfile profile = s.profile(profileIndex());
    const TFontBlock font = s.Font();
    ScrollBar1->setValue(font.Height);
    // The font is read from the record again because the handler of ScrollBar1 may just have
    // rewritten it.
    ScrollBar2->setValue(s.Font().Width);
    // Comes after the width bar: the bar's handler stores widths only while this box is unchecked,
    // and the test must see the width that is in the record now.
    CheckBox1->setChecked(s.Font().Width == 0);
    ScrollBar3->setValue(scaleOfSpeedDelay(s.SpeedDelay()));
    CheckBox8->setChecked(profile.StayOnTop() != 0);
    CheckBox10->setChecked(s.FullScreen() != 0);
    CheckBox11->setChecked(profile.ToolbarVisible() != 0);
    CheckBox13->setChecked(profile.MainMenuVisible() != 0);
    CheckBox5->setChecked(s.StatusBarVisible() != 0);
    showIndex(kod_sl, s.ShowUnit());
    CheckBox3->setChecked(s.UseTextLength() != 0);
    // Set explicitly because toggled does not fire when the box already has the right state.
    koefficient->setVisible(CheckBox3->isChecked());
    left_pos->setValue(s.MarginLeft());
    right_pos->setValue(s.MarginRight());
    top_pos->setValue(s.MarginTop());
    bottom_pos->setValue(s.MarginBottom());
    CheckBox6->setChecked(s.LineVisible() != 0);
    // Exactly 1 counts as on here, unlike the neighbouring flags, where any nonzero value does.
    CheckBox2->setChecked(s.SpeedIndicatorOn() == 1);
    showIndex(CVer, GetAlignPart(s.alignWord(), 0));
    showIndex(CHor, GetAlignPart(s.alignWord(), 1));
    bpause->setChecked(s.PauseOn() != 0);
    setSwatch(ColorText, s.TextColor());
    setSwatch(ColorFon, s.BackColor());
    showIndex(Cvidmove, s.MoveMode());
    const int wordKind = GetWordReaderKind();
    const int browserKind = GetBrowserReaderKind();
    // A kind outside 0 to 2 shows as no selection, and OKBtnClick then leaves the stored kind
    // alone.
    ComboBoxW->setCurrentIndex(wordKind >= 0 && wordKind <= 2 ? wordKind : -1);
    ComboBoxIE->setCurrentIndex(browserKind >= 0 && browserKind <= 2 ? browserKind : -1);
    // The controls bound to one field each; their handlers only write that field.
    for (const auto& show : m_showBound)
        show();
    m_filling = false;

    // Set after filling, so the list handler of Cvidmove did nothing until now; the call below
    // brings the controls in line with the mode once.
    m_shown = true;
    UpdateMoveControls();
}

// The page size counts only when portions are shown and the portion is a page. With Cvidmove at 0
// and kod_sl at 5 the box is enabled; with Cvidmove at 1 it is disabled, though the label still
// follows the unit. Units 0 to 4 leave the label text as it was.
void TRTunDLG_::applyPageSizeRule() {
    const int unit = kod_sl->currentIndex();
    const bool pageUnit = unit == UnitPageWords || unit == UnitPageChars;
    const bool on = Cvidmove->currentIndex() == MovePortions && pageUnit;
    SE_SlovStr->setEnabled(on);
    L_SlovStr->setEnabled(on);
    // Translated like every other text: the label must not fall back to
    // Russian in a translated dialog.
    if (unit == UnitPageWords)
        L_SlovStr->setText(TranslateText(QStringLiteral("Слов на странице")));
    else if (unit == UnitPageChars)
        L_SlovStr->setText(TranslateText(QStringLiteral("Символов на странице")));
}

// Stores the selected mode and enables the controls that matter for it. CVer is not among them, so
// vertical alignment stays available in every mode.
void TRTunDLG_::UpdateMoveControls() {
    const int mode = Cvidmove->currentIndex();
    if (SettingsPanel != nullptr)
        record().setMoveMode(mode);

    QWidget* const modeControls[] = {LabelHor, CHor,          LabelShow,    kod_sl,  bpause,
                                     npause,   LabelLines,    kolstr,       Button5, LabelChars,
                                     kols_bs,  ScrollBarHhag, ScrollBarVhag};
    // Everything is switched off first, so a mode has to list just what it uses and nothing
    // remains enabled from the previous mode.
    for (QWidget* w : modeControls)
        w->setEnabled(false);
    // Called here too because the rule depends on the mode as well as on the unit; its two widgets
    // are not in the list above.
    applyPageSizeRule();

    std::vector<QWidget*> enabled;
    switch (mode) {
    case MovePortions:
        enabled = {LabelHor, CHor, LabelShow, kod_sl, bpause, npause, ScrollBarHhag, ScrollBarVhag};
        break;
    case MoveRisingLines:
    case MoveFallingLines:
    case MovePageLines:
        enabled = {LabelHor, CHor,   LabelLines,    kolstr,       Button5,
                   bpause,   npause, ScrollBarHhag, ScrollBarVhag};
        break;
    case MoveWordRow:
        enabled = {ScrollBarHhag};
        break;
    case MoveTicker:
        enabled = {LabelChars, kols_bs, ScrollBarHhag};
        break;
    // Without a selected mode (index -1) all the listed controls stay disabled.
    default:
        break;
    }
    for (QWidget* w : enabled)
        w->setEnabled(true);
}

// Keeps opposite margins at least MarginGap apart, then passes the result to the panel. With a
// maximum of 600 and the opposite bar at 200 the limit is 600 - 200 - 50 = 350, so a bar dragged
// to 400 goes back to 350.
void TRTunDLG_::marginScroll(QScrollBar* scale, QScrollBar* opposite) {
    if (m_filling)
        return; // scroll events come from the user only
    const int limit = scale->maximum() - opposite->value() - MarginGap;
    // Moving the bar re-enters this function through valueChanged, and the inner call already
    // passes the limited value on. A negative limit stops at the bar's minimum of 0, which causes
    // no further change and so ends the recursion.
    if (scale->value() > limit)
        scale->setValue(limit);
    // Read again, since the bar may just have been moved back.
    const int v = scale->value();
    if (scale == left_pos)
        SettingsPanel->setLeftPosition(v);
    else if (scale == right_pos)
        SettingsPanel->setRightPosition(v);
    else if (scale == top_pos)
        SettingsPanel->setTopPosition(v);
    else
        SettingsPanel->setBottomPosition(v);
}

// Stores a changed flag at once, then offers a restart. Declining keeps the new value in the
// record and the box as the user set it, so toggling back counts as another change and asks again.
void TRTunDLG_::restartQuestion(QCheckBox* box, bool stored, bool stayOnTop) {
    const bool on = box->isChecked();
    // Equal values mean that FormShow set the box from the record. While the dialog is closing, no
    // question may appear either.
    if (on == stored || m_closing)
        return;
    if (stayOnTop) {
        setProfileFlag(record(), profileIndex(), &TWindowProfile::setStayOnTop, on);
        ApplyStayOnTop(OwnerForm, on);
        // The dialog follows its owner, so that it does not end up behind a main window that has
        // just become topmost.
        ApplyStayOnTop(this, on);
    } else {
        record().setFullScreen(on ? 1 : 0);
    }
    const auto answer =
        modal::messageBox(this, QMessageBox::Question,
                          TranslateText(QStringLiteral(
                              "Внимание, изменения будут произведены после перегрузки программы!")),
                          TranslateText(QStringLiteral("Перезагрузить программу?")),
                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    if (answer != QMessageBox::Ok)
        return;
    // Whether the restarter started is not checked: the program closes anyway.
    // It waits for this process alone, by its id, then starts the program
    // again, which comes back where the closing window left it.
    const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Started before anything closes, because this process's id has to be handed over while it
    // still runs. The arguments are the program's file name and that id.
    startProgramDetached(
        restarterProgram().toStdString(),
        {programName.toStdString(), std::to_string(QCoreApplication::applicationPid())});
    // Set before the owner closes, so that a reject() arriving meanwhile does not put the old
    // record back.
    m_closing = true;
    if (OwnerForm != nullptr)
        OwnerForm->close(); // the main window stores the record as it is now
    // Calls done() and not reject(), so the changed record survives, although ShowSettingsDialog
    // reports false.
    done(QDialog::Rejected);
}

// Converts the record colour for the colour dialog and back. onChosen runs before this returns and
// is skipped when no colour was chosen.
void TRTunDLG_::chooseColor(std::uint32_t current,
                            const std::function<void(std::uint32_t)>& onChosen) {
    if (auto chosen = modal::chooseColor(this, colorFromRecord(current)))
        onChosen(recordColor(*chosen));
}

// The other controls have already written the record, so just the two reader kinds are left to
// store.
void TRTunDLG_::OKBtnClick() {
    // A list with no selection stores nothing.
    if (ComboBoxW->currentIndex() >= 0)
        SetWordReaderKind(ComboBoxW->currentIndex());
    if (ComboBoxIE->currentIndex() >= 0)
        SetBrowserReaderKind(ComboBoxIE->currentIndex());
    m_closing = true;
    done(QDialog::Accepted);
}

// Brings the panel back in line with the record after a restore, since the panel's setters apply
// these values and assigning the record alone does not call them.
void TRTunDLG_::reapplyPanelProperties() {
    if (SettingsPanel == nullptr)
        return;
    // Has to be a copy: the setters below change the live record while the remaining values are
    // still being read.
    const TDisplaySettings s = record();
    SettingsPanel->setColorPanel(s.BackColor());
    SettingsPanel->setLeftPosition(s.MarginLeft());
    SettingsPanel->setTopPosition(s.MarginTop());
    SettingsPanel->setRightPosition(s.MarginRight());
    SettingsPanel->setBottomPosition(s.MarginBottom());
    SettingsPanel->setHhag(s.WordGap());
    SettingsPanel->setVhag(s.LineGap());
    // The setters write the record; it must stay the restored one.
    record() = s;
}

// Undoes the session: restores the record, tells the owner to refresh its indicator and status
// bar, and resets the panel. Stay-on-top is the exception, taken from the box after the restore,
// so the current choice outlives cancelling.
void TRTunDLG_::Button4Click() {
    m_closing = true;
    // If the dialog was never filled, the saved copy belongs to an earlier dialog or is a default
    // record, and must not be written.
    if (SettingsPanel != nullptr && m_shown)
        record() = savedSettingsStore();
    postOwnerMessage(OwnerForm, MessageSpeedIndicator, MessageWParam, 0);
    postOwnerMessage(OwnerForm, MessageStatusBar, MessageWParam, 0);
    if (SettingsPanel != nullptr) {
        // Runs after the restore, which would otherwise overwrite the flag, and before
        // reapplyPanelProperties, which then copies a record that already contains it.
        const bool on = CheckBox8->isChecked();
        setProfileFlag(record(), profileIndex(), &TWindowProfile::setStayOnTop, on);
        ApplyStayOnTop(OwnerForm, on);
        ApplyStayOnTop(this, on);
    }
    reapplyPanelProperties();
    done(QDialog::Rejected);
}

// Reached by Escape and by the window's close button. It restores the record unless another path,
// such as OK or a restart, has already set m_closing and decided what the record should hold.
void TRTunDLG_::reject() {
    if (!m_closing) {
        m_closing = true;
        if (SettingsPanel != nullptr && m_shown)
            record() = savedSettingsStore();
        reapplyPanelProperties();
    }
    QDialog::reject();
}

// Runs one dialog from construction to close and returns true for OK alone; a cancelled dialog and
// an accepted restart both give false. The panel and owner are borrowed and must outlive the call.
bool ShowSettingsDialog(QWidget* owner, QWidget* limitPanel, TVideoPanelLogic* settingsPanel) {
    TRTunDLG_ dialog(owner);
    dialog.GroupBox1->setVisible(false);
    // No handler acts on this selection, because m_shown is still false. The list stays disabled
    // for the user, while FormShow still selects the item that matches the stored mode.
    dialog.Cvidmove->setCurrentIndex(0);
    dialog.Cvidmove->setEnabled(false);
    TranslateForm(&dialog);
    // Takes over the owner's state, so the dialog is not hidden behind a topmost main window.
    ApplyStayOnTop(&dialog,
                   owner != nullptr && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        // The outer size: the frame's margins are known once the window exists.
        dialog.winId();
        const QMargins frame =
            dialog.windowHandle() != nullptr ? dialog.windowHandle()->frameMargins() : QMargins();
        // Places the dialog in the lower right corner. A 592 x 230 dialog with a frame of 1 left,
        // 1 right, 30 top and 1 bottom measures 594 x 261; on a 1920 x 1080 screen it moves to
        // 1326, 819.
        const QSize size = dialog.size().grownBy(frame);
        const QRect area = screen->geometry();
        dialog.move(area.width() - size.width(), area.height() - size.height());
    }
    // Must be set before the dialog is executed, because the first show event fills the controls
    // through these pointers.
    dialog.LimitPanel = limitPanel;
    dialog.SettingsPanel = settingsPanel;
    dialog.OwnerForm = owner;
    return modal::execDialog(dialog) == QDialog::Accepted;
}

} // namespace tvx
