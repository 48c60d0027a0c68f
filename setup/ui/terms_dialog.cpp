/*
 * Shows a text file in a read-only field and makes the user pick one of two radio buttons before
 * the button below can close the dialog. The constructor builds the widgets, wires the signals and
 * last of all calls FormCreate, which reads the file. A choice runs RadioButton1Click or
 * RadioButton2Click, which set the button's caption, enable it and store the result in m_okResult;
 * the button then passes that value to done(). Clicks on the two labels arrive through eventFilter
 * and check the matching radio button, so both ways of choosing end in the same handlers.
 */
#include "setup/ui/terms_dialog.h"

#include "common/translation.h"
#include "platform/codepage.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tvx::setup {

Tshowlic_::Tshowlic_(const QString& setupFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("showlic"));
    setWindowTitle(QStringLiteral("Условия использования программы"));
    resize(476, 286);

    texls = new QPlainTextEdit(this);
    texls->setObjectName(QStringLiteral("texls"));
    texls->setReadOnly(true);
    texls->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(51);
    Panel1->setAutoFillBackground(true);
    QPalette silver = Panel1->palette();
    silver.setColor(QPalette::Window, QColor(192, 192, 192));
    Panel1->setPalette(silver);

    RadioButton1 = new QRadioButton(Panel1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    Label2 = new QLabel(QStringLiteral("я принимаю условия"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Both radio buttons are children of Panel1, and Qt makes sibling radio buttons exclusive, so
    // checking one unchecks the other without a QButtonGroup.
    RadioButton2 = new QRadioButton(Panel1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    Label3 = new QLabel(QStringLiteral("я не принимаю условия"), Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    // QLabel has no clicked signal, so the dialog watches the labels' events itself in
    // eventFilter.
    for (QLabel* label : {Label2, Label3}) {
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
    }

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    OKBtn = new QPushButton(QStringLiteral("СТОП"), Panel2);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setEnabled(false);
    OKBtn->setDefault(true);
    OKBtn->setMinimumWidth(100);
    auto* buttonLayout = new QHBoxLayout(Panel2);
    buttonLayout->setContentsMargins(4, 4, 4, 4);
    buttonLayout->addWidget(OKBtn);

    auto* choice = new QHBoxLayout(Panel1);
    choice->setContentsMargins(10, 4, 6, 4);
    choice->addWidget(RadioButton1);
    choice->addWidget(Label2);
    choice->addSpacing(24);
    choice->addWidget(RadioButton2);
    choice->addWidget(Label3);
    choice->addStretch(1);
    choice->addWidget(Panel2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(texls, 1);
    layout->addWidget(Panel1);

    // toggled also fires when code checks the button, as Label2Click does; clicked would miss
    // that. It fires with false for the button that loses the check, hence the test.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton1Click();
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton2Click();
    });
    // m_okResult is read at the moment of the click, so the last choice counts.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(m_okResult); });

    FormCreate(setupFolder);
}

void Tshowlic_::FormCreate(const QString& setupFolder) {
    QString folder = setupFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QFile file(folder + QStringLiteral("readme.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return; // the field stays empty
    const QByteArray bytes = file.readAll();
    QString text = codepage::toUnicode(std::string_view(bytes.constData(), bytes.size()), 1251);
    // With CRLF folded to LF first, one chop removes the whole final break: "a\r\nb\r\n" becomes
    // "a\nb\n", then "a\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The file's lines: a final line break ends the last line, it makes no empty one.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    texls->setPlainText(text);
}

void Tshowlic_::RadioButton1Click() {
    OKBtn->setText(TranslateText(QStringLiteral("Установить")));
    m_okResult = QDialog::Accepted;
    OKBtn->setEnabled(true);
}

void Tshowlic_::RadioButton2Click() {
    OKBtn->setText(TranslateText(QStringLiteral("Закрыть")));
    m_okResult = QDialog::Rejected;
    OKBtn->setEnabled(true);
}

void Tshowlic_::Label2Click() {
    RadioButton1->setChecked(true);
}

void Tshowlic_::Label3Click() {
    RadioButton2->setChecked(true);
}

bool Tshowlic_::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == Label2)
            Label2Click();
        else if (watched == Label3)
            Label3Click();
    }
    // The event is passed on even after a label click, so the label still handles the release
    // itself.
    return QDialog::eventFilter(watched, event);
}

} // namespace tvx::setup
