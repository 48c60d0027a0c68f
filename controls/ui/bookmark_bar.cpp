/*
 * Joins a strip of tabs to a view that shows one bookmark. The first show loads the store and
 * makes the tabs; choosing a tab makes the strip emit currentChanged, and showBookmark then copies
 * that bookmark, decoded, into the view. Clicks travel the other way: the view hands its stored
 * values to the bar, which passes them on with itself as sender and starts a one-shot timer. Tab n
 * stands for bookmark n of the store throughout, so captions must be added in store order.
 */
#include "controls/ui/bookmark_bar.h"

#include "common/translation.h"
#include "controls/ui/tab_row.h"
#include "controls/ui/value_speed.h"
#include "platform/codepage.h"
#include "platform/tick_source.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tvx {
namespace {

constexpr int CodePage1251 = 1251;
constexpr int StripHeight = 21;
constexpr int DateBoxWidth = 120;
constexpr int CloseBoxWidth = 21;
// The 21-pixel box less its 1-pixel bevel on both sides: 21 - 2 = 19.
constexpr int CloseButtonSize = 19;
// The selected tab: sky blue, in the record's colour layout.
constexpr std::uint32_t SelectedTabColor = 0x00F0CAA6;

QString decoded(const std::string& bytes) {
    return codepage::toUnicode(bytes, CodePage1251);
}

// A box with a raised inner and a lowered outer bevel of width 1.
QFrame* bevelBox(QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    box->setLineWidth(1);
    return box;
}

} // namespace

QString bookmarkDateText(TDateTime when) {
    const QDateTime dt = fromDateTimeDays(when);
    const QLocale locale = QLocale::system();
    QString text = locale.toString(dt.date(), QLocale::ShortFormat);
    // A bookmark without a time of day converts to midnight, so exactly 00:00 shows the date
    // alone.
    if (dt.time() != QTime(0, 0)) {
        QString format;
        bool quoted = false;
        for (const QChar c : locale.timeFormat(QLocale::LongFormat)) {
            // A t between quotes is literal text and stays. The quotes are copied too, because
            // toString needs them to tell text from fields. "h:mm:ss AP t" becomes "h:mm:ss AP ",
            // and simplified() then drops the blank left at the end.
            if (c == QLatin1Char('\''))
                quoted = !quoted;
            if (quoted || c != QLatin1Char('t'))
                format += c; // the time zone left out
        }
        text += QLatin1Char(' ') + locale.toString(dt.time(), format.simplified());
    }
    return text;
}

// --- TZakladka ---------------------------------------------------------------

TZakladka::TZakladka(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Zakladka"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    TopStrip = new QFrame(this);
    TopStrip->setObjectName(QStringLiteral("TopStrip"));
    TopStrip->setFixedHeight(StripHeight);
    // Its own font, not the bar's: small enough for a date and time in 120 pixels.
    QFont stripFont;
    stripFont.setPixelSize(11);
    TopStrip->setFont(stripFont);
    auto* strip = new QHBoxLayout(TopStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    auto* dateFrame = bevelBox(TopStrip);
    dateFrame->setFixedWidth(DateBoxWidth);
    auto* dateLayout = new QHBoxLayout(dateFrame);
    dateLayout->setContentsMargins(3, 0, 3, 0);
    DateBox = new QLabel(dateFrame);
    DateBox->setObjectName(QStringLiteral("DateBox"));
    dateLayout->addWidget(DateBox);
    strip->addWidget(dateFrame);
    strip->addStretch(1);
    CloseBox = bevelBox(TopStrip);
    CloseBox->setFixedWidth(CloseBoxWidth);
    CloseButton = new QToolButton(CloseBox);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setText(QStringLiteral("X"));
    CloseButton->setAutoRaise(true);
    CloseButton->setFocusPolicy(Qt::NoFocus);
    // Placed by hand, with no layout in the box: it fits only while the box stays 21 by 21.
    CloseButton->setGeometry(1, 1, CloseButtonSize, CloseButtonSize);
    strip->addWidget(CloseBox);
    column->addWidget(TopStrip);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The label takes the width of the scroll area, so its text wraps there and only the height
    // can need scrolling.
    ScrollBox->setWidgetResizable(true);
    TextLabel = new QLabel(ScrollBox);
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    TextLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TextLabel->setWordWrap(true);
    // Markup in a bookmark's text shows as typed instead of being interpreted.
    TextLabel->setTextFormat(Qt::PlainText);
    TextLabel->setCursor(Qt::PointingHandCursor);
    TextLabel->setMargin(3);
    // QLabel has no click signal, so eventFilter watches its mouse releases.
    TextLabel->installEventFilter(this);
    ScrollBox->setWidget(TextLabel);
    column->addWidget(ScrollBox, 1);

    connect(CloseButton, &QToolButton::clicked, this, [this] {
        if (OnCloseButtonClick)
            OnCloseButtonClick(*this);
    });
}

void TZakladka::setZText(const QString& text) {
    m_text = text;
    TextLabel->setText(text);
}

void TZakladka::setZComment(const QString& comment) {
    m_comment = comment;
    setToolTip(comment);
}

void TZakladka::setZDatetime(TDateTime when) {
    m_datetime = when;
    DateBox->setText(bookmarkDateText(when));
}

QString TZakladka::HintClose() const {
    return CloseButton->toolTip();
}

void TZakladka::setHintClose(const QString& hint) {
    CloseButton->setToolTip(hint);
}

// Reports what the setters last stored, not the store itself, so all the fields must be set before
// a click can describe the bookmark.
void TZakladka::textClicked() {
    if (OnViborZakl)
        OnViborZakl(*this, m_caption, m_text, m_comment, m_datetime, m_position);
}

// Counts a left-button release on the label as a click. The label still gets release events after
// the pointer was dragged off it, so the position is checked and such a release reports nothing.
// The event goes on to the label in either case.
bool TZakladka::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TextLabel && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            TextLabel->rect().contains(mouse->position().toPoint()))
            textClicked();
    }
    return QFrame::eventFilter(watched, event);
}

// --- TZakladki ---------------------------------------------------------------

TZakladki::TZakladki(TickSource* ticks, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Zakladki"));
    if (!ticks) {
        m_ownTicks = std::make_unique<SteadyTickSource>();
        m_ownTicks->start();
        ticks = m_ownTicks.get();
    }
    // Created stopped: only a click on the text starts the countdown.
    m_startTimer = std::make_unique<TickTimer>(
        *ticks, [this] { startTimerFired(); }, StartDelayMs, TimerStopped);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    View = new TZakladka(this);
    View->setFont(font());
    View->setPalette(palette());
    View->setFrameShape(QFrame::NoFrame); // no bevels
    View->setLineWidth(1);
    column->addWidget(View, 1);
    TabStrip = new TabRow(this);
    TabStrip->setObjectName(QStringLiteral("TabStrip"));
    TabStrip->setSelectedColor(colorOfValue(SelectedTabColor));
    TabStrip->setAccessibleName(TranslateText(QStringLiteral("Закладки")));
    column->addWidget(TabStrip);

    connect(TabStrip, &TabRow::currentChanged, this, [this](int n) { showBookmark(n); });
    // The bar's callback is looked up when the click comes, so an owner may set or replace it at
    // any time after construction.
    View->OnCloseButtonClick = [this](TZakladka&) {
        if (OnCloseButtonClick)
            OnCloseButtonClick(*this);
    };
    View->OnViborZakl = [this](TZakladka&, const QString& caption, const QString& text,
                               const QString& comment, TDateTime when, int pos) {
        if (OnViborZakl)
            OnViborZakl(*this, caption, text, comment, when, pos);
        m_startTimer->setEnabled(true); // a running timer goes on counting
    };
}

// Defined here because unique_ptr needs the complete tick classes, which the header only declares.
// m_startTimer is declared after m_ownTicks and so is destroyed first, while its source still
// exists.
TZakladki::~TZakladki() = default;

int TZakladki::SelectItemIndex() const {
    return TabStrip->currentIndex();
}

void TZakladki::setSelectItemIndex(int index) {
    // With no tabs the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    if (TabStrip->count() == 0)
        return;
    TabStrip->setCurrentIndex(std::clamp(index, 0, TabStrip->count() - 1));
}

int TZakladki::Count() const {
    // Asks the store, not the strip: the two numbers differ before the first show or after a
    // failed load.
    return m_store ? m_store->BookmarkCount() : 0;
}

void TZakladki::setHintClose(const QString& hint) {
    m_hintClose = hint;
    View->setHintClose(hint);
}

bool TZakladki::startTimerRunning() const {
    return m_startTimer->enabled();
}

void TZakladki::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (!m_filled) {
        // Set before the load, so hiding and showing the bar again does not reload, even after a
        // failure. A store set after the first show gets no tabs.
        m_filled = true;
        fill();
    }
}

void TZakladki::fill() {
    // The strip paints its background in the bar's colour: it takes the bar's palette.
    TabStrip->setTabs({});
    if (!m_store)
        return;
    try {
        m_store->ReloadBookmarks();
    } catch (const std::exception&) {
        return; // the strip stays without tabs
    }
    QStringList captions;
    captions.reserve(m_store->BookmarkCount());
    try {
        for (int n = 0; n < m_store->BookmarkCount(); ++n)
            captions.append(decoded(m_store->GetBookmark(n)->Caption));
    } catch (const std::exception&) {
        // The tabs made so far stay.
    }
    // setTabs leaves no tab selected and emits nothing. Choosing tab 0 next is therefore a change,
    // and its signal fills the view.
    TabStrip->setTabs(std::move(captions));
    if (TabStrip->count() > 0)
        TabStrip->setCurrentIndex(0); // shows it
}

void TZakladki::showBookmark(int n) {
    const TZakladkaTextFile* b = m_store ? m_store->GetBookmark(n) : nullptr;
    if (!b)
        return;
    View->setZText(decoded(b->Text));
    View->setZCaption(decoded(b->Caption));
    View->setZComment(decoded(b->Comment));
    View->setZDatetime(b->DateTime);
    View->setZPosition(b->Position);
    // Must come after setZComment, which sets the tooltip to the plain comment; this replaces it
    // with the text of GetComment().
    View->setToolTip(decoded(b->GetComment()));
}

void TZakladki::startTimerFired() {
    // Stopped before the callback, so each countdown fires once, and a handler that starts the
    // timer again is not undone.
    m_startTimer->setEnabled(false);
    if (OnStartTime)
        OnStartTime(*this);
}

} // namespace tvx
