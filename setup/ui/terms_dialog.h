#pragma once
// The terms-of-use dialog: the terms from the distribution's "readme.txt"
// (code page 1251) and a choice between accepting and declining them. The
// button closes with the chosen result (accept or cancel); before a choice
// it is disabled. The close box gives cancel.

#include <QDialog>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tvx::setup {

class Tshowlic_ : public QDialog {
    Q_OBJECT
public:
    // `setupFolder`: the folder that holds "readme.txt".
    explicit Tshowlic_(const QString& setupFolder, QWidget* parent = nullptr);

    QPlainTextEdit* texls = nullptr;
    QFrame* Panel1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QLabel* Label2 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QLabel* Label3 = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* OKBtn = nullptr;

    // The result OKBtn closes with: Accepted or Rejected.
    int okResult() const { return m_okResult; }

    void RadioButton1Click();
    void RadioButton2Click();
    void Label2Click();
    void Label3Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(const QString& setupFolder);

    int m_okResult = QDialog::Rejected;
};

} // namespace tvx::setup
