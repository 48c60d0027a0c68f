#pragma once
// TFindT_, "Навигация по тексту": finds a phrase in the open text and moves
// reading to any sentence by its number, all through the main window's text
// reader (GoToIndex, whose OnTextIndex event shows the sentence). While it is
// open it follows the reading position once a second.
// User-interface thread only.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTimer;

namespace tvx {

class TReadTextFile;

// The reader's FindText in/out flag, kept for the program's whole run (false
// at start); the dialog's "Новый поиск" box writes it when clicked and shows
// it after every search.
bool NewSearch();
void setNewSearch(bool value);

class TFindT_ : public QDialog {
    Q_OBJECT
public:
    // The modal result of "Закладки -->".
    static constexpr int BookmarksResult = 2;

    // `reader` is the main window's; it must outlive the dialog. May be null.
    explicit TFindT_(TReadTextFile* reader, QWidget* parent = nullptr);

    // Controls under their designed names; owned by the dialog.
    QLabel* Label1 = nullptr;
    QLineEdit* find = nullptr;
    QCheckBox* nfind = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* enpos = nullptr;
    QScrollBar* snpos = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* OKBtn = nullptr;
    QTimer* Timer1 = nullptr;

    // "Найти".
    void Button1Click();
    // Follows the reading position (Timer1, every second).
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void snposScroll(int position);

    TReadTextFile* m_reader;
    bool m_following = false; // the scroll bar is being set, not scrolled
};

// Creates the dialog, places it at the owner's bottom-right (the owner's size
// taken as screen coordinates) and runs it modally. True when it was closed
// with "Закладки -->".
bool ShowTextSearch(QWidget* owner, TReadTextFile* reader);

} // namespace tvx
