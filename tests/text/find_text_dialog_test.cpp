// The text search dialog over a real text reader on a file of ten sentences.

#include "common/translation.h"
#include "common/ui/modal_seams.h"
#include "platform/codepage.h"
#include "text/read_text_file.h"
#include "text/ui/find_text_dialog.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <memory>
#include <vector>

using namespace tvx;

namespace {

// Ten sentences; "кот" is in the 5th and the 9th (blocks 4 and 8).
const char* const Sentences[] = {
    "Первое предложение текста.", "Второе идёт за ним.",   "Третье ли короче?",
    "Четвёртое тоже здесь.",      "Пятое про кот и мышь.", "Шестое без него.",
    "Седьмое снова без.",         "Восьмое почти.",        "Девятое: кот вернулся.",
    "Десятое заканчивает текст.",
};

// Writes a text in code page 1251, opens it in a real reader and records the blocks the reader
// reports. Members are destroyed in reverse order, so the reader goes before the folder holding
// its file.
struct TextFixture {
    QTemporaryDir dir;
    TReadTextFile reader;
    std::vector<int> shown; // blocks reported through OnTextIndex

    explicit TextFixture(const QByteArray& utf8Text) {
        const QString path = dir.filePath(QStringLiteral("text.txt"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::fromStdString(codepage::fromUtf8(utf8Text.toStdString(), 1251)));
        // Closing flushes the buffered bytes; the reader opens the file by name just below and
        // must find the whole text.
        f.close();
        reader.setFileName(path.toStdString());
        // The callback is in place before OpenText. The scroll bar and Enter tests compare shown
        // without clearing it first, so they also require that opening the text reports no block.
        reader.OnTextIndex = [this](TReadTextFile&, int index, const std::string&) {
            shown.push_back(index);
        };
        reader.OpenText();
    }

    static QByteArray tenSentences() {
        QByteArray text;
        for (const char* s : Sentences)
            text += (text.isEmpty() ? QByteArray() : QByteArray(" ")) + QByteArray(s);
        return text; // no blank after the last: that would be an eleventh block
    }
};

// A translation that marks every text it is given.
bool markingHook(std::uint16_t, const char** text, std::uint16_t*) {
    // The hook hands back a pointer into this string, so it has to be static to outlive the call.
    // The next call overwrites it; a caller must copy the text before asking again.
    static std::string out;
    out = std::string("EN:") + *text;
    *text = out.c_str();
    return true;
}

} // namespace

// The new-search flag, the queue of modal handlers and TranslateHook all live outside the dialogs.
// init() resets the first two before every test; a test that sets the hook must clear it itself.
class FindTextDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        setNewSearch(false);
        modal::clearAll();
    }

    void findsEachOccurrenceThenStartsOver() {
        TextFixture t(TextFixture::tenSentences());
        QVERIFY(t.reader.FileOpened());
        QCOMPARE(t.reader.LastIndex(), 9);
        TFindT_ dlg(&t.reader);
        dlg.show();
        QVERIFY(!dlg.nfind->isChecked());
        // click() acts like the user, so it changes the global flag along with the tick.
        dlg.nfind->click(); // "Новый поиск" ticked: from the start
        QVERIFY(NewSearch());
        dlg.find->setText(QStringLiteral("кот"));

        // Every press goes on from the last one. The first two stop at blocks 4 and 8; the third
        // finds nothing in what is left, stops at the last block and turns the new search on, so
        // the fourth begins again and reaches block 4.
        const struct {
            const char* name;
            int block;
            bool newSearchAfter;
        } presses[] = {{"5th sentence", 4, false},
                       {"9th sentence", 8, false},
                       {"not again: last sentence", 9, true},
                       {"from the start again", 4, false}};
        for (const auto& p : presses) {
            t.shown.clear();
            dlg.Button1->click();
            QVERIFY2(dlg.enpos->text() == QString::number(p.block), p.name);
            // Only the block where the search stops is reported, not those it passed. The position
            // check below reads entry p.block + 1, which is entry 10 on the third press, so the
            // index needs an end entry after its ten sentences.
            QCOMPARE(t.shown, std::vector<int>{p.block});
            // Reading goes on right after the sentence shown.
            QCOMPARE(t.reader.PositionText(), t.reader.textIndex()[p.block + 1]);
            QCOMPARE(NewSearch(), p.newSearchAfter);
            QCOMPARE(dlg.nfind->isChecked(), p.newSearchAfter);
        }
    }

    void absentPhraseGoesToTheEndAndTicksNewSearch() {
        TextFixture t(TextFixture::tenSentences());
        TFindT_ dlg(&t.reader);
        dlg.show();
        // An empty phrase must behave like an absent one and not match the first sentence.
        const QString absent[] = {
            QStringLiteral("собака"), QString(),
            QStringLiteral("\u65E5")}; // 日 has no 1251 byte; must not match the "?"
        for (const QString& phrase : absent) {
            // The round before leaves the flag and the tick on and the reader at the end, so all
            // three are put back; otherwise the next phrase would not be searched for under the
            // same conditions.
            setNewSearch(false);
            dlg.nfind->setChecked(false);
            t.reader.GoToIndex(0);
            t.shown.clear();
            dlg.find->setText(phrase);
            dlg.Button1->click();
            QCOMPARE(dlg.enpos->text(), QStringLiteral("9"));
            QCOMPARE(t.shown, std::vector<int>{9});
            QVERIFY(NewSearch());
            QVERIFY(dlg.nfind->isChecked());
        }
        // The next search starts at the beginning.
        dlg.find->setText(QStringLiteral("кот"));
        // Nothing is reset here: the flag left by the last round has to bring the search back from
        // the end of the text.
        dlg.Button1->click();
        QCOMPARE(dlg.enpos->text(), QStringLiteral("4"));
    }

    void newSearchOutlivesTheDialog() {
        TextFixture t(TextFixture::tenSentences());
        {
            // This dialog is gone at the end of the block, so only the global flag can carry the
            // new search over to the next one.
            TFindT_ dlg(&t.reader);
            dlg.show();
            dlg.find->setText(QStringLiteral("собака"));
            dlg.Button1->click();
            QVERIFY(dlg.nfind->isChecked());
        }
        TFindT_ again(&t.reader);
        again.show();
        QVERIFY(!again.nfind->isChecked()); // unchecked every time it opens
        again.find->setText(QStringLiteral("кот"));
        again.Button1->click();
        QCOMPARE(again.enpos->text(), QStringLiteral("4")); // yet from the start
        // Clicking the box writes the flag.
        again.nfind->click();
        QVERIFY(NewSearch());
        again.nfind->click();
        QVERIFY(!NewSearch());
    }

    void scrollBarShowsEverySentenceItPasses() {
        TextFixture t(TextFixture::tenSentences());
        TFindT_ dlg(&t.reader);
        dlg.show();
        QCOMPARE(dlg.snpos->minimum(), 0);
        QCOMPARE(dlg.snpos->maximum(), 9);
        // Dragging the thumb from 0 to the end.
        dlg.snpos->setSliderDown(true);
        std::vector<int> expected;
        // The bar already stands at 0, so the steps begin at 1, the first position that is a
        // change.
        for (int k = 1; k <= 9; ++k) {
            dlg.snpos->setSliderPosition(k);
            expected.push_back(k);
            QCOMPARE(dlg.enpos->text(), QString::number(k));
        }
        dlg.snpos->setSliderDown(false);
        // Each position must be reported once and in order. A drag emits both sliderMoved and
        // valueChanged, so acting on both would list blocks twice, and letting go of the thumb
        // must add nothing.
        QCOMPARE(t.shown, expected);
        QCOMPARE(t.reader.SelectedIndex(), 9);
        // Typing into the number box does nothing.
        QVERIFY(dlg.enpos->isReadOnly());
    }

    void timerFollowsTheReadingPosition() {
        TextFixture t(TextFixture::tenSentences());
        TFindT_ dlg(&t.reader);
        dlg.show();
        QVERIFY(dlg.Timer1->isActive());
        QCOMPARE(dlg.Timer1->interval(), 1000);
        t.reader.GoToIndex(6);
        // GoToIndex may report a block itself; clearing the list leaves only what the timer
        // causes.
        t.shown.clear();
        // Calling the slot directly tests one tick without waiting for the interval.
        dlg.Timer1Timer();
        QCOMPARE(dlg.snpos->value(), t.reader.CurrentIndex());
        QCOMPARE(dlg.enpos->text(), QString::number(t.reader.CurrentIndex()));
        // The timer sets the bar's value, and that must not be taken for a user's scroll, or
        // following the reader would itself move the reader.
        QVERIFY(t.shown.empty()); // following moves nothing
        // And on its own, once a second.
        t.reader.GoToIndex(2);
        t.shown.clear();
        // Waits up to 3000 ms, room for three ticks of 1000 ms, and goes on as soon as the values
        // agree.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.snpos->value(), t.reader.CurrentIndex(), 3000);
        QVERIFY(t.shown.empty());
    }

    void emptyTextAndNoText() {
        TextFixture empty(QByteArray{});
        QVERIFY(empty.reader.FileOpened());
        QCOMPARE(empty.reader.LastIndex(), -1);
        TFindT_ dlg(&empty.reader);
        dlg.show();
        // LastIndex is -1 for an empty text, but the bar's range must still end at 0.
        QCOMPARE(dlg.snpos->maximum(), 0);
        dlg.Timer1Timer();
        QCOMPARE(dlg.enpos->text(), QStringLiteral("0"));
        // With a range of 0 to 0 a step cannot change the value, so no block may be shown either.
        dlg.snpos->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(dlg.snpos->value(), 0);
        QVERIFY(empty.shown.empty());

        // This reader never gets a file. Unlike a search that reaches the end of a text, a search
        // here leaves the number box empty and the flag off.
        TReadTextFile closed;
        TFindT_ none(&closed);
        none.show();
        QCOMPARE(none.snpos->maximum(), 0);
        none.find->setText(QStringLiteral("кот"));
        none.Button1->click();
        QVERIFY(none.enpos->text().isEmpty()); // the search shows nothing
        QVERIFY(!NewSearch());
        QVERIFY(!none.nfind->isChecked());
    }

    void showTextSearchPlacesAndReportsBookmarks() {
        TextFixture t(TextFixture::tenSentences());
        QWidget owner;
        owner.resize(800, 600);
        const struct {
            const char* button;
            bool bookmarks;
        } cases[] = {{"Button2", true}, {"OKBtn", false}};
        for (const auto& c : cases) {
            QPoint placed;
            QString caption;
            modal::setNextDialogHandler([&](QDialog& d) {
                // Position and caption are read before the click, because the click ends the
                // dialog.
                placed = d.pos();
                caption = d.windowTitle();
                d.findChild<QPushButton*>(QLatin1StringView(c.button))->click();
            });
            QCOMPARE(ShowTextSearch(&owner, &t.reader), c.bookmarks);
            // The dialog's corner lies 346 left of and 206 above the owner's bottom right corner,
            // here at (454, 394).
            QCOMPARE(placed, QPoint(800 - 346, 600 - 206));
            QCOMPARE(caption, QStringLiteral("Навигация по тексту"));
        }
        // Shows that both rounds really opened a dialog and used up their handlers.
        QVERIFY(modal::allAnswersUsed());
    }

    void enterInThePhraseBoxSearches() {
        TextFixture t(TextFixture::tenSentences());
        // With the flag on, the first search starts at the beginning and finds block 4; the second
        // carries on from there to block 8.
        setNewSearch(true);
        modal::setNextDialogHandler([&](QDialog& d) {
            // The cast is unchecked and relies on ShowTextSearch running a TFindT_.
            auto& f = static_cast<TFindT_&>(d);
            f.find->setText(QStringLiteral("кот"));
            f.find->setFocus();
            QTest::keyClick(f.find, Qt::Key_Return);
            QVERIFY(d.isVisible()); // still open: it searched
            QCOMPARE(t.shown, std::vector<int>({4}));
            // Qt has separate codes for the main Return key and the keypad's Enter, so both are
            // tried. The list is not cleared in between and holds both finds.
            QTest::keyClick(f.find, Qt::Key_Enter);
            QCOMPARE(t.shown, std::vector<int>({4, 8}));
            QVERIFY(d.isVisible());
            // Elsewhere Enter is the default button's.
            f.nfind->setFocus();
            QTest::keyClick(f.nfind, Qt::Key_Return);
            QVERIFY(!d.isVisible());
            QCOMPARE(d.result(), int(QDialog::Accepted));
        });
        // Closing through the default button is not a request for bookmarks, hence false.
        QVERIFY(!ShowTextSearch(nullptr, &t.reader));
    }

    void buttonsFitTheirTranslatedCaptions() {
        // The "EN:" prefix makes each caption longer than its original, which the buttons must
        // make room for.
        TranslateHook = &markingHook;
        TReadTextFile closed;
        modal::setNextDialogHandler([&](QDialog& d) {
            for (const char* name : {"Button1", "Button2", "OKBtn"}) {
                auto* b = d.findChild<QPushButton*>(QLatin1StringView(name));
                QVERIFY2(b->width() >= b->sizeHint().width(), name);
                QVERIFY2(b->width() >= 75, name);
                QVERIFY2(b->geometry().right() <= d.width(), name);
            }
            // The bookmarks button keeps its right edge.
            auto* b = d.findChild<QPushButton*>(QStringLiteral("Button2"));
            // The right edge is 264 + 75 - 1 = 338, that of a button 75 wide at x 264, since
            // QRect::right() is left + width - 1. A wider caption must therefore move the left
            // edge.
            QCOMPARE(b->geometry().right(), 264 + 75 - 1);
            d.accept();
        });
        ShowTextSearch(nullptr, &closed);
        // The hook is global, and other tests compare captions without the prefix, so it must not
        // stay set.
        TranslateHook = nullptr;
    }

    void placedOffTheOwnerWhereTheScreenHasRoom() {
        // The rule is tested on plain rectangles, so the result does not depend on the real
        // screen.
        const QRect screen(0, 0, 1280, 1024);
        const QSize size(350, 230);
        const struct {
            const char* name;
            QRect owner;
            QPoint dialog; // where the designed rule put it
            QPoint expected;
        } cases[] = {
            {"covers nothing", {0, 0, 300, 200}, {500, 500}, {500, 500}},
            {"room on the right", {0, 0, 600, 450}, {250, 220}, {600, 220}},
            {"room on the left only", {500, 0, 780, 450}, {930, 220}, {150, 220}},
            {"room below only", {0, 0, 1280, 600}, {930, 370}, {930, 600}},
            {"room above only", {0, 400, 1280, 624}, {930, 794}, {930, 170}},
            {"no room", {0, 0, 1280, 1024}, {930, 794}, {930, 794}},
        };
        for (const auto& c : cases) {
            // A move changes one coordinate and puts the dialog edge to edge with the owner. On
            // the right that is x = 600, as 600 + 350 fits into 1280; on the left x = 500 - 350 =
            // 150; below y = 600; above y = 400 - 230 = 170. The right and left rows would have
            // room below too (450 + 230 = 680), so a move sideways comes first.
            const QPoint at = placeOffOwner(QRect(c.dialog, size), c.owner, screen);
            QCOMPARE(at, c.expected);
            // A dialog left in place is not checked further, because in the "no room" row it still
            // covers the owner.
            if (at != c.dialog)
                QVERIFY2(!QRect(at, size).intersects(c.owner) && screen.contains(QRect(at, size)),
                         c.name);
        }
    }

    void showTextSearchTranslatesTheDialog() {
        TranslateHook = &markingHook;
        TReadTextFile closed;
        QString caption, button;
        modal::setNextDialogHandler([&](QDialog& d) {
            // The texts are copied out while the dialog is open and compared after it has closed.
            caption = d.windowTitle();
            button = d.findChild<QPushButton*>(QStringLiteral("Button1"))->text();
            d.accept();
        });
        ShowTextSearch(nullptr, &closed);
        // Cleared before the comparisons, because a failed QCOMPARE leaves the function at once
        // and would keep the hook set for later tests.
        TranslateHook = nullptr;
        QCOMPARE(caption, QStringLiteral("EN:Навигация по тексту"));
        QCOMPARE(button, QStringLiteral("EN:Найти"));
    }
};

QTEST_MAIN(FindTextDialogTest)
#include "find_text_dialog_test.moc"
