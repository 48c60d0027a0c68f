#pragma once
// TFindT_, "Навигация по тексту": finds a phrase in the open text and moves
// reading to any sentence by its number, all through the main window's text
// reader (GoToIndex, whose OnTextIndex event shows the sentence). While it is
// open it follows the reading position once a second.
// User-interface thread only.

#include <QDialog>
#include <QPoint>
#include <QRect>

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitButtons();
    void snposScroll(int position);

    TReadTextFile* m_reader;
    bool m_following = false; // the scroll bar is being set, not scrolled
};

// Creates the dialog, places it at the owner's bottom-right (the owner's size
// taken as screen coordinates), then off the owner's window where the screen
// has room (placeOffOwner), and runs it modally. True when it was closed
// with "Закладки -->".
bool ShowTextSearch(QWidget* owner, TReadTextFile* reader);

// Where a dialog at `dialog` goes so that it does not cover `owner` (screen
// coordinates, frames included): where it is when it covers nothing; else
// beside the owner on the right, on the left, below it or above it, the first
// that lies on `screen`; where it is when none does.
QPoint placeOffOwner(const QRect& dialog, const QRect& owner, const QRect& screen);

} // namespace tvx
