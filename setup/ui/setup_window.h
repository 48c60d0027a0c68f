#pragma once
// The setup window: a borderless, maximized white window with the title
// picture, the options panel (removal, the folder, the integration) and the
// button that installs or removes. The flow itself is tvx::setup's.

#include "setup/install_flow.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolButton;

namespace tvx::setup {

class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The distribution folder: the current folder when the window was made.
    QString StartFolder;

    QToolButton* SpeedButton2 = nullptr;
    QLabel* Panel10 = nullptr;
    QLabel* Image1 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QFrame* Panel5 = nullptr;
    QCheckBox* ChDel = nullptr;
    QFrame* Panel6 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edir = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QCheckBox* ChPF = nullptr;
    QCheckBox* ChWord = nullptr;
    QCheckBox* ChHTML = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel0 = nullptr; // the status bar's two panels
    QLabel* StatusPanel1 = nullptr;

    void BitBtn1Click();
    void SpeedButton1Click();
    void ChPFClick();
    void SpeedButton2Click();
    void ChDelClick();
    void SpeedButton3Click();

    // How the installed reader is started and the help opened: by default
    // detached and with the desktop's program for the page.
    std::function<void(const QString& program)> startProgram;
    std::function<void(const QString& file)> openDocument;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class WindowUi;
    void FormCreate();
    void buildControls();
};

} // namespace tvx::setup
