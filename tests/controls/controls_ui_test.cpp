// The controls on the offscreen platform: the speed selector's corrections,
// assignment, click arithmetic and painting, the static text's wrapping, the picture
// button's pictures and events, the row of tabs and the bookmark bar on it,
// and the translation walk reaching their texts.

#include "common/translation.h"
#include "common/ui/translate_form.h"
#include "controls/bookmark_file.h"
#include "controls/ui/bookmark_bar.h"
#include "controls/ui/picture_button.h"
#include "controls/ui/static_text.h"
#include "controls/ui/tab_row.h"
#include "controls/ui/value_speed.h"
#include "platform/codepage.h"
#include "platform/tick_source.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <optional>
#include <string>
#include <vector>

using namespace tvx;

namespace {

// Bookmark lines carry byte strings in code page 1251, so a Cyrillic literal, read here as UTF-8,
// has to pass through this before it goes into a BookmarkLine. Plain ASCII literals are the same
// bytes in both encodings and are used directly.
std::string cp1251(const char* utf8) {
    return codepage::fromUtf8(utf8, 1251);
}

// Every text comes back with "en:" before it.
std::string g_translated;
// The pointer handed back points into g_translated, so it holds only until the next call
// overwrites that string. Whoever calls the hook must copy the text before asking for another one.
bool prefixHook(std::uint16_t, const char** text, std::uint16_t*) {
    // The right side copies the incoming text before the assignment touches the buffer, so the
    // result is right even when *text already points into g_translated.
    g_translated = "en:" + std::string(*text);
    *text = g_translated.c_str();
    return true;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared.
// Each slot builds its own widgets, so none depends on what an earlier one left; a new test needs
// both a declaration here and a definition below.
class ControlsUiTest : public QObject {
    Q_OBJECT
private slots:
    void sizeCorrections();
    void assigningARow();
    void clickArithmetic();
    void pressAndClickOnTheImage();
    void paintingFollowsTheRule();
    void wrappedPieces();
    void staticTextRows();
    void pictureButton();
    void tabRowThroughManyTabs();
    void tabRowLeavesOtherInputToTheWindow();
    void tabRowLooksLikeATabRow();
    void tabRowFollowsWidthAndFont();
    void barShowsTheStore();
    void barSelectionClamps();
    void choosingStartsReadingOnceASecondLater();
    void barWithoutReadableStore();
    void translationReachesTheTexts();
};

// Writes each number of a row through its index and reads back what was kept. Positions and sizes
// are held between 0 and the selector's own width or height; count, interval and active element
// have a lower limit of 1.
void ControlsUiTest::sizeCorrections() {
    TValueSpeed selector;
    // The size must be set before the writes, since 400 and 40 are the upper limits the table
    // below expects: an HPosition of 500 comes back as 400, a VPosition of 1000 as 40.
    selector.resize(400, 40);
    TSizesIndicatori& row = *selector.SizesIndicatori1();
    int changes = 0;
    row.OnChanged = [&changes](TSizesIndicatori&) { ++changes; };
    struct Case {
        int index;
        int written;
        int stored;
    };
    // All cases run on the same row, so values add up from one to the next. The count is 5 by the
    // time ActiveElement 99 is written, and 99 is still kept: the active element isn't limited by
    // the count.
    const Case cases[] = {
        {TSizesIndicatori::VPositionIndex, -5, 0},
        {TSizesIndicatori::VPositionIndex, 1000, 40},
        {TSizesIndicatori::VPositionIndex, 12, 12},
        {TSizesIndicatori::HPositionIndex, 500, 400},
        {TSizesIndicatori::HPositionIndex, -1, 0},
        {TSizesIndicatori::ElementHeightIndex, 41, 40},
        {TSizesIndicatori::ElementHeightIndex, -7, 0},
        {TSizesIndicatori::ElementWidthIndex, 401, 400},
        {TSizesIndicatori::ElementCountIndex, -3, 1},
        {TSizesIndicatori::ElementCountIndex, 0, 1},
        {TSizesIndicatori::ElementCountIndex, 5, 5},
        {TSizesIndicatori::ElementIntervalIndex, 0, 1},
        {TSizesIndicatori::ElementIntervalIndex, 20, 20},
        {TSizesIndicatori::ActiveElementIndex, -1, 1},
        {TSizesIndicatori::ActiveElementIndex, 99, 99},
    };
    int expectedChanges = 0;
    for (const Case& c : cases) {
        row.setInteger(c.index, c.written);
        QCOMPARE(row.getInteger(c.index), c.stored);
        // The notification doesn't depend on the stored number being different. Writing a count of
        // -3 and then 0 stores 1 both times, and both writes are counted.
        QCOMPARE(changes, ++expectedChanges); // Changed on every integer write
    }
    row.setElementPColor(0x00123456);
    QCOMPARE(row.ElementPColor(), 0x00123456u);
    QCOMPARE(changes, expectedChanges); // colours call no Changed
    // A fresh row holds the corrected starting values.
    QCOMPARE(selector.SizesIndicatori2()->ElementCount(), 1);
    QCOMPARE(selector.SizesIndicatori2()->VPosition(), 0);
}

// AssignTo takes size limits as a target and throws AssignError for the others tried here. The
// row's eleven values and the composed picture are taken beforehand and compared after each
// attempt.
void ControlsUiTest::assigningARow() {
    TValueSpeed selector;
    selector.resize(200, 30);
    TSizesIndicatori& row = *selector.SizesIndicatori1();
    row.setElementCount(4);
    row.setElementWidth(7);
    row.setAElementBColor(0x000000FF);
    int changes = 0;
    // A QCOMPARE that fails inside a lambda by default leaves only the lambda, so the test goes on
    // to its next check, though the failure is still recorded.
    row.OnChanged = [&changes, &row](TSizesIndicatori& sender) {
        QCOMPARE(&sender, &row);
        ++changes;
    };
    // Reads the whole state of the row by index: seven integers, 0 to 6, then four colours, 0 to
    // 3. The 64-bit elements hold signed numbers and unsigned 32-bit colours alike without loss,
    // so one vector comparison covers both.
    const auto values = [&row] {
        std::vector<std::int64_t> v;
        v.reserve(11);
        for (int i = 0; i < 7; ++i)
            v.push_back(row.getInteger(i));
        for (int i = 0; i < 4; ++i)
            v.push_back(row.getColor(i));
        return v;
    };
    const std::vector<std::int64_t> before = values();
    const QImage picture = selector.composed();

    // To size limits: Changed once, and nothing else, on either side.
    SizeConstraints limits;
    // Two limits are set and two left at 0, so a write by AssignTo to either kind would show in
    // the checks below: 3 and 50 must survive, and the zeros must stay zeros.
    limits.setMinWidth(3);
    limits.setMaxHeight(50);
    row.AssignTo(&limits);
    QCOMPARE(changes, 1);
    QCOMPARE(values(), before);
    QCOMPARE(selector.composed(), picture);
    QCOMPARE(limits.minWidth(), 3);
    QCOMPARE(limits.minHeight(), 0);
    QCOMPARE(limits.maxWidth(), 0);
    QCOMPARE(limits.maxHeight(), 50);

    // Any other target is refused, with both classes named; nothing changes.
    QWidget widget;
    // The second target is of the row's own class, and even that is refused. The null pointer is
    // refused by an exception as well, with "null" standing in the message where the class name
    // would be.
    const std::pair<QObject*, const char*> refused[] = {
        {&widget, "Cannot assign a TSizesIndicatori to a QWidget"},
        {selector.SizesIndicatori2(), "Cannot assign a TSizesIndicatori to a TSizesIndicatori"},
        {nullptr, "Cannot assign a TSizesIndicatori to a null"},
    };
    const int otherCount = selector.SizesIndicatori2()->ElementCount();
    for (const auto& [target, message] : refused) {
        // Starts empty on each pass, so a call that throws nothing fails the comparison below
        // instead of passing with the message of the previous target.
        std::optional<std::string> error;
        try {
            row.AssignTo(target);
        } catch (const AssignError& e) {
            error = e.what();
        }
        QCOMPARE(error, std::optional<std::string>(message));
        // Still the 1 left by the size limits: a refused assignment doesn't call OnChanged.
        QCOMPARE(changes, 1);
        QCOMPARE(values(), before);
    }
    QCOMPARE(selector.SizesIndicatori2()->ElementCount(), otherCount);
    QCOMPARE(selector.composed(), picture);
}

// A click at x gives the value x * Max / width and, for each row, the number of elements whose
// left edge lies strictly left of x, capped at the row's count. The event reports that number, 0
// included, while ActiveElement never drops below 1 here.
void ControlsUiTest::clickArithmetic() {
    TValueSpeed selector;
    selector.resize(400, 40);
    // With Max equal to the width the value is x itself, which keeps the table readable. The click
    // at 500 also shows that a value past Max isn't cut back: it stays 500.
    selector.setMax(400);
    TSizesIndicatori& row1 = *selector.SizesIndicatori1();
    row1.setHPosition(10);
    row1.setElementInterval(20);
    // The left edges of row 1 are now at 10, 30, 50, 70 and 90; those of row 2, set up below, are
    // at 0, 100 and 200.
    row1.setElementCount(5);
    TSizesIndicatori& row2 = *selector.SizesIndicatori2();
    row2.setHPosition(0);
    row2.setElementInterval(100);
    row2.setElementCount(3);
    struct Event {
        int value, pos1, pos2;
    };
    std::vector<Event> events;
    selector.OnClickValueSpeed = [&events](TValueSpeed& sender, int v, int p1, int p2) {
        // Value is already stored when the event fires, so a handler may read it from the sender.
        QCOMPARE(sender.Value(), v);
        events.push_back({v, p1, p2});
    };
    struct Case {
        int x;
        int value;
        int active1, reported1;
        int active2, reported2;
    };
    // For x = 35 in row 1 the edges 10 and 30 lie to the left, giving 2. At x = 10 the edge isn't
    // strictly left, so 0 is reported while element 1 stays highlighted; at x = 11 the report
    // becomes 1. In row 2, x = 201 passes all three edges and gives 3.
    const Case cases[] = {
        {100, 100, 5, 5, 1, 1}, // row 2: only the edge at 0 lies left of 100
        {35, 35, 2, 2, 1, 1},   {5, 5, 1, 0, 1, 1}, {10, 10, 1, 0, 1, 1},   {11, 11, 1, 1, 1, 1},
        {500, 500, 5, 5, 3, 3}, {0, 0, 1, 0, 1, 0}, {201, 201, 5, 5, 3, 3},
    };
    for (const Case& c : cases) {
        events.clear();
        selector.ClickAt(c.x);
        QCOMPARE(selector.Value(), c.value);
        QCOMPARE(row1.ActiveElement(), c.active1);
        QCOMPARE(row2.ActiveElement(), c.active2);
        QCOMPARE(int(events.size()), 1);
        QCOMPARE(events[0].pos1, c.reported1);
        QCOMPARE(events[0].pos2, c.reported2);
    }
    // Writing Value moves the highlight to the element under XFromValue and fires nothing.
    events.clear();
    // The width stays 400, so value 50 of 200 falls at 50 * 400 / 200 = 100. All five edges of row
    // 1 lie below 100, but in row 2 only the edge at 0 does, hence 5 and 1 below.
    selector.setMax(200);
    selector.setValue(50); // x = 100
    QCOMPARE(selector.XFromValue(50), 100);
    QCOMPARE(row1.ActiveElement(), 5);
    QCOMPARE(row2.ActiveElement(), 1);
    QVERIFY(events.empty());
    // Max 0: every click gives 0, and XFromValue is 0.
    selector.setMax(0);
    // Max is what XFromValue divides by, so 0 needs an answer of its own; 123 gives x = 0 here.
    selector.ClickAt(300);
    QCOMPARE(selector.Value(), 0);
    QCOMPARE(selector.XFromValue(123), 0);
    // Width 0: ValueFromX is 0.
    TValueSpeed flat;
    flat.resize(0, 10);
    flat.setMax(100);
    // The width is the divisor in this direction, so a selector without width must answer 0
    // whatever x is.
    QCOMPARE(flat.ValueFromX(50), 0);
}

// The left press sets the value and fires OnClickValueSpeed at once, while OnClick waits for the
// release. Mouse events go to the child returned by screen(), not to the selector.
void ControlsUiTest::pressAndClickOnTheImage() {
    TValueSpeed selector;
    selector.resize(200, 20);
    selector.setMax(1000);
    int clicks = 0;
    std::optional<int> clicked;
    selector.OnClick = [&clicks](TValueSpeed&) { ++clicks; };
    selector.OnClickValueSpeed = [&clicked](TValueSpeed&, int v, int, int) { clicked = v; };
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));
    // The child covers the selector exactly, so an x on it is an x of the selector and needs no
    // shift.
    QCOMPARE(selector.screen()->geometry(), QRect(0, 0, 200, 20));
    QTest::mousePress(selector.screen(), Qt::LeftButton, {}, QPoint(50, 5));
    // 50 of 200 pixels with Max 1000: 50 * 1000 / 200 = 250.
    QCOMPARE(clicked, std::optional<int>(250));
    QCOMPARE(clicks, 0); // the click comes on release
    QTest::mouseRelease(selector.screen(), Qt::LeftButton, {}, QPoint(50, 5));
    QCOMPARE(clicks, 1);
    // Cleared so that the 250 of the left press can't be taken for a result of the right press
    // that follows.
    clicked.reset();
    QTest::mousePress(selector.screen(), Qt::RightButton, {}, QPoint(80, 5));
    QVERIFY(!clicked);
}

// The rule, pixel by pixel, against the painted selector.
void ControlsUiTest::paintingFollowsTheRule() {
    // The expected picture is worked out in a plain array from the same numbers the selector is
    // given, then compared with what is grabbed. The area is kept small, 40 by 12, so each pixel
    // can be checked.
    constexpr int W = 40;
    constexpr int H = 12;
    TValueSpeed selector;
    selector.resize(W, H);
    QPixmap picture(W, H);
    picture.fill(QColor(10, 20, 30));
    selector.setPicture(picture);
    struct RowLook {
        int v, h, height, width, count, interval, active;
        std::uint32_t pen, brush, activePen, activeBrush;
    };
    // Row 1 over row 2; row 2 stops once an element starts at the width.
    const RowLook rows[2] = {
        {1, 2, 4, 4, 3, 6, 2, 0x000000FF, 0x0000FF00, 0x00FF0000, 0x00FFFF00},
        {3, 4, 7, 5, 100, 7, 1, 0x00FFFFFF, 0x00808080, 0x00FF00FF, 0x0000FFFF},
    };
    for (int r = 0; r < 2; ++r) {
        TSizesIndicatori& row =
            r == 0 ? *selector.SizesIndicatori1() : *selector.SizesIndicatori2();
        const RowLook& s = rows[r];
        row.setVPosition(s.v);
        row.setHPosition(s.h);
        row.setElementHeight(s.height);
        row.setElementWidth(s.width);
        row.setElementCount(s.count);
        row.setElementInterval(s.interval);
        row.setActiveElement(s.active);
        row.setElementPColor(s.pen);
        row.setElementBColor(s.brush);
        row.setAElementPColor(s.activePen);
        row.setAElementBColor(s.activeBrush);
    }
    // Every pixel begins as the background picture's colour, so places no element covers must show
    // that picture through.
    std::vector<QRgb> expected(std::size_t{W} * H, QColor(10, 20, 30).rgb());
    // Row 2 is laid down first and row 1 over it. They share the lines y = 3 and y = 4, where the
    // later writes of row 1 must win.
    for (const int r : {1, 0}) {
        const RowLook& s = rows[r];
        for (int i = 0; i < s.count; ++i) {
            const int left = s.h + s.interval * i;
            // ActiveElement counts from 1 while i counts from 0.
            const bool active = i + 1 == s.active;
            for (int y = s.v; y < s.v + s.height && y < H; ++y)
                for (int x = left; x < left + s.width && x < W; ++x) {
                    // The outermost pixels of the element's rectangle take the pen colour and the
                    // rest the brush colour, so a 4 by 4 element has an inside of 2 by 2.
                    const bool border =
                        x == left || x == left + s.width - 1 || y == s.v || y == s.v + s.height - 1;
                    const std::uint32_t c = border ? (active ? s.activePen : s.pen)
                                                   : (active ? s.activeBrush : s.brush);
                    expected[(static_cast<std::size_t>(y) * W) + x] = colorOfValue(c).rgb();
                }
            if (left >= W)
                break;
        }
    }
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));
    // The fixed format gives each pixel full alpha, the form QColor::rgb() returns, so the two can
    // be compared as plain numbers.
    const QImage painted = selector.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(painted.size(), QSize(W, H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            QVERIFY2(painted.pixel(x, y) == expected[(static_cast<std::size_t>(y) * W) + x],
                     qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
}

// NextWrappedPiece takes the measuring function as an argument, so wrapping can be checked with a
// made-up width of 10 per character and depends on no font. A width of 100 then means that a piece
// of ten characters is already too long.
void ControlsUiTest::wrappedPieces() {
    const auto tenPerChar = [](const QString& s) { return static_cast<int>(s.size()) * 10; };
    struct Case {
        const char* line;
        int width;
        std::vector<const char*> pieces;
    };
    // In "aaaa bbbb cccc" the first two words with their spaces measure exactly 100 and so are
    // split, leaving "aaaa "; the remaining "bbbb cccc" measures 90 and stays whole. A single word
    // longer than the width isn't broken: fifteen letters come back as one piece. The space stays
    // at the end of the piece before it.
    const Case cases[] = {
        {"short", 100, {"short"}},
        {"", 100, {}},
        // Exactly the width is cut too.
        {"aaaa bbbb cccc", 100, {"aaaa ", "bbbb cccc"}},
        {"abcdefghijklmno", 100, {"abcdefghijklmno"}},
        {"ab verylongwordhere x", 100, {"ab ", "verylongwordhere ", "x"}},
        {"one two three four five six", 100, {"one two ", "three ", "four ", "five six"}},
    };
    for (const Case& c : cases) {
        QString rest = QString::fromUtf8(c.line);
        QStringList pieces;
        // Each call takes its piece off the front of rest and returns no value once rest is empty,
        // which ends the loop. An empty line therefore yields no piece at all.
        while (const std::optional<QString> piece = NextWrappedPiece(rest, c.width, tenPerChar))
            pieces << *piece;
        QStringList expected;
        for (const char* p : c.pieces)
            expected << QString::fromUtf8(p);
        QCOMPARE(pieces, expected);
        QVERIFY(rest.isEmpty());
    }
}

// Checks where rows() places the text without painting it. The font height is fixed in pixels
// because the rows are expected exactly that far apart: 0, 14, 28 and so on.
void ControlsUiTest::staticTextRows() {
    TMyStaticText text;
    QFont f = text.font();
    f.setPixelSize(14);
    text.setFont(f);
    text.resize(100, 120);
    const QString words = QStringLiteral("широкие слова строки тут");
    // A precondition of the test, not a property of the control: if the font were so narrow that
    // the words fit into 100 pixels, no wrapping would be seen below.
    QVERIFY(text.fontMetrics().horizontalAdvance(words) > 150);
    text.setLCaption({words, QStringLiteral("ok")});
    QList<TMyStaticText::Row> rows = text.rows();
    QVERIFY(rows.size() >= 3);
    QString joined;
    for (int k = 0; k < rows.size(); ++k) {
        QCOMPARE(rows[k].at, QPoint(2, k * 14));
        joined += rows[k].text;
        // The last two rows are the end of the long line and the separate line "ok"; neither has
        // to end in a space.
        if (k < rows.size() - 2) // every piece of the long line but its last
            QVERIFY2(rows[k].text.endsWith(QLatin1Char(' ')), qPrintable(rows[k].text));
    }
    // Joining the rows gives back the original characters, so wrapping neither drops a space nor
    // repeats one.
    QCOMPARE(joined, words + QStringLiteral("ok"));
    QVERIFY(!rows[1].text.startsWith(QLatin1Char(' ')));
    // Right and centred; centred lines only without a caption.
    text.setLCaption({QStringLiteral("ok")});
    text.setAlignment(Qt::AlignRight);
    const int w = text.fontMetrics().horizontalAdvance(QStringLiteral("ok"));
    // The margin of 2 pixels is kept on the right side just as it is on the left; centring,
    // further down, divides the whole width and uses no margin.
    QCOMPARE(text.rows().at(0).at.x(), 100 - w - 2);
    text.setCaption(QStringLiteral("заголовок"));
    // With right alignment a caption leaves the line in place. The same caption makes the row list
    // empty once the alignment is centred, and clearing it brings the line back.
    QCOMPARE(text.rows().size(), 1);
    text.setAlignment(Qt::AlignHCenter);
    QVERIFY(text.rows().isEmpty());
    text.setCaption(QString());
    QCOMPARE(text.rows().at(0).at.x(), (100 - w) / 2);
}

// The colours stand for the list positions: 0 red, 1 green, 2 blue. This makes it possible to tell
// from one pixel of the icon which picture the button really shows, apart from the index it
// reports.
void ControlsUiTest::pictureButton() {
    TImageList pictures;
    for (const QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        QPixmap p(8, 8);
        p.fill(c);
        pictures << p;
    }
    TRButton button;
    // Samples the middle of the 8 by 8 picture, away from its edges.
    const auto shown = [&button] { return button.icon().pixmap(8, 8).toImage().pixel(4, 4); };
    // The button is given the address of the list, so the list has to live as long as it is in
    // use. Here it is declared before the button and is destroyed after it.
    button.setImageList(&pictures);
    button.setImageIndex(0);
    QCOMPARE(shown(), QColor(Qt::red).rgb());
    button.IndexEnabled = 1;
    button.IndexDisabled = 2;
    int clicks = 0;
    int stops = 0;
    button.OnClick = [&clicks](TRButton&) { ++clicks; };
    button.OnStopClick = [&stops](TRButton&) { ++stops; };
    button.resize(30, 30);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    // BEnabled clear: the picture stays while the pointer moves, the
    // disabled one comes when it leaves, a click is a stop click.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the index can be checked on the next line
    // with no waiting and no real pointer.
    QCoreApplication::sendEvent(&button, &move);
    QCOMPARE(button.ImageIndex(), 0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    // Leaving switches to IndexDisabled, here 2. It does so again near the end with BEnabled set,
    // so leaving doesn't depend on that flag.
    QCOMPARE(button.ImageIndex(), 2);
    QCOMPARE(shown(), QColor(Qt::blue).rgb());
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(stops, 1);
    QCOMPARE(clicks, 0);

    // BEnabled set: the enabled picture while over it, OnClick on a click.
    button.BEnabled = true;
    // The same event object is sent again; only BEnabled has changed, and now the move selects
    // IndexEnabled.
    QCoreApplication::sendEvent(&button, &move);
    QCOMPARE(button.ImageIndex(), 1);
    QCOMPARE(shown(), QColor(Qt::green).rgb());
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    QCOMPARE(stops, 1);
    QCoreApplication::sendEvent(&button, &leave);
    QCOMPARE(button.ImageIndex(), 2);
    // Without a list the index is kept, the picture untouched.
    button.setImageList(nullptr);
    // The icon is still the blue one from the last leave. Writing 0 changes the number alone, so
    // index and picture differ until a list is given again.
    button.setImageIndex(0);
    QCOMPARE(button.ImageIndex(), 0);
    QCOMPARE(shown(), QColor(Qt::blue).rgb());
}

namespace {

// Numbering starts at 0, so the number in a caption is the index of its tab. A count of 0 gives an
// empty list.
QStringList numberedCaptions(int count) {
    QStringList captions;
    for (int n = 0; n < count; ++n)
        captions.append(QStringLiteral("Закладка %1").arg(n));
    return captions;
}

// Whether the tab is in view whole, left of the arrows when they show.
bool wholeInView(const TabRow& row, int index) {
    const QRect r = row.tabRect(index);
    // When the arrows show, the tabs end where the left arrow begins; otherwise they end at the
    // row's width. QRect::right() is the last column inside, so it must be smaller than this end.
    // A tab that isn't shown has an empty rectangle and fails at once.
    const int end = row.leftButton()->isVisible() ? row.leftButton()->x() : row.width();
    return !r.isEmpty() && r.left() >= 0 && r.right() < end;
}

// Sends a wheel turn straight to the widget. The angle is in Qt's units, where 120 is one notch
// and a positive number turns away from the user.
void wheel(QWidget& target, int angle) {
    QWheelEvent event(QPointF(5, 5), target.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, angle),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&target, &event);
}

// Remembers the keys that reach it.
class KeyWitness : public QWidget {
public:
    std::vector<int> keys;

protected:
    // Keys come here only when the focused child ignores them and Qt passes them on to its parent.
    // The base class isn't called, so the event stays accepted and goes no further.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

} // namespace

// Selection by keys, wheel, click and program all end in the same state: the new tab is current,
// it is wholly in view, and currentChanged has fired once if the index changed. Scrolling by the
// arrows is separate and moves only the first visible tab.
void ControlsUiTest::tabRowThroughManyTabs() {
    TabRow row;
    row.setTabs(numberedCaptions(10000));
    row.resize(400, row.sizeHint().height());
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QCOMPARE(row.count(), 10000);
    // Giving tabs selects none of them; the first Right below therefore goes to tab 0, not to tab
    // 1.
    QCOMPARE(row.currentIndex(), -1);
    QCOMPARE(row.tabText(9999), QStringLiteral("Закладка 9999"));
    QVERIFY(row.leftButton()->isVisible() && row.rightButton()->isVisible());
    QVERIFY(!row.leftButton()->isEnabled());
    QVERIFY(row.rightButton()->isEnabled());
    QVERIFY(wholeInView(row, 0));
    QVERIFY(row.tabRect(9999).isEmpty());

    QSignalSpy changes(&row, &TabRow::currentChanged);
    struct Step {
        const char* what;
        std::function<void()> act;
        int selected;
        bool signalled;
    };
    // The steps depend on one another, each starting from the tab the previous one left. Two turns
    // of -60 add up to one notch: the first does nothing, the second moves from 0 to 1. An index
    // outside 0 to 9999 is ignored, not moved to the nearest tab.
    const Step steps[] = {
        {"Right with none selected", [&] { QTest::keyClick(&row, Qt::Key_Right); }, 0, true},
        {"Right", [&] { QTest::keyClick(&row, Qt::Key_Right); }, 1, true},
        {"Left", [&] { QTest::keyClick(&row, Qt::Key_Left); }, 0, true},
        {"Left at the first", [&] { QTest::keyClick(&row, Qt::Key_Left); }, 0, false},
        {"End", [&] { QTest::keyClick(&row, Qt::Key_End); }, 9999, true},
        {"Right at the last", [&] { QTest::keyClick(&row, Qt::Key_Right); }, 9999, false},
        {"wheel up a notch", [&] { wheel(row, 120); }, 9998, true},
        {"wheel down a notch", [&] { wheel(row, -120); }, 9999, true},
        {"Home", [&] { QTest::keyClick(&row, Qt::Key_Home); }, 0, true},
        {"half a notch", [&] { wheel(row, -60); }, 0, false},
        {"another half", [&] { wheel(row, -60); }, 1, true},
        {"keypad Right", [&] { QTest::keyClick(&row, Qt::Key_Right, Qt::KeypadModifier); }, 2,
         true},
        {"a click on tab 3",
         [&] { QTest::mouseClick(&row, Qt::LeftButton, {}, row.tabRect(3).center()); }, 3, true},
        {"selected again", [&] { row.setCurrentIndex(3); }, 3, false},
        {"outside the tabs", [&] { row.setCurrentIndex(10000); }, 3, false},
        {"a far tab by the program", [&] { row.setCurrentIndex(5000); }, 5000, true},
    };
    for (const Step& step : steps) {
        // Only signals fired by this step are counted, whatever the earlier ones added to the spy.
        // The action is run here, so the click on tab 3 asks for its rectangle in the row as it is
        // now scrolled.
        const auto before = changes.size();
        step.act();
        QVERIFY2(row.currentIndex() == step.selected, step.what);
        QVERIFY2(wholeInView(row, step.selected), step.what);
        QVERIFY2(changes.size() == before + (step.signalled ? 1 : 0), step.what);
        if (step.signalled)
            QVERIFY2(changes.last().at(0).toInt() == step.selected, step.what);
    }

    // At the end the right arrow has nothing left to show.
    QTest::keyClick(&row, Qt::Key_End);
    QVERIFY(!row.rightButton()->isEnabled());
    QVERIFY(row.leftButton()->isEnabled());
    // The arrows scroll a tab at a time and leave the selection alone.
    QTest::keyClick(&row, Qt::Key_Home);
    // Home has just changed the selection from 9999 to 0 and left a signal in the spy; without
    // this the count of 0 below would fail.
    changes.clear();
    QTest::mouseClick(row.rightButton(), Qt::LeftButton);
    QCOMPARE(row.firstVisibleTab(), 1);
    // Tab 0 is scrolled out of view and has no rectangle, yet it stays the current tab.
    QVERIFY(row.tabRect(0).isEmpty());
    QVERIFY(row.leftButton()->isEnabled());
    QTest::mouseClick(row.leftButton(), Qt::LeftButton);
    QCOMPARE(row.firstVisibleTab(), 0);
    QCOMPARE(row.currentIndex(), 0);
    QCOMPARE(changes.size(), 0);
    // A press on the arrows selects no tab under them.
    const QPoint onArrow = row.rightButton()->geometry().center();
    // The tab area behind the arrows isn't offered to the mouse: -1 means no tab at that point.
    QCOMPARE(row.tabAt(onArrow), -1);

    // Tabs given anew: none selected, the row back at its start.
    row.setTabs({QStringLiteral("один")});
    QCOMPARE(row.currentIndex(), -1);
    QCOMPARE(row.firstVisibleTab(), 0);
    QVERIFY(!row.leftButton()->isVisible());
}

// The row takes only the keys that move the selection, without Ctrl or Shift, and only while it
// has tabs. Other keys it ignores, and they reach the parent's handler, where the window's own
// shortcuts can use them.
void ControlsUiTest::tabRowLeavesOtherInputToTheWindow() {
    KeyWitness window;
    // Owned by the window as its child, so it isn't deleted here.
    auto* row = new TabRow(&window);
    row->setTabs(numberedCaptions(3));
    window.resize(400, 40);
    row->resize(400, row->sizeHint().height());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool reachesWindow;
    };
    // Right and Home belong to the row when pressed alone; with Ctrl or Shift the same keys go
    // through to the window.
    const Case cases[] = {
        {Qt::Key_Space, Qt::NoModifier, true},   {Qt::Key_Plus, Qt::NoModifier, true},
        {Qt::Key_B, Qt::ControlModifier, true},  {Qt::Key_Right, Qt::ControlModifier, true},
        {Qt::Key_Home, Qt::ShiftModifier, true}, {Qt::Key_Escape, Qt::NoModifier, true},
        {Qt::Key_Right, Qt::NoModifier, false},  {Qt::Key_End, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        window.keys.clear();
        QTest::keyClick(row, static_cast<Qt::Key>(c.key), c.modifiers);
        // (Qt Test presses the modifier keys first: they reach the window too.)
        const bool reached =
            std::find(window.keys.begin(), window.keys.end(), c.key) != window.keys.end();
        QVERIFY2(reached == c.reachesWindow,
                 qPrintable(QKeySequence(c.key | c.modifiers).toString()));
    }
    // Without tabs the keys that move in the row go to the window too.
    row->setTabs({});
    // No modifier is pressed in this last case, so the whole list can be compared: exactly one key
    // must have arrived.
    window.keys.clear();
    QTest::keyClick(row, Qt::Key_Right);
    QCOMPARE(window.keys, std::vector<int>{Qt::Key_Right});
    QCOMPARE(row->currentIndex(), -1);
}

// Checks single pixels at places worked out from tabRect(), so the test holds for any font that
// fits the row. The three colours differ, which tells the fill of a plain tab, the fill of the
// selected one and the lines apart.
void ControlsUiTest::tabRowLooksLikeATabRow() {
    const QColor window(0xD4, 0xD0, 0xC8);
    const QColor sky = colorOfValue(0x00F0CAA6);
    const QColor border(0xA0, 0xA0, 0xA0);
    QWidget holder;
    QPalette palette = holder.palette();
    palette.setColor(QPalette::Window, window);
    // The row is given no background of its own; it takes the window colour from the holder's
    // palette.
    holder.setPalette(palette);
    auto* row = new TabRow(&holder);
    row->setSelectedColor(sky);
    const QString longCaption = QStringLiteral("Очень длинный заголовок закладки, который не "
                                               "помещается во вкладку ни при каком шрифте");
    row->setTabs({QStringLiteral("Один"), QStringLiteral("Два"), longCaption});
    row->resize(600, row->sizeHint().height());
    row->setCurrentIndex(1);
    holder.resize(600, row->height());
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    QVERIFY(!row->leftButton()->isVisible()); // all fit: no arrows
    const QImage image = row->grab().toImage();
    const QRect plain = row->tabRect(0);
    const QRect selected = row->tabRect(1);
    QCOMPARE(plain.left(), 0);
    // The tabs stand edge to edge with no gap and no overlap, since right() is the last column of
    // the first tab.
    QCOMPARE(selected.left(), plain.right() + 1);
    // Inside each tab, clear of its caption: its fill.
    QCOMPARE(image.pixelColor(plain.left() + 2, plain.top() + 1), window);
    QCOMPARE(image.pixelColor(selected.left() + 2, selected.top() + 1), sky);
    // The selected tab reaches lower than the others, each closed by a line.
    QCOMPARE(image.pixelColor(selected.left() + 2, row->height() - 1), border);
    QCOMPARE(image.pixelColor(plain.left() + 2, row->height() - 1), window);
    // The line under a plain tab lies two pixels higher than the one under the selected tab, and
    // below it the window colour shows again.
    QCOMPARE(image.pixelColor(plain.left() + 2, row->height() - 3), border);
    QCOMPARE(image.pixelColor(plain.right(), plain.top() + 1), border);
    // The caption is drawn: some pixel of the selected tab is neither fill nor line.
    bool inked = false;
    // Stops at the first pixel of ink. The bottom lines are left out of the search; the border
    // colour is excluded as well, so the tab's side line doesn't count as text.
    for (int x = selected.left(); x <= selected.right() && !inked; ++x)
        for (int y = selected.top(); y < selected.bottom() - 2 && !inked; ++y)
            inked = image.pixelColor(x, y) != sky && image.pixelColor(x, y) != border;
    QVERIFY(inked);
    // A long caption is cut to a tab of at most half the row and shown
    // whole in the hint; a short one has none of its own.
    const QRect cut = row->tabRect(2);
    QVERIFY(cut.width() < row->fontMetrics().horizontalAdvance(longCaption));
    // In this row of 600 pixels the tab may be at most 300 wide.
    QVERIFY(cut.width() <= row->width() / 2);
    // The tooltip event is sent directly, so the test doesn't have to wait for the pointer to
    // rest. It needs both the position in the row, which finds the tab, and the one on the screen,
    // which places the hint.
    QHelpEvent onCut(QEvent::ToolTip, cut.center(), row->mapToGlobal(cut.center()));
    QCoreApplication::sendEvent(row, &onCut);
    QCOMPARE(QToolTip::text(), longCaption);
    QToolTip::hideText();
    QHelpEvent onShort(QEvent::ToolTip, plain.center(), row->mapToGlobal(plain.center()));
    QCoreApplication::sendEvent(row, &onShort);
    QVERIFY(QToolTip::text() != QStringLiteral("Один"));
}

// Resizing and changing the font must each work out the tab positions again, with the selected tab
// kept in view and no empty space left at the end while tabs are hidden at the start.
void ControlsUiTest::tabRowFollowsWidthAndFont() {
    TabRow row;
    row.setTabs(numberedCaptions(30));
    row.resize(300, row.sizeHint().height());
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    // Selecting the last of the 30 tabs scrolls the row, which gives the widening below something
    // to undo.
    QTest::keyClick(&row, Qt::Key_End);
    QVERIFY(row.firstVisibleTab() > 0);
    // Wide enough for all: scrolled back to the first, the arrows gone.
    row.resize(5000, row.height());
    QCOMPARE(row.firstVisibleTab(), 0);
    QVERIFY(!row.leftButton()->isVisible());
    QVERIFY(wholeInView(row, 29));
    // Narrow again: the selected tab stays in view.
    row.resize(250, row.height());
    QVERIFY(wholeInView(row, 29));
    QVERIFY(row.leftButton()->isVisible());
    // A larger font measures the captions anew.
    const int before = row.tabRect(29).width();
    QFont large = row.font();
    // QFontInfo gives the real pixel size. QFont::pixelSize() returns -1 for a font that was set
    // in points, and twice that would be no usable size.
    large.setPixelSize(QFontInfo(row.font()).pixelSize() * 2);
    row.setFont(large);
    QVERIFY(row.tabRect(29).width() > before);
    // The widget keeps its old height after the font change, while the height it asks for has
    // already grown past it.
    QVERIFY(row.minimumSizeHint().height() > row.height());
}

namespace {

// Writes the lines in order to a file in the temporary folder and returns its path. The folder
// must outlive each use of that path, as it deletes its contents when destroyed.
QString writeBookmarks(const QTemporaryDir& dir, const std::vector<BookmarkLine>& lines) {
    QString file = dir.filePath(QStringLiteral("bar.txt"));
    // appendBookmark adds to what is there, so an earlier file would leave its bookmarks in front
    // of the new ones. When there is no such file, the removal just returns false.
    QFile::remove(file);
    for (const BookmarkLine& l : lines)
        appendBookmark(file, l);
    return file;
}

// The whole part counts days and the fraction is the part of the day gone by, so 46377.0 is
// midnight at the start of the same date. The tests use both to tell a date with a time from a
// date alone.
const TDateTime Noon = 46377.5; // 21 December 2026, 12:00

} // namespace

// Follows a bookmark from the file through the store to the tab strip and the view. The store and
// tick source are declared before the bar because it holds pointers to them and must be destroyed
// first.
void ControlsUiTest::barShowsTheStore() {
    QTemporaryDir dir;
    TZakladkiTextFile store;
    store.setFileName(writeBookmarks(
        dir, {{cp1251("Первая"), cp1251("Текст один"), "line one\nline two", Noon, 10},
              {"Second", "Text two", "", 46377.0, 20},
              {"Third", "Text three", "", Noon, 30}}));
    ManualTickSource ticks;
    TZakladki bar(&ticks);
    bar.setZakladkiTextFile(&store);
    bar.resize(400, 150);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.TabStrip->count(), 3);
    QCOMPARE(bar.Count(), 3);
    QCOMPARE(bar.TabStrip->tabText(0), QStringLiteral("Первая"));
    QCOMPARE(bar.TabStrip->tabText(2), QStringLiteral("Third"));
    // Unlike a bare tab row, which starts with none selected, the bar chooses the first bookmark
    // itself as soon as the store has some.
    QCOMPARE(bar.SelectItemIndex(), 0);
    QCOMPARE(bar.View->ZText(), QStringLiteral("Текст один"));
    QCOMPARE(bar.View->TextLabel->text(), QStringLiteral("Текст один"));
    QCOMPARE(bar.View->ZPosition(), 10);
    QCOMPARE(bar.View->DateBox->text(), bookmarkDateText(Noon));
    QVERIFY(bar.View->DateBox->text() != bookmarkDateText(46377.0));
    // The hint has the real line breaks; the stored comment the codes.
    QCOMPARE(bar.View->toolTip(), QStringLiteral("line one\nline two"));
    // A line feed in a comment is kept as the character 1; only the tooltip turns it back into a
    // line break.
    QCOMPARE(bar.View->ZComment(), QStringLiteral("line one\x01line two"));
    // Midnight shows the date alone.
    bar.setSelectItemIndex(1);
    // The expected text uses the system locale because the bar writes the date in that form; a
    // fixed string would fail on a machine with other settings.
    QCOMPARE(bar.View->DateBox->text(),
             QLocale::system().toString(QDate(2026, 12, 21), QLocale::ShortFormat));
    QCOMPARE(bar.View->ZText(), QStringLiteral("Text two"));
    // Choosing another tab by a click shows it.
    QTest::mouseClick(bar.TabStrip, Qt::LeftButton, {}, bar.TabStrip->tabRect(2).center());
    QCOMPARE(bar.SelectItemIndex(), 2);
    QCOMPARE(bar.View->ZText(), QStringLiteral("Text three"));
    // And by the keyboard: the strip takes the focus and has a name.
    QCOMPARE(bar.TabStrip->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(bar.TabStrip->accessibleName(), QStringLiteral("Закладки"));
    // The key goes to the strip, not to the bar: the strip changes its current tab and the bar
    // follows with its own index and the view's text.
    QTest::keyClick(bar.TabStrip, Qt::Key_Home);
    QCOMPARE(bar.SelectItemIndex(), 0);
    QCOMPARE(bar.View->ZText(), QStringLiteral("Текст один"));
    // The accessible description follows the selection, while the accessible name above stays that
    // of the whole strip.
    QCOMPARE(bar.TabStrip->accessibleDescription(), QStringLiteral("Первая"));
    bar.setSelectItemIndex(2);
    // The close button tells the owner and hides nothing.
    int closes = 0;
    bar.OnCloseButtonClick = [&closes, &bar](TZakladki& sender) {
        QCOMPARE(&sender, &bar);
        ++closes;
    };
    bar.setHintClose(QStringLiteral("Закрыть"));
    QCOMPARE(bar.View->CloseButton->toolTip(), QStringLiteral("Закрыть"));
    QTest::mouseClick(bar.View->CloseButton, Qt::LeftButton);
    QCOMPARE(closes, 1);
    QVERIFY(bar.isVisible());
}

// A written index is moved to the nearest bookmark: with three of them, 10 becomes 2 and -5
// becomes 0. When there are none, no index is valid and the result is -1. The bare tab row
// differs: it ignores an index out of range.
void ControlsUiTest::barSelectionClamps() {
    QTemporaryDir dir;
    TZakladkiTextFile store;
    store.setFileName(writeBookmarks(
        dir, {{"a", "1", "", Noon, 1}, {"b", "2", "", Noon, 2}, {"c", "3", "", Noon, 3}}));
    ManualTickSource ticks;
    TZakladki bar(&ticks);
    bar.setZakladkiTextFile(&store);
    bar.show();
    for (const auto& [written, selected] : {std::pair{10, 2}, {-5, 0}, {1, 1}}) {
        bar.setSelectItemIndex(written);
        QCOMPARE(bar.SelectItemIndex(), selected);
    }
    // This store has no file name, which gives an empty list of bookmarks; the bar after it has no
    // store at all. Both must cope with being shown.
    TZakladkiTextFile empty;
    TZakladki none(&ticks);
    none.setZakladkiTextFile(&empty);
    none.show();
    none.setSelectItemIndex(2);
    QCOMPARE(none.SelectItemIndex(), -1);
    TZakladki noStore(&ticks);
    noStore.show();
    QCOMPARE(noStore.Count(), 0);
    QCOMPARE(noStore.TabStrip->count(), 0);
}

// A click on the text fires OnViborZakl at once and starts a one-second timer, which fires
// OnStartTime a single time. The manual tick source moves only when tick() is called, so the exact
// tick can be checked without waiting.
void ControlsUiTest::choosingStartsReadingOnceASecondLater() {
    QTemporaryDir dir;
    TZakladkiTextFile store;
    store.setFileName(writeBookmarks(dir, {{"cap", "the text", "a\nb\rc", Noon, 1234}}));
    ManualTickSource ticks;
    TZakladki bar(&ticks);
    bar.setZakladkiTextFile(&store);
    bar.resize(300, 120);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    struct Choice {
        TZakladki* sender;
        QString caption, text, comment;
        TDateTime when;
        int pos;
        std::int64_t tick;
    };
    std::vector<Choice> choices;
    std::vector<std::int64_t> starts;
    bar.OnViborZakl = [&](TZakladki& sender, const QString& caption, const QString& text,
                          const QString& comment, TDateTime when, int pos) {
        // The strings are copied into the record, so they can be compared after the handler has
        // returned.
        choices.push_back({&sender, caption, text, comment, when, pos, ticks.tickCount()});
    };
    bar.OnStartTime = [&](TZakladki& sender) {
        QCOMPARE(&sender, &bar);
        starts.push_back(ticks.tickCount());
    };
    QTest::mouseClick(bar.View->TextLabel, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(int(choices.size()), 1);
    // This refers to an element of the vector. It must not be used after the second choice below,
    // since adding an element may move the others.
    const Choice& c = choices[0];
    QCOMPARE(c.sender, &bar);
    QCOMPARE(c.caption, QStringLiteral("cap"));
    QCOMPARE(c.text, QStringLiteral("the text"));
    // The literal is in pieces because b and c are hexadecimal digits: written together, "\x01b"
    // would be read as one character. A line feed is stored as 1 and a carriage return as 3.
    QCOMPARE(c.comment, QStringLiteral("a\x01"
                                       "b\x03"
                                       "c"));
    QCOMPARE(c.when, Noon);
    QCOMPARE(c.pos, 1234);
    QVERIFY(bar.startTimerRunning());
    // A second choice half-way does not restart the timer.
    ticks.tick(TicksPerSecond / 2);
    bar.View->textClicked();
    QCOMPARE(int(choices.size()), 2);
    // The three steps add up to half, half less one, and one: exactly TicksPerSecond, provided
    // that number is even. Had the second choice restarted the timer, it would now be due only
    // after one and a half seconds.
    ticks.tick(TicksPerSecond / 2 - 1);
    QVERIFY(starts.empty());
    ticks.tick(1);
    QCOMPARE(starts, std::vector<std::int64_t>{TicksPerSecond});
    // Three more seconds bring no further call, so the timer stops itself after firing.
    ticks.tick(3 * TicksPerSecond);
    QCOMPARE(int(starts.size()), 1);
    QVERIFY(!bar.startTimerRunning());
}

// Setting a store whose file can't be read must neither throw nor leave a half-filled bar: it ends
// up with no tabs, index -1 and empty text.
void ControlsUiTest::barWithoutReadableStore() {
    QTemporaryDir dir;
    TZakladkiTextFile store;
    store.setFileName(dir.path()); // a folder: it cannot be read
    ManualTickSource ticks;
    TZakladki bar(&ticks);
    bar.setZakladkiTextFile(&store);
    bar.show();
    QCOMPARE(bar.TabStrip->count(), 0);
    QCOMPARE(bar.SelectItemIndex(), -1);
    QCOMPARE(bar.View->ZText(), QString());
}

// TranslateForm goes through the children of the form and puts each text through the hook, then
// writes the result back by the control's own setters. The prefix shows exactly which texts were
// reached.
void ControlsUiTest::translationReachesTheTexts() {
    ManualTickSource ticks; // outlives the bar's timer
    QWidget form;
    // The controls belong to the form and are deleted with it.
    auto* selector = new TValueSpeed(&form);
    selector->setToolTip(QStringLiteral("Скорость"));
    auto* text = new TMyStaticText(&form);
    text->setCaption(QStringLiteral("Заголовок"));
    text->setLCaption({QStringLiteral("Раз"), QStringLiteral("Два")});
    auto* button = new TRButton(&form);
    button->setText(QStringLiteral("Открыть"));
    button->setToolTip(QStringLiteral("Открыть файл"));
    auto* bar = new TZakladki(&ticks, &form);
    bar->setHintClose(QStringLiteral("Закрыть"));
    bar->View->setZText(QStringLiteral("Текст закладки"));
    // The hook is global to the program. It is set for this one walk and cleared straight after,
    // so no other code runs with the test's prefix.
    TranslateHook = prefixHook;
    TranslateForm(&form);
    TranslateHook = nullptr;
    QCOMPARE(selector->toolTip(), QStringLiteral("en:Скорость"));
    QCOMPARE(text->Caption(), QStringLiteral("en:Заголовок"));
    // The lines went as one text; the prefix stands before the first.
    QCOMPARE(text->LCaption(), QStringList({QStringLiteral("en:Раз"), QStringLiteral("Два")}));
    QCOMPARE(button->text(), QStringLiteral("en:Открыть"));
    QCOMPARE(button->toolTip(), QStringLiteral("en:Открыть файл"));
    QCOMPARE(bar->HintClose(), QStringLiteral("en:Закрыть"));
    // The translated hint has to be passed on to the close button as well, since that is where the
    // user sees it.
    QCOMPARE(bar->View->CloseButton->toolTip(), QStringLiteral("en:Закрыть"));
    // The inside of the bar is not walked: the bookmark's text stays.
    QCOMPARE(bar->View->TextLabel->text(), QStringLiteral("Текст закладки"));
}

// Makes a main() that creates the application object the widgets need and then runs the slots. The
// .moc file is included at the end because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same translation unit.
QTEST_MAIN(ControlsUiTest)
#include "controls_ui_test.moc"
