#include "text/ui/find_text_dialog.h"

#include "common/ui/modal_seams.h"
#include "common/ui/translate_form.h"
#include "platform/codepage.h"
#include "text/read_text_file.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

namespace tvx {

namespace {
// Module-level state: NewSearch outlives every dialog.
bool g_newSearch = false;

constexpr int CodePage1251 = 1251;
} // namespace

bool NewSearch() {
    return g_newSearch;
}

void setNewSearch(bool value) {
    g_newSearch = value;
}

TFindT_::TFindT_(TReadTextFile* reader, QWidget* parent) : QDialog(parent), m_reader(reader) {
    setObjectName(QStringLiteral("FindT"));
    setWindowTitle(QStringLiteral("Навигация по тексту"));
    setFixedSize(346, 206);

    Label1 = new QLabel(QStringLiteral("Поиск"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(32, 24, 120, 16);
    find = new QLineEdit(this);
    find->setObjectName(QStringLiteral("find"));
    find->setGeometry(32, 40, 305, 21);
    nfind = new QCheckBox(QStringLiteral("Новый поиск"), this);
    nfind->setObjectName(QStringLiteral("nfind"));
    nfind->setGeometry(32, 64, 220, 20);
    Button1 = new QPushButton(QStringLiteral("Найти"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(264, 72, 75, 25);
    Button1->setAutoDefault(false);
    Label2 = new QLabel(QStringLiteral("Номер позиции"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(32, 96, 160, 16);
    enpos = new QLineEdit(this);
    enpos->setObjectName(QStringLiteral("enpos"));
    enpos->setGeometry(32, 112, 57, 21);
    enpos->setReadOnly(true); // display only
    snpos = new QScrollBar(Qt::Horizontal, this);
    snpos->setObjectName(QStringLiteral("snpos"));
    snpos->setGeometry(96, 113, 241, 17);
    snpos->setRange(0, 0);
    Button2 = new QPushButton(QStringLiteral("Закладки -->"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(264, 142, 75, 25);
    Button2->setAutoDefault(false);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(263, 173, 75, 25);
    OKBtn->setDefault(true);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer1->start();
    find->setFocus();
    // Enter in the phrase box searches; elsewhere it presses the default "OK".
    find->installEventFilter(this);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(nfind, &QCheckBox::clicked, this, [](bool checked) { g_newSearch = checked; });
    // Tracking is on: every position the thumb passes is reported.
    connect(snpos, &QScrollBar::valueChanged, this, [this](int v) { snposScroll(v); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(BookmarksResult); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

bool TFindT_::eventFilter(QObject* watched, QEvent* event) {
    if (watched == find && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Button1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFindT_::fitButtons() {
    // The buttons of the right column keep their right edge and grow to their
    // (translated) captions, never below the designed 75 pixels.
    for (QPushButton* b : {Button1, Button2, OKBtn}) {
        const int right = b->geometry().right();
        const int w = std::clamp(b->sizeHint().width(), 75, width() - 8);
        b->setGeometry(right - w + 1, b->y(), w, b->height());
    }
}

void TFindT_::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    fitButtons();
    // An empty text (LastIndex -1) or none open gives the range 0..0.
    m_following = true;
    snpos->setMaximum(m_reader != nullptr ? std::max(0, m_reader->LastIndex()) : 0);
    m_following = false;
    find->setFocus();
}

void TFindT_::Button1Click() {
    if (m_reader == nullptr || !m_reader->FileOpened())
        return;
    // A character code page 1251 lacks becomes a zero byte, which no text
    // holds, so such a phrase is never found instead of matching '?'.
    const std::string phrase = codepage::fromUnicode(find->text(), CodePage1251, '\0');
    const int n = m_reader->FindText(phrase, g_newSearch);
    if (n < 0)
        return; // the text could not be read
    m_reader->GoToIndex(n);
    enpos->setText(QString::number(n));
    nfind->setChecked(g_newSearch);
}

void TFindT_::snposScroll(int position) {
    if (m_following)
        return;
    if (m_reader != nullptr && m_reader->FileOpened() && m_reader->LastIndex() >= 0)
        m_reader->GoToIndex(position);
    enpos->setText(QString::number(position));
}

void TFindT_::Timer1Timer() {
    if (m_reader == nullptr)
        return;
    m_following = true;
    snpos->setValue(m_reader->FileOpened() ? m_reader->CurrentIndex() : 0);
    m_following = false;
    enpos->setText(QString::number(snpos->value()));
}

QPoint placeOffOwner(const QRect& dialog, const QRect& owner, const QRect& screen) {
    if (!dialog.intersects(owner))
        return dialog.topLeft();
    const int top = std::clamp(owner.bottom() - dialog.height() + 1, screen.top(),
                               std::max(screen.top(), screen.bottom() - dialog.height() + 1));
    const int left = std::clamp(owner.right() - dialog.width() + 1, screen.left(),
                                std::max(screen.left(), screen.right() - dialog.width() + 1));
    // Beside the window on the right, on the left, then below it, then above it.
    const QPoint candidates[] = {
        {owner.right() + 1, top},
        {owner.left() - dialog.width(), top},
        {left, owner.bottom() + 1},
        {left, owner.top() - dialog.height()},
    };
    for (const QPoint& at : candidates) {
        if (screen.contains(QRect(at, dialog.size())))
            return at;
    }
    return dialog.topLeft();
}

bool ShowTextSearch(QWidget* owner, TReadTextFile* reader) {
    TFindT_ dialog(reader, owner);
    TranslateForm(&dialog);
    if (owner != nullptr) {
        // The designed rule: the owner's size taken as screen coordinates.
        dialog.move(owner->width() - dialog.width(), owner->height() - dialog.height());
        // Then off the owner, whose panel shows the sentence found.
        const QWidget* window = owner->window();
        if (const QScreen* screen = window->screen())
            dialog.move(placeOffOwner(QRect(dialog.pos(), dialog.frameSize()),
                                      window->frameGeometry(), screen->availableGeometry()));
    }
    return modal::execDialog(dialog) == TFindT_::BookmarksResult;
}

} // namespace tvx
