// The main window's bookmarks, resumed place, status-bar indicators and
// speed selector, on the offscreen platform with a hand-driven tick source.

#include "common/product_key.h"
#include "common/ui/modal_seams.h"
#include "common/window_messages.h"
#include "controls/bookmark_file.h"
#include "controls/bookmark_store.h"
#include "controls/ui/bookmark_bar.h"
#include "controls/ui/tab_row.h"
#include "controls/ui/value_speed.h"
#include "platform/codepage.h"
#include "platform/tick_source.h"
#include "presentation/engine.h"
#include "presentation/reading_panel.h"
#include "presentation/ui/video_panel.h"
#include "reader/ui/main_window.h"
#include "reader/ui/reader_bookmarks.h"
#include "settings/settings_file.h"
#include "settings/speed_scale.h"
#include "text/ui/find_text_dialog.h"
#include "window_fixture.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <utime.h>

using namespace tvx;
using tvx::test::cp1251;
using tvx::test::openThroughDialog;
using tvx::test::shownText;

namespace {

const QString Sentences[] = {
    QStringLiteral("Первое предложение текста."), QStringLiteral("Второе идёт следом."),
    QStringLiteral("Третье стоит в середине."),   QStringLiteral("Четвёртое почти в конце."),
    QStringLiteral("Пятое последнее."),
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class ReaderBookmarksTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addedBookmarkIsShownChosenAndReadFrom();
    void statusBarShowsTheSpeedAchieved();
    void speedSelectorSetsTheSpeed();
    void reopeningResumesUnlessChangedOrTurnedOff();

private:
    QString writeText(const QString& name, const QStringList& sentences) {
        return test::writeCp1251Text(m_docs, name, sentences.join(QLatin1Char(' ')));
    }
    std::unique_ptr<TWITavrinex> makeWindow() { return test::makeShownWindow(*m_ticks); }

    QTemporaryDir m_docs;
    std::unique_ptr<ManualTickSource> m_ticks;
};

void ReaderBookmarksTest::init() {
    test::startWithoutSettings();
    DeleteProductKey();
    m_ticks = std::make_unique<ManualTickSource>();
}

void ReaderBookmarksTest::cleanup() {
    QVERIFY(modal::allAnswersUsed());
    modal::clearAll();
}

void ReaderBookmarksTest::addedBookmarkIsShownChosenAndReadFrom() {
    // Only the bookmarks added here: no place recorded at the stops.
    writeProductValue(QStringLiteral("ResumeReading"), QStringLiteral("0"));
    auto w = makeWindow();
    openThroughDialog(*w, writeText(QStringLiteral("книга.txt"),
                                    QStringList(std::begin(Sentences), std::end(Sentences))));
    TReadTextFile& reader = w->ReadTextFile1;
    auto& panel = w->VideoPanel1->logic();
    QVERIFY(reader.FileOpened());
    QVERIFY(reader.LastIndex() >= 4);

    // Ctrl+B on the third sentence.
    reader.GoToIndex(2);
    QTest::keyClick(w.get(), Qt::Key_B, Qt::ControlModifier);
    const QString file = w->bookmarks().bookmarkFile();
    TZakladkiTextFile store;
    store.LoadBookmarks(file);
    QCOMPARE(store.BookmarkCount(), 1);
    QCOMPARE(store.GetBookmark(0)->Position, reader.textIndex()[2]);
    QCOMPARE(codepage::toUnicode(store.GetBookmark(0)->Text, 1251), Sentences[2]);
    QCOMPARE(codepage::toUnicode(store.GetBookmark(0)->Caption, 1251),
             QStringLiteral("Третье стоит в середине."));

    // Elsewhere, then "Закладки -->" in the search dialog.
    reader.GoToIndex(4);
    modal::setNextDialogHandler([](QDialog& dialog) {
        auto* button = dialog.findChild<QPushButton*>(QStringLiteral("Button2"));
        QVERIFY(button);
        button->click();
    });
    w->RButton_6Click();
    TZakladki* bar = w->bookmarks().bar();
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    QVERIFY(!w->PanelWB->isVisible()); // the bar stands in place of the page view
    QCOMPARE(bar->TabStrip->count(), 1);
    QCOMPARE(bar->View->ZText(), Sentences[2]);

    // Choosing it moves to its sentence, at rest; reading starts a second
    // later; the bar leaves the keys to the window again.
    panel.StartReading();
    bar->TabStrip->setFocus();
    QCOMPARE(w->focusWidget(), bar->TabStrip);
    QTest::mouseClick(bar->View->TextLabel, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!bar->isAncestorOf(w->focusWidget())); // neither the tabs nor the text's box
    QCOMPARE(reader.SelectedIndex(), 2);
    QVERIFY(!panel.TimeTest());
    QVERIFY2(shownText().contains(QStringLiteral("Третье")), qPrintable(shownText()));
    m_ticks->tick(TicksPerSecond - 1);
    QVERIFY(!panel.TimeTest());
    m_ticks->tick(1);
    QVERIFY(panel.TimeTest());

    // A second bookmark while the bar is open shows up in it.
    reader.GoToIndex(3);
    w->N13->trigger();
    bar = w->bookmarks().bar();
    QVERIFY(bar);
    QCOMPARE(bar->TabStrip->count(), 2);

    // The close button hides the bar; the page view's place comes back.
    QTest::mouseClick(bar->View->CloseButton, Qt::LeftButton);
    QVERIFY(!w->bookmarks().bar());
    QVERIFY(w->PanelWB->isVisible());
}

void ReaderBookmarksTest::statusBarShowsTheSpeedAchieved() {
    // One word a portion, paced by SpeedDelay alone, every word new.
    QStringList words;
    for (int i = 0; i < 400; ++i)
        words << QStringLiteral("слово%1").arg(i);
    const QString path = writeText(QStringLiteral("слова.txt"), {words.join(QLatin1Char(' '))});
    auto w = makeWindow();
    TVideoPanelLogic& panel = w->VideoPanel1->logic();
    TDisplaySettings& s = panel.Settings;
    s.setMoveMode(MovePortions);
    s.setShowUnit(UnitOneWord);
    s.setSpeedDelay(100);
    for (auto set : {&TDisplaySettings::setDelayCapital, &TDisplaySettings::setDelayComma,
                     &TDisplaySettings::setDelayStop})
        (s.*set)(0);
    s.setUseTextLength(0);
    s.setUseWordRepeats(0);
    s.setPauseOn(0);
    s.setStopOnFocusLoss(0);
    s.setStatusBarVisible(1);
    w->handleMessage(MessageStatusBar, MessageWParam, 0);
    QVERIFY(w->StatusBar1->isVisible());
    openThroughDialog(*w, path);
    QVERIFY(panel.TimeTest());

    // The words as they appear, counted here tick by tick (every portion is
    // one word, each word differs from the one before).
    int shown = 0;
    std::string last;
    constexpr int Ticks = 10 * TicksPerSecond;
    for (int t = 0; t < Ticks; ++t) {
        m_ticks->tick();
        const std::string now = panel.portionText();
        if (!now.empty() && now != last) {
            // A refill of the reader's buffer shows a blank portion: no word.
            shown += QString::fromStdString(now).trimmed().isEmpty() ? 0 : 1;
            last = now;
        }
    }
    QVERIFY(shown > 30);
    const int expected = static_cast<int>((shown * 60LL * TicksPerSecond + Ticks / 2) / Ticks);
    w->TimerSSTimer();
    QCOMPARE(w->StatusPanels[1]->text(), QStringLiteral("%1 сл/мин").arg(expected));
    TReadTextFile& reader = w->ReadTextFile1;
    QCOMPARE(w->StatusPanels[0]->text(), QStringLiteral("слова.txt — %1 из %2")
                                             .arg(reader.CurrentIndex() + 1)
                                             .arg(reader.LastIndex() + 1));
    // The share read up to the sentence being read, and some time left.
    const qint64 start = reader.textIndex()[static_cast<std::size_t>(reader.CurrentIndex())];
    const QString share = QStringLiteral("%1% · ").arg(start * 100 / reader.LengthText());
    const QString progress = w->StatusPanels[2]->text();
    QVERIFY2(progress.startsWith(share), qPrintable(progress));
    QVERIFY2(QRegularExpression(QStringLiteral("· [0-9]+:[0-5][0-9]$")).match(progress).hasMatch(),
             qPrintable(progress));
    QVERIFY(progress != share + QStringLiteral("0:00"));

    // A stop is no reading time: the figure stays while stopped.
    QTest::keyClick(w.get(), Qt::Key_Space);
    QVERIFY(!panel.TimeTest());
    m_ticks->tick(5 * TicksPerSecond);
    w->TimerSSTimer();
    QCOMPARE(w->StatusPanels[1]->text(), QStringLiteral("%1 сл/мин").arg(expected));

    // The updates cost the panel no redraw.
    PaintCounter counter;
    QCoreApplication::processEvents();
    w->VideoPanel1->installEventFilter(&counter);
    for (int i = 0; i < 5; ++i) {
        w->TimerSSTimer();
        QCoreApplication::processEvents();
    }
    QCOMPARE(counter.paints, 0);
    w->VideoPanel1->removeEventFilter(&counter);
}

void ReaderBookmarksTest::speedSelectorSetsTheSpeed() {
    // The stored speed is shown from the start.
    TDisplaySettings stored = startupSettings();
    stored.setSpeedDelay(250);
    stored.setSpeedIndicatorOn(1);
    stored.profile(2).setToolbarVisible(1); // a view into the record
    SaveSettings(stored);
    auto w = makeWindow();
    QCoreApplication::processEvents(); // laid out
    TValueSpeed& selector = *w->ValueSpeed1;
    QVERIFY(selector.isVisible());
    QCOMPARE(selector.Value(), scaleOfSpeedDelay(250));
    w->TimerSSTimer();
    QCOMPARE(selector.SizesIndicatori1()->ActiveElement(),
             std::max(1, selector.ElementAtX(1, selector.XFromValue(scaleOfSpeedDelay(250)))));
    QVERIFY(selector.SizesIndicatori1()->ActiveElement() > 1);
    TDisplaySettings& s = w->VideoPanel1->logic().Settings;
    s.setSpeedIndicatorOn(0);
    w->Panel2->show(); // the toolbar strip
    w->handleMessage(MessageSpeedIndicator, MessageWParam, 0);
    QVERIFY(!w->ValueSpeed1->isVisible());
    s.setSpeedIndicatorOn(1);
    w->handleMessage(MessageSpeedIndicator, MessageWParam, 0);
    QVERIFY(w->ValueSpeed1->isVisible());
    QVERIFY(selector.width() > 50);
    QCOMPARE(selector.Max(), SpeedScaleMax);

    const int x = selector.width() * 3 / 4;
    QTest::mouseClick(selector.screen(), Qt::LeftButton, {}, QPoint(x, 10));
    QCOMPARE(s.SpeedDelay(), speedDelayOfScale(selector.ValueFromX(x)));
    QCOMPARE(selector.Value(), scaleOfSpeedDelay(s.SpeedDelay()));
    // The keys move its highlight too.
    s.setSpeedDelay(60);
    QTest::keyClick(w.get(), Qt::Key_Minus);
    QCOMPARE(s.SpeedDelay(), 61);
    QCOMPARE(selector.Value(), scaleOfSpeedDelay(61));
    const int under = selector.ElementAtX(1, selector.XFromValue(scaleOfSpeedDelay(61)));
    QCOMPARE(selector.SizesIndicatori1()->ActiveElement(), std::max(1, under));
}

void ReaderBookmarksTest::reopeningResumesUnlessChangedOrTurnedOff() {
    const QStringList text(std::begin(Sentences), std::end(Sentences));
    const QString path = writeText(QStringLiteral("книга.txt"), text);
    const auto readAndStopAt = [&](int sentence) {
        auto w = makeWindow();
        openThroughDialog(*w, path);
        w->TimerSSTimer();                    // reading seen
        w->ReadTextFile1.GoToIndex(sentence); // shown at rest: reading stops
        w->TimerSSTimer();
    };
    // Where the next opening goes on: the reader's position after the opening.
    const auto positionOnReopening = [&] {
        auto w = makeWindow();
        openThroughDialog(*w, path);
        return std::pair{w->ReadTextFile1.PositionText(), w->ReadTextFile1.textIndex().size() > 3
                                                              ? w->ReadTextFile1.textIndex()[3]
                                                              : -1};
    };
    readAndStopAt(3);
    {
        const auto [position, third] = positionOnReopening();
        QCOMPARE(position, third); // reading goes on with the fourth sentence
    }
    QCOMPARE(readProductValue(QStringLiteral("LastDocument")), path);

    // A changed document starts at 0.
    readAndStopAt(3);
    struct utimbuf times {};
    times.actime = times.modtime = 1000000000;
    QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
    QCOMPARE(positionOnReopening().first, 0);

    // ResumeReading 0 starts at 0.
    readAndStopAt(3);
    QVERIFY(positionOnReopening().first > 0);
    readAndStopAt(3);
    writeProductValue(QStringLiteral("ResumeReading"), QStringLiteral("0"));
    QCOMPARE(positionOnReopening().first, 0);
    writeProductValue(QStringLiteral("ResumeReading"), QStringLiteral("1"));

    // The place is also the document's bookmark "Последняя позиция", once.
    readAndStopAt(2);
    readAndStopAt(3);
    TZakladkiTextFile store;
    store.LoadBookmarks(bookmarkFileFor(QFile::encodeName(path).toStdString()));
    int places = 0;
    for (int n = 0; n < store.BookmarkCount(); ++n)
        places += store.GetBookmark(n)->Caption == cp1251(QStringLiteral("Последняя позиция"));
    QCOMPARE(places, 1);
}

QTEST_MAIN(ReaderBookmarksTest)
#include "reader_bookmarks_test.moc"
