/*
 * Builds the setup window in code and connects it to the install flow. The controls are made first
 * and then given their starting values; after that the click handlers just change what the
 * controls show, until the main button collects the choices and runs the flow. The flow talks back
 * through a small adapter that turns its questions, errors and progress into message boxes, a
 * dialog and status text. The flow runs inside the click handler, so the window stays open until
 * it reports that it is done. The distribution folder is taken from the current folder, which has
 * to be set before the window is made.
 */
#include "setup/ui/setup_window.h"

#include "common/translation.h"
#include "common/ui/modal_seams.h"
#include "common/ui/translate_form.h"
#include "platform/program_start.h"
#include "setup/shortcuts.h"
#include "setup/ui/terms_dialog.h"
#include "setup/ui/title_picture.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tvx::setup {

// The window's side of the flow: questions in message boxes, the terms
// dialog, the copy text in the status bar.
class TForm1::WindowUi : public InstallUi {
public:
    // Keeps a reference to the form and owns nothing; the object lives on the stack of
    // BitBtn1Click(), so the form outlives it.
    explicit WindowUi(TForm1& form) : m_form(form) {}

    // The kind of question makes no difference here. Yes is the default button, and an answer
    // other than Yes counts as a refusal.
    bool ask(Question, const QString& caption, const QString& text) override {
        return modal::messageBox(&m_form, QMessageBox::Question, caption, text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
    }
    bool acceptTerms() override {
        Tshowlic_ dialog(m_form.StartFolder, &m_form);
        // The dialog is made long after main() translated the window, so it needs its own
        // translation before it is shown.
        TranslateForm(&dialog);
        return modal::execDialog(dialog) == QDialog::Accepted;
    }
    void showStatus(const QString& text) override {
        m_form.StatusPanel1->setText(text);
        // The flow is still inside the button's click, so a normal update would wait for the event
        // loop; repaint() draws the text at once.
        m_form.StatusBar1->repaint();
    }
    void showError(const QString& caption, const QString& text) override {
        modal::messageBox(&m_form, QMessageBox::Warning, caption, text, QMessageBox::Ok);
    }
    void startReader(const QString& program) override {
        // The hook is a public member that may be cleared, and calling an empty std::function
        // would throw.
        if (m_form.startProgram)
            m_form.startProgram(program);
    }
    void openHelp(const QString& file) override {
        if (m_form.openDocument)
            m_form.openDocument(file);
    }

private:
    TForm1& m_form;
};

// Without a frame there is no title bar to close the window with, which is why the layout has its
// own "X" button.
TForm1::TForm1(QWidget* parent) : QDialog(parent, Qt::Window | Qt::FramelessWindowHint) {
    // Starts the program in its own folder: /opt/tvx/reader runs with /opt/tvx as its working
    // folder. Both hooks can be replaced once the window is made.
    startProgram = [](const QString& program) {
        startProgramDetached(program.toStdString(), {},
                             QFileInfo(program).absolutePath().toStdString());
    };
    openDocument = [](const QString& file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    };
    // This order matters: FormCreate() writes to the folder field and a check box, which are null
    // until the controls are built.
    buildControls();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Установка программы Tavrinex"));
    setMinimumSize(792, 573);
    setWindowState(Qt::WindowMaximized);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("X"));
    SpeedButton2->setToolTip(QStringLiteral("Закрыть"));
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setFixedSize(28, 24);

    Panel10 = new QLabel(QStringLiteral("ТРЕНАЖЕР освоения техники БЫСТРОГО ЧТЕНИЯ"), this);
    Panel10->setObjectName(QStringLiteral("Panel10"));
    Panel10->setAlignment(Qt::AlignCenter);
    Panel10->setFixedHeight(24);
    QFont courier(QStringLiteral("Courier"));
    courier.setStyleHint(QFont::Courier);
    courier.setBold(true);
    courier.setPixelSize(18);
    Panel10->setFont(courier);
    QPalette green = Panel10->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    Panel10->setPalette(green);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumSize(200, 120);
    // The picture must not decide the label's size. With the usual policy each new pixmap would
    // change the size hint and so push the layout, while this label is meant to take the room that
    // is left.
    Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Resize events of the label reach eventFilter() through this; without it no picture would be
    // drawn.
    Image1->installEventFilter(this);

    SpeedButton3 = new QToolButton(this);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral(">>"));
    SpeedButton3->setToolTip(QStringLiteral("Настройки"));
    SpeedButton3->setAutoRaise(true);
    QFont bold = SpeedButton3->font();
    bold.setBold(true);
    SpeedButton3->setFont(bold);
    QPalette red = SpeedButton3->palette();
    red.setColor(QPalette::ButtonText, QColor(192, 0, 0));
    SpeedButton3->setPalette(red);

    Panel5 = new QFrame(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    ChDel = new QCheckBox(QStringLiteral("Удалить программу"), Panel5);
    ChDel->setObjectName(QStringLiteral("ChDel"));
    Panel6 = new QFrame(Panel5);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    // A child widget normally lets its parent show through, so the grey set below needs this to be
    // painted.
    Panel6->setAutoFillBackground(true);
    QPalette grey = Panel6->palette();
    grey.setColor(QPalette::Window, QColor(0xDD, 0xDD, 0xDD)); // 14540253
    Panel6->setPalette(grey);
    Label1 = new QLabel(QStringLiteral("Выбор рабочего каталога программы"), Panel6);
    Label1->setObjectName(QStringLiteral("Label1"));
    edir = new QLineEdit(Panel6);
    edir->setObjectName(QStringLiteral("edir"));
    edir->setMinimumWidth(380);
    Label1->setBuddy(edir);
    SpeedButton1 = new QToolButton(Panel6);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    ChPF = new QCheckBox(QStringLiteral(" Копировать в папку \"Program Files\""), Panel6);
    ChPF->setObjectName(QStringLiteral("ChPF"));
    ChWord = new QCheckBox(QStringLiteral("Читать тесты из MS Word"), Panel6);
    ChWord->setObjectName(QStringLiteral("ChWord"));
    ChHTML = new QCheckBox(QStringLiteral("Читать тексты из Internet Explorer"), Panel6);
    ChHTML->setObjectName(QStringLiteral("ChHTML"));
    // Browser reading is chosen from the start, Word reading is not; the flow gets both as they
    // stand when the button is pressed.
    ChHTML->setChecked(true);

    BitBtn1 = new QPushButton(QStringLiteral("Установить"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    BitBtn1->setMinimumSize(140, 34);
    // Enter in the folder field therefore starts the install or the removal.
    BitBtn1->setDefault(true);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setFixedWidth(50);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setMinimumWidth(100);
    StatusPanel1->setMaximumWidth(1000);
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1, 1);

    // Layout, top to bottom.
    auto* folderRow = new QHBoxLayout;
    // The row has no parent yet; addLayout() below hands it to the panel's layout, which then owns
    // it.
    folderRow->addWidget(edir, 1);
    folderRow->addWidget(SpeedButton1);
    auto* options = new QVBoxLayout(Panel6);
    options->addWidget(Label1);
    options->addLayout(folderRow);
    options->addWidget(ChPF);
    options->addWidget(ChWord);
    options->addWidget(ChHTML);
    auto* panel5Layout = new QVBoxLayout(Panel5);
    panel5Layout->setContentsMargins(12, 4, 12, 4);
    panel5Layout->addWidget(ChDel);
    panel5Layout->addWidget(Panel6);
    Panel5->setMaximumWidth(560);
    // Hidden explicitly, so it stays hidden when the window is shown and SpeedButton3Click() finds
    // isHidden() true on the first click.
    Panel5->hide();

    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(SpeedButton2);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 0, 8, 6);
    bottom->addWidget(SpeedButton3, 0, Qt::AlignBottom);
    bottom->addWidget(Panel5, 0, Qt::AlignBottom);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(Panel10);
    // The one row with a stretch factor, so extra height goes to the picture.
    layout->addWidget(Image1, 1);
    layout->addLayout(bottom);
    layout->addWidget(StatusBar1);

    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    // clicked, not toggled: setChecked() in the code does not emit it, so unticking the box in
    // SpeedButton1Click() does not run the handler.
    connect(ChPF, &QCheckBox::clicked, this, [this] { ChPFClick(); });
    connect(ChDel, &QCheckBox::clicked, this, [this] { ChDelClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

void TForm1::FormCreate() {
    // main() changes to the setup program's folder before making the window. The value is kept
    // because it is handed to the terms dialog and the flow later.
    StartFolder = QDir::currentPath();
    edir->setText(GetProgramFilesFolder());
    ChPF->setChecked(true);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The picture is drawn for the size it gets, whenever that changes.
    if (watched == Image1 && event->type() == QEvent::Resize) {
        const QSize size = Image1->size();
        // The label's ignored size policy keeps the new pixmap from causing another resize. An
        // empty size is skipped, as there is nothing to draw on.
        if (size.width() > 0 && size.height() > 0)
            Image1->setPixmap(QPixmap::fromImage(drawTitlePicture(size)));
    }
    // The event is passed on, so the label still handles its own resize.
    return QDialog::eventFilter(watched, event);
}

void TForm1::SpeedButton1Click() {
    const QString current = edir->text();
    // A folder typed by hand may not exist yet, and an empty field is no folder either; the
    // chooser then opens in the home folder.
    const QString start = QFileInfo(current).isDir() ? current : QDir::homePath();
    const QString folder = modal::chooseFolder(this, Label1->text(), start);
    // An empty result means the choice was cancelled, and the field and the check box stay as they
    // were.
    if (folder.isEmpty())
        return;
    ChPF->setChecked(false);
    edir->setText(QDir::toNativeSeparators(folder));
}

void TForm1::ChPFClick() {
    // Ticking the box overwrites the folder in the field, while unticking leaves the text. The box
    // itself is not passed to the flow; what counts is the text.
    if (ChPF->isChecked())
        edir->setText(GetProgramFilesFolder());
}

void TForm1::SpeedButton2Click() {
    close();
}

void TForm1::ChDelClick() {
    // The folder and integration options have no use in a removal, so their panel goes while the
    // removal box above it stays.
    Panel6->setVisible(!ChDel->isChecked());
    // TranslateForm() ran once on the first texts, so a text set later has to be translated here.
    BitBtn1->setText(ChDel->isChecked() ? TranslateText(QStringLiteral("Удалить"))
                                        : TranslateText(QStringLiteral("Установить")));
}

void TForm1::SpeedButton3Click() {
    // isHidden() asks for the panel's own state; isVisible() would also depend on the window being
    // shown. The arrows point to what the next click does: "<<" while the panel is open.
    const bool show = Panel5->isHidden();
    Panel5->setVisible(show);
    SpeedButton3->setText(show ? QStringLiteral("<<") : QStringLiteral(">>"));
}

void TForm1::BitBtn1Click() {
    WindowUi ui(*this);
    // Running readers are dealt with before the choices are even read. With another result nothing
    // is installed or removed, and the window stays for another try.
    if (closeRunningReaders(ui) != FlowResult::Done)
        return;
    InstallChoices choices;
    // Taken as typed; no check or trimming happens here.
    choices.folder = edir->text();
    choices.remove = ChDel->isChecked();
    choices.word = ChWord->isChecked();
    choices.browser = ChHTML->isChecked();
    // accept() ends exec() in main(). Otherwise the window stays open with its choices, and the
    // button can be pressed again.
    if (runMainFlow(choices, StartFolder, ui) == FlowResult::Done)
        accept();
}

} // namespace tvx::setup
