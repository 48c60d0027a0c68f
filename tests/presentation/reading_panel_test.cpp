// The reading panel's logic with the real text reader on small files, a
// recording surface with fixed metrics and ticks driven by hand.

#include "platform/codepage.h"
#include "platform/power_request.h"
#include "platform/recording_surface.h"
#include "platform/tick_source.h"
#include "presentation/engine.h"
#include "presentation/reading_panel.h"
#include "text/read_text_file.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tvx {
namespace {

using Kind = RecordingSurface::Call::Kind;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::string cp1251(std::string_view utf8) {
    return codepage::fromUtf8(utf8, 1251);
}

// The engine's tables live as long as the program; every test starts afresh.
void resetEngine() {
    engine::Lines = engine::Tstroki{};
    engine::RecentWords = engine::Tstek_slov{};
    engine::CurrentLine = engine::TStroka{};
}

// Settings with a font of fixed metrics on the recording surface: every
// character 8 pixels wide, every line 16 pixels high.
TDisplaySettings baseSettings() {
    TDisplaySettings s = startupSettings();
    TFontBlock font;
    font.Height = -16;
    font.CharSet = 204;
    font.setFaceName("DejaVu Sans");
    s.setFont(font);
    s.setTextColor(0x00FF0000);
    s.setActiveLineColor(0x000000FF);
    return s;
}

struct Event {
    std::int64_t tick;
    std::string what; // "draw TEXT", "done", "blank", "unblank", "end"
    bool operator==(const Event&) const = default;
};

void PrintTo(const Event& e, std::ostream* os) {
    *os << e.tick << ' ' << codepage::toUtf8(e.what, 1251);
}

class ReadingPanel : public ::testing::Test {
protected:
    ReadingPanel() : surface(800, 600), view(surface, 800, 600) {
        resetEngine();
        panel = std::make_unique<TVideoPanelLogic>(ticks, view, &power);
        panel->Settings = baseSettings();
        panel->setInterval(1);
        panel->setWindowsFocuse(true);
        PanelTrace trace;
        trace.paceRedraw = [this](const std::string& p) { log("draw " + p); };
        trace.portionDone = [this] { log("done"); };
        trace.blankSwitched = [this](bool on) { log(on ? "blank" : "unblank"); };
        trace.readerEnded = [this] { log("end"); };
        panel->setTrace(std::move(trace));
        surface.setRecording(false);
    }

    // Writes the text (UTF-8 here, code page 1251 in the file) and opens it.
    void open(std::string_view utf8) {
        const std::string path = dir.filePath(QStringLiteral("text.txt")).toStdString();
        std::ofstream(path, std::ios::binary) << cp1251(utf8);
        reader.setFileName(path);
        reader.OpenText();
        ASSERT_TRUE(reader.FileOpened());
        panel->setReadTextFile(&reader);
    }

    void log(const std::string& what) { events.push_back({ticks.tickCount(), what}); }

    // Portions as they were drawn by pace steps, in order, without repeats.
    std::vector<std::string> drawnPortions() const {
        std::vector<std::string> out;
        for (const Event& e : events)
            if (e.what.rfind("draw ", 0) == 0 && (out.empty() || out.back() != e.what.substr(5)))
                out.push_back(e.what.substr(5));
        return out;
    }

    std::vector<std::string> completedPortions; // consecutive repeats left out
    void recordCompletions() {
        PanelTrace trace;
        trace.paceRedraw = [this](const std::string& p) { log("draw " + p); };
        trace.portionDone = [this] {
            log("done");
            if (completedPortions.empty() || completedPortions.back() != panel->portionText())
                completedPortions.push_back(panel->portionText());
        };
        trace.blankSwitched = [this](bool on) { log(on ? "blank" : "unblank"); };
        trace.readerEnded = [this] { log("end"); };
        panel->setTrace(std::move(trace));
    }

    QTemporaryDir dir;
    ManualTickSource ticks;
    RecordingSurface surface;
    SurfacePanelView view;
    PowerRequest power{QStringLiteral("Tavrinex"), QStringLiteral("test")};
    TReadTextFile reader;
    std::unique_ptr<TVideoPanelLogic> panel;
    std::vector<Event> events;
};

// --- The pacing rule ---------------------------------------------------------

struct PacingCase {
    const char* name;
    const char* portion; // UTF-8
    int mode;            // 1: a word alone; 0: a mode-0 portion (trailing space)
    bool seenBefore;     // the word is among the last 1000 already
    int speedDelay, delayCapital, delayComma, delayStop;
    int pauseOn, pauseLength, useTextLength;
    int ticksToComplete;
};

void PrintTo(const PacingCase& c, std::ostream* os) {
    *os << c.name;
}

class Pacing : public ReadingPanel, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(Pacing, TicksUntilThePortionsTimeIsComplete) {
    const PacingCase& c = GetParam();
    TDisplaySettings& s = panel->Settings;
    s.setSpeedDelay(c.speedDelay);
    s.setDelayCapital(c.delayCapital);
    s.setDelayComma(c.delayComma);
    s.setDelayStop(c.delayStop);
    s.setPauseOn(static_cast<std::uint8_t>(c.pauseOn));
    s.setPauseLength(c.pauseLength);
    s.setUseTextLength(static_cast<std::uint8_t>(c.useTextLength));
    const std::string word = cp1251(c.portion);
    if (c.seenBefore)
        engine::PushRecentWord(word);
    if (c.mode == 1) {
        panel->AddToPortion(word, 0, MoveRisingLines,
                            BeforeTextEnd); // the first word after creation is not kept
        ASSERT_TRUE(panel->AddToPortion(word, 0, MoveRisingLines, BeforeTextEnd));
        ASSERT_EQ(panel->portionText(), word);
    } else {
        ASSERT_TRUE(panel->AddToPortion(word, 0, MovePortions, TextAtEnd));
        ASSERT_EQ(panel->portionText(), word + " ");
    }
    int tick = 0;
    bool done = false;
    while (!done && tick < 100) {
        ++tick;
        done = panel->ShowTimeElapsed();
    }
    EXPECT_EQ(tick, c.ticksToComplete);
    EXPECT_EQ(panel->TickCounter(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ReadingPanel, Pacing,
    ::testing::Values(
        // SpeedDelay 100, a new word: 10, 70, 80, 90, 100 units.
        PacingCase{"NewWordFiveTicks", "слово", 1, false, 100, 0, 0, 0, 0, 0, 0, 5},
        // «Да,»: 20 for the comma, 30 for the capital, 50 base: threshold 100
        // (25 credit from tick 2 on: 95 at tick 7, 105 at tick 8).
        PacingCase{"CapitalAndComma", "Да,", 1, false, 50, 3, 2, 4, 0, 0, 0, 8},
        // «Да.»: 40 for the stop instead of 20 for the comma: threshold 120.
        PacingCase{"CapitalAndStop", "Да.", 1, false, 50, 3, 2, 4, 0, 0, 0, 10},
        // The pause adds its length: threshold 105, 100 at tick 5, 110 at tick 6.
        PacingCase{"PauseLengthAdded", "слово", 1, false, 100, 0, 0, 0, 1, 5, 0, 6},
        // The pause length counts only while the pause is on.
        PacingCase{"PauseLengthIgnoredWhenOff", "слово", 1, false, 100, 0, 0, 0, 0, 5, 0, 5},
        // Five characters × 100 div 10 = 50 more: threshold 150.
        PacingCase{"TextLength", "слово", 1, false, 100, 0, 0, 0, 0, 0, 1, 10},
        // SpeedDelay 20: a new word needs 2 ticks (10, then 10 + 20) ...
        PacingCase{"NewWordSlowStart", "слово", 1, false, 20, 0, 0, 0, 0, 0, 0, 2},
        // ... a word seen before is credited from the first tick (10 + 10).
        PacingCase{"RepeatedWordCreditedAtOnce", "слово", 1, true, 20, 0, 0, 0, 0, 0, 0, 1},
        // Mode 0 ends a portion with a space: the empty last word matches an
        // unfilled slot of the ring, so tick 1 already has 100 / 3.
        PacingCase{"ModeZeroTrailingSpace", "слово", 0, false, 100, 0, 0, 0, 0, 0, 0, 4},
        // Semicolon counts as a stop; a lone question mark too.
        PacingCase{"SemicolonIsAStop", "да;", 1, false, 10, 0, 0, 1, 0, 0, 0, 2},
        PacingCase{"LatinCapital", "Word", 1, false, 10, 1, 0, 0, 0, 0, 0, 2}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ReadingPanel, FiveTickExampleThroughTheTimers) {
    // Mode 4, SpeedDelay 100: each word is drawn, then done 4 ticks later.
    open("альфа бета гамма");
    panel->Settings.setMoveMode(4);
    panel->Settings.setSpeedDelay(100);
    panel->StartReading();
    ticks.tick(26);
    // A waiting portion is redrawn on every pace tick; the first of each counts here.
    std::vector<Event> shown;
    std::string last;
    for (const Event& e : events) {
        if (e.what.rfind("draw ", 0) == 0) {
            if (e.what == last)
                continue;
            last = e.what;
        }
        shown.push_back(e);
    }
    // The empty portion of creation takes 10 ticks. Tick 11 reads the empty
    // word of the first refill, which the counter rule does not keep, and
    // times the empty portion once more; "альфа" comes at tick 12 with that
    // tick already counted. From then on one word every 5 ticks.
    EXPECT_THAT(shown, ElementsAre(Event{10, "done"}, Event{12, "draw " + cp1251("альфа")},
                                   Event{15, "done"}, Event{16, "draw " + cp1251("бета")},
                                   Event{20, "done"}, Event{21, "draw " + cp1251("гамма")},
                                   Event{25, "done"}, Event{26, "end"}));
}

// --- Portion rules of mode 0 -------------------------------------------------

struct RuleCase {
    const char* name;
    int showUnit;
    int pageSize;
    const char* text;                  // UTF-8
    std::vector<std::string> portions; // UTF-8, as completed after the empty start
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class PortionRules : public ReadingPanel, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(PortionRules, PortionsOfModeZero) {
    const RuleCase& c = GetParam();
    open(c.text);
    recordCompletions();
    panel->Settings.setMoveMode(0);
    panel->Settings.setShowUnit(c.showUnit);
    panel->Settings.setPageSize(c.pageSize);
    panel->Settings.setSpeedDelay(0); // every portion's time is complete on its first tick
    panel->StartReading();
    ticks.tick(40);
    std::vector<std::string> expected{""}; // the empty portion of creation
    for (const std::string& p : c.portions)
        expected.push_back(cp1251(p));
    EXPECT_EQ(completedPortions, expected);
}

// The reader gives an empty word at each refill of its buffer (at the start
// and after a sentence end); it counts as a word and adds a lone space. At
// the end of the text the rest completes, then every fetch completes " ".
INSTANTIATE_TEST_SUITE_P(
    ReadingPanel, PortionRules,
    ::testing::Values(
        RuleCase{"OneWord", 0, 0, "раз два три", {" раз ", "два ", "три ", " "}},
        RuleCase{"TwoWords", 1, 0, "раз два три", {" раз два ", "три  ", " "}},
        RuleCase{"ThreeWords", 2, 0, "раз два три четыре", {" раз два три ", "четыре  ", " "}},
        RuleCase{"PartOfSentence", 3, 0, "раз, два; три", {" раз, ", "два; ", "три  ", " "}},
        RuleCase{"Sentence", 4, 0, "раз, два. три", {" раз, два. ", " три  ", " "}},
        RuleCase{"PageInWords",
                 5,
                 3,
                 "раз два три четыре пять",
                 {" раз два три ", "четыре пять  ", " "}},
        // Characters counted before the word just taken: 3 + 3 reach 6 when
        // "три" comes, which completes the portion with it.
        RuleCase{"PageInCharacters",
                 6,
                 6,
                 "раз два три четыре пять",
                 {" раз два три ", "четыре пять ", " "}},
        // After a completion the count starts with the word that completed
        // it, so with 2 every later word makes a portion of its own.
        RuleCase{"PageInCharactersCarry", 6, 2, "ab cd ef gh", {" ab cd ", "ef ", "gh ", " "}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ReadingPanel, UnknownRuleNeverCompletesNotEvenAtTheEnd) {
    open("раз два три");
    recordCompletions();
    panel->Settings.setShowUnit(7);
    panel->Settings.setSpeedDelay(0);
    panel->StartReading();
    ticks.tick(30);
    // Only the empty portion of creation is ever completed (again and again,
    // as it stays on), and nothing is drawn.
    EXPECT_EQ(completedPortions, std::vector<std::string>{""});
    EXPECT_TRUE(drawnPortions().empty());
    // The end was reported once; since then nothing changes.
    EXPECT_EQ(
        std::count_if(events.begin(), events.end(), [](const Event& e) { return e.what == "end"; }),
        1);
    EXPECT_TRUE(panel->readerEnded());
    EXPECT_EQ(panel->Accumulator(), cp1251(" раз два три  "));
    ticks.tick(5);
    EXPECT_EQ(panel->Accumulator(), cp1251(" раз два три  "));
}

TEST_F(ReadingPanel, ModeZeroLaysOutEveryFetchAndDrawsThePortion) {
    open("раз два три");
    panel->Settings.setSpeedDelay(100);
    panel->StartReading();
    ticks.tick(12); // " раз " completed at tick 12 and drawn
    ASSERT_EQ(panel->portionText(), cp1251(" раз "));
    // The table: the word and the closing entry.
    EXPECT_EQ(engine::Lines.Count, 2);
    EXPECT_EQ(engine::Lines.Items[1].Text, cp1251("раз"));
    surface.setRecording(true);
    surface.clear();
    panel->RedrawCurrent();
    const auto fills = surface.callsOf(Kind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].x, 0);
    EXPECT_EQ(fills[0].y, 0);
    EXPECT_EQ(fills[0].width, 798); // W - 2B with the border of 1
    EXPECT_EQ(fills[0].height, 598);
    EXPECT_EQ(fills[0].color, 0x00FFFFFFu);
    const auto draws = surface.callsOf(Kind::Draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].bytes, cp1251("раз"));
    EXPECT_EQ(draws[0].color, 0x00FF0000u);
    // Left-aligned, the word keeps the border's width from the border.
    EXPECT_EQ(panel->Settings.HorzAlign(), 0);
    EXPECT_EQ(draws[0].x, view.borderWidth());
}

// --- The blank pause -------------------------------------------------------

TEST_F(ReadingPanel, PauseBlanksForSixBlankTicksAndDrawsNothingMeanwhile) {
    open("раз два три четыре пять шесть");
    panel->Settings.setSpeedDelay(0);
    panel->Settings.setPauseOn(1);
    panel->Settings.setPauseLength(5);
    panel->StartReading();
    ticks.tick(1); // the empty portion: threshold 5, done at tick 1 (credit 0 + 10)
    ASSERT_THAT(events, ElementsAre(Event{1, "done"}, Event{1, "blank"}));
    EXPECT_TRUE(panel->blankTimerEnabled());
    EXPECT_EQ(panel->BlankCounter(), 1); // the blank step ran in the same tick
    surface.setRecording(true);
    for (int i = 2; i <= 5; ++i) {
        ticks.tick();
        EXPECT_TRUE(panel->blankTimerEnabled()) << "tick " << i;
        EXPECT_EQ(panel->BlankCounter(), i);
    }
    // While blank, pace steps redraw the new portion as the background only.
    EXPECT_FALSE(surface.callsOf(Kind::Fill).empty());
    EXPECT_TRUE(surface.callsOf(Kind::Draw).empty());
    surface.clear();
    ticks.tick(); // tick 6: the counter stood at 5: the pause ends with a redraw
    EXPECT_FALSE(panel->blankTimerEnabled());
    EXPECT_EQ(panel->BlankCounter(), 0);
    EXPECT_EQ(events.back(), (Event{6, "unblank"}));
    // The portion of tick 6 (" раз " came at 3, then one a tick).
    ASSERT_EQ(surface.callsOf(Kind::Draw).size(), 1u);
    EXPECT_EQ(surface.callsOf(Kind::Draw)[0].bytes, cp1251("четыре"));
}

// --- Modes 1 to 5 ------------------------------------------------------------

// Words of four ASCII characters: 32 pixels; with a panel 100 wide (95 usable
// for a line) and no word gap a line holds two words.
std::string numberedWords(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) {
        const std::string number = std::to_string(i);
        // Appended piece by piece: GCC 12 at -O3 takes "w" + string for an overlapping copy.
        text += 'w';
        text.append(3 - std::min<std::size_t>(3, number.size()), '0');
        text += number;
        text += ' ';
    }
    return text;
}

// The texts a pass draws, with place, colour and font, in order.
std::vector<std::string> drawsOf(const RecordingSurface& surface) {
    std::vector<std::string> out;
    for (const auto& c : surface.callsOf(Kind::Draw))
        out.push_back(c.bytes + "@" + std::to_string(c.x) + "," + std::to_string(c.y) + " #" +
                      std::to_string(c.color) + " h" + std::to_string(c.font.Height) + " s" +
                      std::to_string(c.font.StrikeOut));
    for (const auto& c : surface.callsOf(Kind::Fill))
        out.push_back("fill " + std::to_string(c.width) + "x" + std::to_string(c.height) + " #" +
                      std::to_string(c.color));
    return out;
}

// While a portion stands, pace steps leave the panel as it is, unless
// something a drawing pass reads has changed since the last pass: then the
// next pace step draws it, exactly as a redraw of the new state does.
TEST_F(ReadingPanel, StandingPortionIsRedrawnOnlyWhenWhatAPassReadsChanges) {
    struct Change {
        const char* name;
        int mode;
        std::function<void(TVideoPanelLogic&, SurfacePanelView&)> apply;
    };
    const std::vector<Change> changes = {
        {"text colour", 0, [](auto& p, auto&) { p.Settings.setTextColor(0x0000FF00); }},
        {"horizontal place", 0, [](auto& p, auto&) { p.Settings.setHorzAlign(2); }},
        {"vertical place", 0, [](auto& p, auto&) { p.Settings.setVertAlign(2); }},
        {"font height", 0,
         [](auto& p, auto&) {
             TFontBlock f = p.Settings.Font();
             f.Height = -30;
             p.Settings.setFont(f);
         }},
        {"panel colour", 0, [](auto& p, auto&) { p.setColorPanel(0x00123456); }},
        {"panel size", 0, [](auto&, auto& v) { v.setSize(640, 480); }},
        {"line table edited elsewhere", 0,
         [](auto&, auto&) { engine::Lines.Items[1].Text = cp1251("другое"); }},
        {"active line colour", 1,
         [](auto& p, auto&) { p.Settings.setActiveLineColor(0x00ABCDEF); }},
        {"last line of the block", 1,
         [](auto&, auto&) {
             engine::Lines.Items[3] = engine::TStroka{16, 32, "tail"};
         }},
        {"a word of the running row", 4,
         [](auto&, auto&) { engine::Lines.Items[1].Text = cp1251("другое"); }},
        {"the running line", 5, [](auto&, auto&) { engine::Lines.Items[20].Text = "#&002x"; }},
        {"face-less font's kept work font", 0,
         [](auto& p, auto&) {
             TFontBlock f = p.Settings.Font();
             f.setFaceName("");
             p.Settings.setFont(f);
             p.RedrawCurrent();
             engine::WorkFont.StrikeOut = 1; // kept by passes of a face-less font
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        resetEngine();
        view.setSize(800, 600);
        panel = std::make_unique<TVideoPanelLogic>(ticks, view);
        panel->Settings = baseSettings();
        panel->Settings.setMoveMode(c.mode);
        panel->Settings.setLineCount(3);
        panel->Settings.setCharCount(1); // the running line takes a character a step
        panel->Settings.setSpeedDelay(100);
        panel->setInterval(1);
        panel->setWindowsFocuse(true);
        // A reader of its own: the text from its start each time.
        const std::string path = dir.filePath(QStringLiteral("standing.txt")).toStdString();
        std::ofstream(path, std::ios::binary) << cp1251("раз два три четыре");
        TReadTextFile text;
        text.setFileName(path);
        text.OpenText();
        ASSERT_TRUE(text.FileOpened());
        panel->setReadTextFile(&text);
        panel->StartReading();
        // Until the first word is on show (the running line has a line of its own).
        const auto shown = [] {
            for (const int k : {1, 2, 3, 20})
                if (!engine::Lines.Items[static_cast<std::size_t>(k)].Text.empty())
                    return true;
            return false;
        };
        for (int i = 0; i < 50 && !shown(); ++i)
            ticks.tick();
        ASSERT_TRUE(shown());
        panel->Settings.setSpeedDelay(100000); // the portion stands
        ticks.tick();
        surface.setRecording(true);
        surface.clear();
        const long long presents = view.presents();
        ticks.tick(5);
        EXPECT_EQ(view.presents(), presents) << "nothing changed: no pass";
        EXPECT_TRUE(surface.calls.empty());

        c.apply(*panel, view);
        surface.clear();
        ticks.tick();
        const auto drawn = drawsOf(surface);
        EXPECT_FALSE(surface.callsOf(Kind::Fill).empty()) << "the change is drawn";
        surface.clear();
        panel->RedrawCurrent();
        EXPECT_EQ(drawn, drawsOf(surface)) << "as a redraw of the new state draws it";
        surface.clear();
        ticks.tick(3);
        EXPECT_TRUE(surface.calls.empty()) << "drawn once";
        surface.setRecording(false);
        panel->StopReading();
        panel->setReadTextFile(nullptr);
    }
}

TEST_F(ReadingPanel, RisingLinesKeepAHistoryOf300) {
    view.setSize(100, 600);
    open(numberedWords(700));
    panel->Settings.setMoveMode(1);
    panel->Settings.setSpeedDelay(0);
    panel->Settings.setWordGap(0);
    panel->StartReading();
    std::vector<std::string> finished; // lines as they were pushed, oldest first
    std::string previous;
    for (int t = 0; t < 800; ++t) {
        ticks.tick();
        const std::string& now = engine::CurrentLine.Text;
        if (now.rfind(previous, 0) != 0)
            finished.push_back(previous);
        previous = now;
        ASSERT_EQ(engine::Lines.Items[1].Text, engine::CurrentLine.Text);
        ASSERT_LT(engine::CurrentLine.Width, 95);
    }
    ASSERT_GT(finished.size(), 320u);
    EXPECT_THAT(engine::Lines.Items[1].Text, ::testing::EndsWith("w700"));
    // Items[2..300] hold the 299 newest finished lines, newest first; older
    // ones are gone and nothing lands beyond 300.
    for (int k = 2; k <= 300; ++k)
        ASSERT_EQ(engine::Lines.Items[k].Text, finished[finished.size() - (k - 1)]) << k;
    EXPECT_EQ(engine::Lines.Items[301].Text, "");
}

TEST_F(ReadingPanel, RisingAndFallingLinesPutTheActiveLineAtOppositeEnds) {
    view.setSize(100, 600);
    open(numberedWords(20));
    panel->Settings.setSpeedDelay(0);
    panel->Settings.setWordGap(0);
    panel->Settings.setLineCount(3);
    panel->setVhag(20);
    panel->Settings.setMoveMode(1);
    panel->StartReading();
    ticks.tick(12);
    surface.setRecording(true);
    for (int mode : {1, 2}) {
        surface.clear();
        panel->Redraw(mode);
        const auto draws = surface.callsOf(Kind::Draw);
        ASSERT_FALSE(draws.empty());
        int activeY = -1;
        int otherMinY = 1 << 30;
        int otherMaxY = -1;
        for (const auto& d : draws) {
            if (d.color == 0x000000FFu)
                activeY = d.y;
            else {
                otherMinY = std::min(otherMinY, d.y);
                otherMaxY = std::max(otherMaxY, d.y);
            }
        }
        ASSERT_GE(activeY, 0);
        ASSERT_GE(otherMaxY, 0);
        if (mode == 1)
            EXPECT_GT(activeY, otherMaxY) << "rising: the line being built at the bottom";
        else
            EXPECT_LT(activeY, otherMinY) << "falling: the line being built at the top";
    }
}

TEST_F(ReadingPanel, PageModeMovesToTheNextLineThenStartsANewPage) {
    view.setSize(100, 600);
    open(numberedWords(40));
    panel->Settings.setMoveMode(3);
    panel->Settings.setLineCount(3);
    panel->Settings.setSpeedDelay(0);
    panel->Settings.setWordGap(0);
    panel->StartReading();
    // Tick by tick: the empty start, the empty refill word, then w001 ...
    // (the first word read, the empty one, is not kept).
    struct Seen {
        int current;
        std::string l1, l2, l3;
    };
    std::vector<Seen> seen;
    for (int t = 0; t < 24; ++t) {
        ticks.tick();
        const auto& it = engine::Lines.Items;
        Seen now{engine::Lines.Current, it[1].Text, it[2].Text, it[3].Text};
        if (seen.empty() || now.current != seen.back().current || now.l1 != seen.back().l1 ||
            now.l2 != seen.back().l2 || now.l3 != seen.back().l3)
            seen.push_back(now);
    }
    auto has = [&](int current, const std::string& l1, const std::string& l2,
                   const std::string& l3) {
        for (const Seen& s : seen)
            if (s.current == current && s.l1 == l1 && s.l2 == l2 && s.l3 == l3)
                return true;
        return false;
    };
    EXPECT_TRUE(has(1, "w001 w002", "", ""));
    EXPECT_TRUE(has(2, "w001 w002", "w003", ""));
    EXPECT_TRUE(has(2, "w001 w002", "w003 w004", ""));
    EXPECT_TRUE(has(3, "w001 w002", "w003 w004", "w005 w006"));
    // The page is full: a new page begins on line 1 with the lines cleared.
    EXPECT_TRUE(has(1, "w007", "", ""));
    EXPECT_TRUE(has(1, "w007 w008", "", ""));
    EXPECT_TRUE(has(2, "w007 w008", "w009", ""));
    for (const Seen& s : seen)
        EXPECT_LE(s.current, 3);

    surface.setRecording(true);
    surface.clear();
    panel->Redraw(MovePageLines);
    // The line being filled is drawn in the active-line colour.
    bool activeDrawn = false;
    for (const auto& d : surface.callsOf(Kind::Draw))
        if (d.color == 0x000000FFu)
            activeDrawn = true;
    EXPECT_TRUE(activeDrawn);
}

TEST_F(ReadingPanel, RunningRowDropsItsOldestWords) {
    view.setSize(100, 600);
    open("w001 w002 w003 w004 wlongwordlongword w005");
    panel->Settings.setMoveMode(4);
    panel->Settings.setSpeedDelay(0);
    panel->Settings.setWordGap(0);
    panel->StartReading();
    auto row = [] {
        std::vector<std::string> r;
        for (int k = 1; k <= engine::Lines.Count; ++k)
            r.push_back(engine::Lines.Items[k].Text);
        return r;
    };
    std::vector<std::vector<std::string>> rows;
    for (int t = 0; t < 12; ++t) {
        ticks.tick();
        if (rows.empty() || rows.back() != row())
            rows.push_back(row());
    }
    // Two words of 32 pixels fit below 95 (the empty word of the first
    // refill is 0 wide); a third pushes the oldest words out.
    EXPECT_THAT(rows, ElementsAre(std::vector<std::string>{}, std::vector<std::string>{""},
                                  std::vector<std::string>{"", "w001"},
                                  std::vector<std::string>{"", "w001", "w002"},
                                  std::vector<std::string>{"w002", "w003"},
                                  std::vector<std::string>{"w003", "w004"},
                                  // Wider than the panel: the row is emptied down to
                                  // one word and takes it anyway.
                                  std::vector<std::string>{"w004", "wlongwordlongword"},
                                  std::vector<std::string>{"wlongwordlongword", "w005"}));
}

TEST_F(ReadingPanel, TickerGrowsToThePanelWidthThenKeepsItsLength) {
    view.setSize(100, 600);
    open("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    panel->Settings.setMoveMode(5);
    panel->Settings.setSpeedDelay(0);
    panel->Settings.setWordGap(0);
    panel->Settings.setCharCount(1);
    panel->ApplyCharset(0);
    panel->StartReading();
    std::vector<std::size_t> lengths;
    for (int t = 0; t < 45; ++t) {
        ticks.tick();
        lengths.push_back(panel->TickerText().size());
        ASSERT_EQ(engine::Lines.Items[20].Text, panel->TickerText());
    }
    // Six characters per unit (marker and character). Full once the line
    // with the new character measures 75 pixels or more (W - 25): ten
    // characters of 8 pixels; the front unit then goes, so nine remain.
    EXPECT_EQ(lengths.back(), 9u * 6);
    EXPECT_EQ(lengths[lengths.size() - 10], 9u * 6);
    EXPECT_TRUE(panel->TickerFull());
    const std::string& ticker = panel->TickerText();
    EXPECT_EQ(ticker.substr(0, 5), "#&001");
    std::string shown = engine::StripMarkers(ticker);
    EXPECT_EQ(shown.size(), 9u);
    // The newest characters stand at the end of the line.
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    EXPECT_NE(alphabet.find(shown), std::string::npos);

    surface.setRecording(true);
    surface.clear();
    panel->Redraw(MoveTicker);
    EXPECT_EQ(surface.callsOf(Kind::Draw).size(), 9u);
}

TEST_F(ReadingPanel, TickerTakesCharCountCharactersPerFetch) {
    view.setSize(2000, 600);
    open("abcdefghijklmnopqrstuvwxyz");
    panel->Settings.setMoveMode(5);
    panel->Settings.setSpeedDelay(1000);
    panel->Settings.setCharCount(3);
    panel->ApplyCharset(0);
    panel->StartReading();
    // The empty portion of creation takes 100 ticks; then one fetch step
    // takes three chunks: the empty one of the first refill (not kept, the
    // counter rule), "a" and "b"; the repetitions go on after the first
    // completed portion.
    ticks.tick(101);
    EXPECT_TRUE(panel->PortionReady());
    EXPECT_EQ(engine::StripMarkers(panel->TickerText()), "ab");
    // "b" is shown until tick 150 (credit 500 from its second tick).
    ticks.tick(49);
    EXPECT_EQ(engine::StripMarkers(panel->TickerText()), "ab");
    ticks.tick(1);
    EXPECT_EQ(engine::StripMarkers(panel->TickerText()), "abcde");
}

// --- Focus, starting and stopping --------------------------------------------

TEST_F(ReadingPanel, FocusLossHaltsFetchingAndTimingWhenSetToStop) {
    open("раз два три четыре пять шесть");
    panel->Settings.setSpeedDelay(0);
    panel->Settings.setStopOnFocusLoss(1);
    panel->StartReading();
    ticks.tick(4);
    ASSERT_EQ(events.back(), (Event{4, "done"}));
    ASSERT_EQ(panel->portionText(), cp1251("два "));
    const std::size_t before = events.size();
    const int position = reader.PositionText();
    panel->setWindowsFocuse(false);
    ticks.tick(200);
    EXPECT_EQ(events.size(), before) << "nothing drawn, nothing timed";
    // The fetch step of the first unfocused tick runs before its pace step
    // halts fetching: one more portion is assembled, but not shown.
    EXPECT_EQ(panel->portionText(), cp1251("три "));
    EXPECT_EQ(reader.PositionText(), position);
    EXPECT_TRUE(panel->PortionReady());
    EXPECT_EQ(panel->TickCounter(), 0);

    panel->setWindowsFocuse(true);
    ticks.tick();
    ASSERT_EQ(events.size(), before + 2);
    EXPECT_EQ(events[before], (Event{205, "draw " + cp1251("три ")}));
    EXPECT_EQ(events[before + 1], (Event{205, "done"}));

    // With the option clear, reading goes on without the focus.
    panel->Settings.setStopOnFocusLoss(0);
    panel->setWindowsFocuse(false);
    const std::string now = panel->portionText();
    ticks.tick(3);
    EXPECT_NE(panel->portionText(), now);
}

TEST_F(ReadingPanel, TimeTestWithoutAnOpenFileSwitchesReadingOff) {
    // No reader: writing does nothing.
    panel->setTimeTest(true);
    EXPECT_FALSE(panel->TimeTest());
    EXPECT_FALSE(power.isMade());

    // A reader without a file: reading stays off and the request is withdrawn.
    panel->setReadTextFile(&reader);
    power.make();
    panel->setTimeTest(true);
    EXPECT_FALSE(panel->TimeTest());
    EXPECT_FALSE(power.isMade());
    EXPECT_FALSE(reader.TimerIndicatorEnabled());
    panel->StartReading();
    EXPECT_FALSE(panel->paceTimerEnabled());
    const long long presents = view.presents();
    panel->ResetText();
    EXPECT_EQ(view.presents(), presents) << "ResetText needs an open file";
    ticks.tick(10);
    EXPECT_TRUE(events.empty());
}

TEST_F(ReadingPanel, StartStopAndTimeTestSwitchPacingThePowerRequestAndTheIndicator) {
    open("раз два три");
    panel->StartReading();
    EXPECT_TRUE(panel->TimeTest());
    EXPECT_TRUE(power.isMade());
    EXPECT_TRUE(reader.TimerIndicatorEnabled());
    panel->StopReading();
    EXPECT_FALSE(panel->TimeTest());
    EXPECT_FALSE(power.isMade());
    EXPECT_FALSE(reader.TimerIndicatorEnabled());
    panel->setTimeTest(true);
    EXPECT_TRUE(panel->TimeTest());
    EXPECT_TRUE(power.isMade());
    EXPECT_TRUE(reader.TimerIndicatorEnabled());
    // ShowText stops pacing and withdraws, but leaves the indicator alone.
    panel->ShowText(cp1251("Чтение текста окончено!"));
    EXPECT_FALSE(panel->TimeTest());
    EXPECT_FALSE(power.isMade());
    EXPECT_TRUE(reader.TimerIndicatorEnabled());
    // Destroying the panel withdraws the request.
    panel->setTimeTest(true);
    ASSERT_TRUE(power.isMade());
    panel.reset();
    EXPECT_FALSE(power.isMade());
}

TEST_F(ReadingPanel, PaceIntervalIsRoundedUpToWholeTicks) {
    open("раз два три");
    panel->Settings.setSpeedDelay(30);
    panel->setInterval(50); // 3.2 ticks: every 4th tick
    panel->StartReading();
    ticks.tick(12);
    // Three pace steps: 10, 20, 30 units: the empty portion is done at tick 12.
    EXPECT_THAT(events, ElementsAre(Event{12, "done"}));
}

// --- Static page, reset, settings and events ---------------------------------

TEST_F(ReadingPanel, ShowTextDrawsAStaticPageAndResetTextClearsIt) {
    open("раз два три");
    surface.setRecording(true);
    panel->ShowText(cp1251("Чтение текста окончено!"));
    std::vector<std::string> drawn;
    for (const auto& d : surface.callsOf(Kind::Draw))
        drawn.push_back(d.bytes);
    EXPECT_THAT(drawn, ElementsAre(cp1251("Чтение"), cp1251("текста"), cp1251("окончено!")));

    panel->Settings.setSpeedDelay(0);
    panel->StartReading();
    ticks.tick(3);
    ASSERT_FALSE(panel->portionText().empty());
    surface.clear();
    panel->ResetText();
    EXPECT_EQ(panel->portionText(), "");
    EXPECT_EQ(engine::Lines.Count, 0);
    EXPECT_TRUE(surface.callsOf(Kind::Draw).empty());
    EXPECT_EQ(surface.callsOf(Kind::Fill).size(), 1u);
}

TEST_F(ReadingPanel, ApplySettingsSetsColourPositionsAndCharsetWithTheirEvents) {
    open("раз");
    std::vector<std::vector<int>> positions;
    std::vector<std::tuple<TColor, TColor, bool>> colours;
    panel->OnLTWHPosition = [&](TVideoPanelLogic& sender, int l, int t, int r, int b) {
        EXPECT_EQ(&sender, panel.get());
        positions.push_back({l, t, r, b});
    };
    panel->OnSetColor = [&](TVideoPanelLogic&, TColor p, TColor l, bool v) {
        colours.emplace_back(p, l, v);
    };
    TDisplaySettings& s = panel->Settings;
    s.setBackColor(0x00123456);
    s.setMarginLeft(1);
    s.setMarginTop(2);
    s.setMarginRight(3);
    s.setMarginBottom(4);
    TFontBlock font = s.Font();
    font.CharSet = 177;
    s.setFont(font);
    panel->ApplySettings();
    EXPECT_EQ(panel->ColorPanel(), 0x00123456u);
    EXPECT_THAT(colours, ElementsAre(std::make_tuple(0x00123456u, 0u, false)));
    EXPECT_THAT(positions, ElementsAre(std::vector<int>{1, 0, 0, 0}, std::vector<int>{1, 2, 0, 0},
                                       std::vector<int>{1, 2, 3, 0}, std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(engine::GetDefaultCharset(), 177);
    EXPECT_EQ(reader.CharsetMarker(), "#&003");

    panel->setColorLine(0x00ABCDEF);
    panel->setVisibleLine(true);
    EXPECT_EQ(s.LineColor(), 0x00ABCDEFu);
    EXPECT_EQ(s.LineVisible(), 1);
    EXPECT_EQ(colours.back(), std::make_tuple(0x00123456u, 0x00ABCDEFu, true));
    panel->setBottomPosition(9);
    EXPECT_EQ(s.MarginBottom(), 9);

    // The background of every redraw is the panel's colour.
    surface.setRecording(true);
    surface.clear();
    panel->setHhag(7); // also redraws
    ASSERT_EQ(surface.callsOf(Kind::Fill).size(), 1u);
    EXPECT_EQ(surface.callsOf(Kind::Fill)[0].color, 0x00123456u);
}

TEST_F(ReadingPanel, ModeOutsideTheSixFetchesNothingAndDrawsTheBackgroundOnly) {
    open("раз два три");
    panel->Settings.setMoveMode(6);
    panel->Settings.setSpeedDelay(0);
    panel->StartReading();
    surface.setRecording(true);
    ticks.tick(20);
    EXPECT_EQ(panel->portionText(), "");
    EXPECT_EQ(reader.PositionText(), 0) << "nothing was read";
    surface.clear();
    panel->RedrawCurrent();
    EXPECT_EQ(surface.callsOf(Kind::Fill).size(), 1u);
    EXPECT_TRUE(surface.callsOf(Kind::Draw).empty());
}

TEST_F(ReadingPanel, EmptyTextEndsAtOnce) {
    open("");
    panel->Settings.setSpeedDelay(0);
    panel->StartReading();
    ticks.tick(3);
    // Tick 1 times the empty portion; tick 2 meets the end and completes " ".
    EXPECT_THAT(events, ::testing::Contains(Event{2, "end"}));
    EXPECT_EQ(panel->portionText(), " ");
}

// --- Bounded work for any settings record -----------------------------------

// Counts the panel's calls on its reader.
class CountingReader {
public:
    explicit CountingReader(TReadTextFile& reader) : m_reader(reader) {}
    bool ReadWord(std::string& word) {
        ++calls;
        return m_reader.ReadWord(word);
    }
    bool ReadChunk(std::string& chunk, int& count) {
        ++calls;
        return m_reader.ReadChunk(chunk, count);
    }
    void SetCharset(std::uint8_t charset) { m_reader.SetCharset(charset); }
    bool FileOpened() const { return m_reader.FileOpened(); }
    void setTimerIndicatorEnabled(bool on) { m_reader.setTimerIndicatorEnabled(on); }
    long long calls = 0;

private:
    TReadTextFile& m_reader;
};

// Counts what a step measures and draws, on a surface of fixed metrics.
class CountingSurface final : public Surface {
public:
    CountingSurface(int width, int height) : m_inner(width, height) { m_inner.setRecording(false); }
    void selectFont(const TFontBlock& font) override { m_inner.selectFont(font); }
    void releaseFont() override { m_inner.releaseFont(); }
    void setTextColor(std::uint32_t color) override { m_inner.setTextColor(color); }
    void setTransparentBackground() override { m_inner.setTransparentBackground(); }
    TextSize measureText(std::string_view bytes) override {
        ++calls;
        return m_inner.measureText(bytes);
    }
    void drawText(int x, int y, std::string_view bytes) override {
        ++calls;
        m_inner.drawText(x, y, bytes);
    }
    void fillRect(int x, int y, int w, int h, std::uint32_t color) override {
        m_inner.fillRect(x, y, w, h, color);
    }
    int width() const override { return m_inner.width(); }
    int height() const override { return m_inner.height(); }
    int fontDepth() const { return m_inner.fontDepth(); }
    long long calls = 0;

private:
    RecordingSurface m_inner;
};

// A text of short and long words, punctuation, capitals, charset markers and
// a run without a blank longer than the reader's buffer.
std::string hostileText() {
    std::mt19937 rng(7);
    const std::vector<std::string> words = {cp1251("а"),
                                            cp1251("Да,"),
                                            cp1251("слово."),
                                            "abc",
                                            "#&003\xE0\xE1",
                                            "#&001x",
                                            "!",
                                            ";",
                                            cp1251("длинноеслово"),
                                            "x?",
                                            "\x01\x02",
                                            std::string(1500, 'z')};
    std::string text;
    while (text.size() < 40000) {
        text += words[rng() % words.size()];
        text += rng() % 5 == 0 ? "\n" : " ";
    }
    return text;
}

// A record with each field either as the base sets it or at one of the
// values a damaged or hostile file may hold; the movement mode and a short
// delay chosen so that every mode is read a good way.
TDisplaySettings randomRecord(std::mt19937& rng, int index) {
    TDisplaySettings s = baseSettings();
    const std::int32_t ints[] = {0, 1, -1, 2, 5, 20, 500, 100000, 10000000, INT_MAX, INT_MIN};
    for (const FieldInfo& f : allFields()) {
        if (rng() % 2 == 0 || f.type == FieldInfo::Type::FaceName)
            continue;
        std::string value;
        switch (f.type) {
        case FieldInfo::Type::Byte:
            value = std::to_string(std::array{0, 1, 2, 255}[rng() % 4]);
            break;
        case FieldInfo::Type::Word:
            value = std::to_string(std::array{0, 1, 2, 65535}[rng() % 4]);
            break;
        case FieldInfo::Type::Color:
            value = std::to_string(static_cast<std::uint32_t>(rng()));
            break;
        default:
            value = std::to_string(ints[rng() % std::size(ints)]);
            break;
        }
        EXPECT_TRUE(setFieldValueText(s, f, value)) << f.name;
    }
    s.setMoveMode(index % 8 < 6 ? index % 8 : static_cast<std::int32_t>(rng()));
    s.setSpeedDelay(static_cast<std::int32_t>(rng() % 4));
    if (rng() % 4 != 0)
        s.setPauseOn(0); // else a long pause may take every step
    return s;
}

// The panel of the bounded-work checks, and what one step of it may do.
// Modes 0, 4 and 5: a table of at most 500 entries laid out or measured, a
// running-line step measures each new unit once; lines of modes 1 to 3 of at
// most W bytes are measured and drawn piece by piece.
constexpr int BoundedW = 120;
constexpr int BoundedH = 90;
constexpr long long FetchBound = 4LL * BoundedW + 2LL * engine::Tstroki::Capacity + 10;
constexpr long long PaceBound =
    static_cast<long long>(engine::Tstroki::Capacity) * (BoundedW + 2) + 10;

struct WorstSteps {
    long long fetch = 0;
    long long pace = 0;
};

// Reads the text in `path` with `settings` for up to 400 steps: no step asks
// the reader more than once (a running-line step at most a panel width of
// characters) nor measures and draws beyond the bounds above, and the lines
// being built stay within their limits. Work is counted, not timed.
void readWithBoundedSteps(const std::string& path, const TDisplaySettings& settings,
                          const std::string& label, WorstSteps& worst) {
    resetEngine();
    TReadTextFile reader;
    reader.setFileName(path);
    reader.OpenText();
    ASSERT_TRUE(reader.FileOpened());
    CountingReader counting(reader);
    CountingSurface surface(BoundedW, BoundedH);
    SurfacePanelView view(surface, BoundedW, BoundedH);
    ManualTickSource ticks; // the steps are run by hand, in a tick's order
    TVideoPanelLogic panel(ticks, view);
    panel.setReadTextFile(&counting);
    panel.Settings = settings;
    panel.setHhag(panel.Settings.WordGap());
    panel.setVhag(panel.Settings.LineGap());
    panel.ApplySettings();
    panel.setWindowsFocuse(true);
    panel.StartReading();
    const std::int32_t mode = panel.Settings.MoveMode();
    for (int step = 0; step < 400; ++step) {
        counting.calls = 0;
        surface.calls = 0;
        panel.FetchStep();
        ASSERT_LE(counting.calls, mode == 5 ? panel.tickerCharsPerStep() : 1)
            << label << " step " << step;
        ASSERT_LE(surface.calls, FetchBound) << label << " step " << step;
        worst.fetch = std::max(worst.fetch, surface.calls);
        surface.calls = 0;
        if (panel.paceTimerEnabled())
            panel.PaceStep();
        if (panel.blankTimerEnabled())
            panel.BlankStep();
        ASSERT_LE(surface.calls, PaceBound) << label << " step " << step;
        worst.pace = std::max(worst.pace, surface.calls);
        // A new line begins with one word of the reader (at most 999 bytes).
        ASSERT_LE(engine::CurrentLine.Text.size(),
                  std::max<std::size_t>(panel.lineByteLimit(), 999));
        ASSERT_LE(panel.TickerText().size(), panel.tickerByteLimit() + 6);
        ASSERT_LE(panel.Accumulator().size(), engine::PortionCapacity + 1001u);
        ASSERT_EQ(surface.fontDepth(), 0);
        if (panel.readerEnded())
            break;
    }
}

// Some hundreds of records, each read for a few hundred steps with bounded
// work.
TEST(ReadingPanelRecords, EveryStepDoesBoundedWorkWhateverTheRecord) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("text.txt")).toStdString();
    std::ofstream(path, std::ios::binary) << hostileText();
    std::mt19937 rng(2024);
    WorstSteps worst;
    for (int index = 0; index < 300; ++index) {
        readWithBoundedSteps(path, randomRecord(rng, index), "record " + std::to_string(index),
                             worst);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    std::printf("most calls on the surface in one step: fetch %lld (bound %lld), pace %lld "
                "(bound %lld)\n",
                worst.fetch, FetchBound, worst.pace, PaceBound);
}

// A text that fuzzing timed over its step budget with the usual record (a
// run of NULs with a backspace among words; the wall clock of a loaded
// machine, it turned out): in every movement mode its steps are as bounded.
TEST(ReadingPanelRecords, ATextOfNulsStepsAsAnyOther) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("text.txt")).toStdString();
    std::ofstream(path, std::ios::binary) << cp1251("Один два три, ") + std::string(19, '\0') +
                                                 "\x08" + std::string(43, '\0') + cp1251("к.") +
                                                 "\r\n";
    WorstSteps worst;
    for (std::int32_t mode = 0; mode <= 5; ++mode) {
        TDisplaySettings settings = baseSettings();
        settings.setMoveMode(mode);
        readWithBoundedSteps(path, settings, "mode " + std::to_string(mode), worst);
    }
}

// --- Ticks held by a real-time source ----------------------------------------

// A reading text of short sentences: words repeated near each other,
// capitals, commas and stops, and a double blank now and then.
std::string heldTicksText() {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += cp1251("Он шёл домой, и дом был далеко.  Дождь, дождь и ветер! Куда идти? Домой; "
                       "домой. ");
    return text;
}

// What an event may change between two ticks.
void applyInput(TVideoPanelLogic& panel, std::mt19937& rng) {
    TDisplaySettings& s = panel.Settings;
    switch (rng() % 8) {
    case 0:
        panel.setWindowsFocuse(!panel.WindowsFocuse());
        break;
    case 1:
        s.setSpeedDelay(static_cast<std::int32_t>(rng() % 150));
        break;
    case 2:
        s.setPauseOn(s.PauseOn() != 0 ? 0 : 1);
        break;
    case 3:
        panel.setInterval(static_cast<int>(rng() % 120));
        break;
    case 4:
        panel.setTimeTest(!panel.TimeTest());
        break;
    case 5:
        panel.RedrawCurrent(); // a paint
        break;
    case 6:
        s.setStopOnFocusLoss(s.StopOnFocusLoss() != 0 ? 0 : 1);
        break;
    default:
        s.setPauseLength(static_cast<std::int32_t>(rng() % 6));
        break;
    }
}

struct Hops {
    long long wakes = 0;
    long long loud = 0; // wakes for a tick that read or drew
    long long ticks = 0;
    long long portions = 0;
};

// Reads `path` with `settings` as the real-time source does when nothing
// else runs: before each wake the ticks the timers spare are held, then
// they run, then the tick woken for. No held tick may ask the reader,
// measure or draw. With `inputs`, an input now and then cuts a hold short,
// as an event does, and changes something.
void readInHops(const std::string& path, const TDisplaySettings& settings, int width, int height,
                int interval, long long ticksToRun, std::mt19937* inputs, const std::string& label,
                Hops& hops, int ringFilled = 0) {
    resetEngine();
    for (int i = 0; i < ringFilled; ++i) // slots of the recent-word ring already used
        engine::PushRecentWord("w" + std::to_string(i));
    TReadTextFile reader;
    reader.setFileName(path);
    reader.OpenText();
    ASSERT_TRUE(reader.FileOpened());
    CountingReader counting(reader);
    CountingSurface surface(width, height);
    SurfacePanelView view(surface, width, height);
    ManualTickSource ticks;
    TVideoPanelLogic panel(ticks, view);
    panel.setReadTextFile(&counting);
    panel.Settings = settings;
    panel.setHhag(panel.Settings.WordGap());
    panel.setVhag(panel.Settings.LineGap());
    panel.ApplySettings();
    panel.setInterval(interval);
    panel.setWindowsFocuse(true);
    PanelTrace trace;
    trace.portionDone = [&] { ++hops.portions; };
    panel.setTrace(std::move(trace));
    panel.StartReading();
    while (ticks.tickCount() < ticksToRun && !panel.readerEnded()) {
        std::int64_t held = ticks.deferrableTicks(SteadyTickSource::MaxHeldTicks);
        const bool input = inputs && (*inputs)() % 6 == 0;
        if (input)
            held = static_cast<std::int64_t>((*inputs)() % static_cast<std::uint64_t>(held + 1));
        for (std::int64_t i = 0; i < held; ++i) {
            counting.calls = 0;
            surface.calls = 0;
            const long long presents = view.presents();
            ticks.tick();
            ASSERT_EQ(counting.calls, 0) << label << ", held tick " << ticks.tickCount();
            ASSERT_EQ(surface.calls, 0) << label << ", held tick " << ticks.tickCount();
            ASSERT_EQ(view.presents(), presents) << label << ", held tick " << ticks.tickCount();
        }
        if (input) {
            applyInput(panel, *inputs);
            continue;
        }
        counting.calls = 0;
        const long long presents = view.presents();
        ticks.tick();
        ++hops.wakes;
        if (counting.calls > 0 || view.presents() != presents)
            ++hops.loud;
    }
    hops.ticks = ticks.tickCount();
}

// Whatever the record and whatever comes between the ticks, the ticks the
// panel spares neither draw nor read.
TEST(ReadingPanelHolds, HeldTicksNeitherDrawNorReadWhateverTheRecord) {
    QTemporaryDir dir;
    const std::string hostile = dir.filePath(QStringLiteral("hostile.txt")).toStdString();
    std::ofstream(hostile, std::ios::binary) << hostileText();
    const std::string plain = dir.filePath(QStringLiteral("plain.txt")).toStdString();
    std::ofstream(plain, std::ios::binary) << heldTicksText();
    std::mt19937 rng(2026);
    for (int index = 0; index < 200; ++index) {
        TDisplaySettings s = randomRecord(rng, index);
        if (index % 2 == 0) { // paced slowly enough to hold (or a credit that slows), pauses
            s.setSpeedDelay(static_cast<std::int32_t>(rng() % 240) - 120);
            s.setDelayStop(static_cast<std::int32_t>(rng() % 30));
            s.setDelayComma(static_cast<std::int32_t>(rng() % 30));
            s.setDelayCapital(static_cast<std::int32_t>(rng() % 30));
            s.setPauseOn(static_cast<std::uint8_t>(rng() % 2));
            s.setPauseLength(static_cast<std::int32_t>(rng() % 8) - 1);
        }
        Hops hops;
        // Some begin with the ring nearly full: the empty word stops counting as recent.
        const int ringFilled = index % 4 < 2 ? 960 + static_cast<int>(rng() % 40) : 0;
        readInHops(index % 3 == 0 ? hostile : plain, s, BoundedW, BoundedH,
                   static_cast<int>(rng() % 4) * 20, 600, &rng, "record " + std::to_string(index),
                   hops, ringFilled);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Reading as one normally does, the source wakes for the ticks that read
// or draw (once a portion of one word), and once a second besides.
TEST(ReadingPanelHolds, ReadingWakesForTheTicksThatReadOrDraw) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("text.txt")).toStdString();
    std::ofstream(path, std::ios::binary) << heldTicksText();
    struct Case {
        const char* name;
        std::function<void(TDisplaySettings&)> set;
        double wakesAPortion; // at most, beyond a wake a second; 0: not bounded by it
    };
    const Case cases[] = {
        {"one word a portion", [](TDisplaySettings&) {}, 1},
        {"three words a portion", [](TDisplaySettings& s) { s.setShowUnit(UnitThreeWords); }, 3},
        {"sentences, slow",
         [](TDisplaySettings& s) {
             s.setShowUnit(UnitSentence);
             s.setSpeedDelay(400);
         },
         0},
        {"blank pauses",
         [](TDisplaySettings& s) {
             s.setPauseOn(1);
             s.setPauseLength(5);
         },
         2},
        {"rising lines", [](TDisplaySettings& s) { s.setMoveMode(MoveRisingLines); }, 1},
        {"word row", [](TDisplaySettings& s) { s.setMoveMode(MoveWordRow); }, 1},
        {"running line",
         [](TDisplaySettings& s) {
             s.setMoveMode(MoveTicker);
             s.setCharCount(1);
         },
         1},
        {"slow pace timer", [](TDisplaySettings&) {}, 2},
    };
    for (const Case& c : cases) {
        TDisplaySettings s = baseSettings();
        s.setSpeedDelay(100);
        c.set(s);
        Hops hops;
        readInHops(path, s, 800, 600, std::string(c.name) == "slow pace timer" ? 50 : 1, 3000,
                   nullptr, c.name, hops);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_GT(hops.portions, 20) << c.name;
        const double aSecond = static_cast<double>(hops.ticks) / TicksPerSecond + 12;
        const std::string got = std::to_string(hops.wakes) + " wakes, " +
                                std::to_string(hops.loud) + " to read or draw, " +
                                std::to_string(hops.portions) + " portions, " +
                                std::to_string(hops.ticks) + " ticks";
        EXPECT_LE(static_cast<double>(hops.wakes), static_cast<double>(hops.loud) + aSecond)
            << c.name << ": " << got;
        if (c.wakesAPortion > 0) {
            EXPECT_LE(static_cast<double>(hops.wakes),
                      c.wakesAPortion * static_cast<double>(hops.portions) + aSecond)
                << c.name << ": " << got;
        }
    }
}

// The panel on the real-time source, on a clock of the test's, against the
// same panel ticked by hand: the same portions, drawn and completed at the
// same ticks, with inputs in the middle of held ticks (the focus lost and
// back with StopOnFocusLoss, the speed changed, reading stopped and
// started, a pause switched on); everything drawn and read at the time of
// its own tick, and far fewer wakes than ticks.
TEST(ReadingPanelHolds, OnTheRealTimeSourceThePacingIsThatOfTicksByHand) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("text.txt")).toStdString();
    std::ofstream(path, std::ios::binary) << heldTicksText();
    struct Input {
        std::int64_t afterTick;
        std::function<void(TVideoPanelLogic&)> apply;
    };
    const std::vector<Input> inputs = {
        {37, [](TVideoPanelLogic& p) { p.setWindowsFocuse(false); }},
        {90, [](TVideoPanelLogic& p) { p.setWindowsFocuse(true); }},
        {123, [](TVideoPanelLogic& p) { p.Settings.setSpeedDelay(160); }},
        {201, [](TVideoPanelLogic& p) { p.StopReading(); }},
        {260, [](TVideoPanelLogic& p) { p.StartReading(); }},
        {333,
         [](TVideoPanelLogic& p) {
             p.Settings.setPauseOn(1);
             p.Settings.setPauseLength(4);
         }},
        {334, [](TVideoPanelLogic& p) { p.RedrawCurrent(); }},
        {410, [](TVideoPanelLogic& p) { p.setInterval(40); }},
    };
    constexpr std::int64_t TicksToRun = 600;
    constexpr std::chrono::nanoseconds Tick{1'000'000'000 / TicksPerSecond};

    struct Run {
        std::vector<Event> events;
        long long wakes = 0;
        long long offTime = 0; // reads and draws away from their tick's time
    };
    const auto read = [&](bool realTime, Run& run) {
        resetEngine();
        TReadTextFile reader;
        reader.setFileName(path);
        reader.OpenText();
        ASSERT_TRUE(reader.FileOpened());
        const auto origin = std::chrono::steady_clock::time_point(std::chrono::hours(2));
        auto now = origin;
        ManualTickSource manual;
        SteadyTickSource steady(nullptr, [&] { return now; });
        TickSource& ticks = realTime ? static_cast<TickSource&>(steady) : manual;
        // Reads and draws happen within their tick's slot of time.
        const auto onTime = [&] {
            const auto slot = origin + ticks.tickCount() * Tick;
            if (realTime && (now < slot || now >= slot + Tick))
                ++run.offTime;
        };
        struct TimedReader : CountingReader {
            using CountingReader::CountingReader;
            std::function<void()> seen;
            bool ReadWord(std::string& word) {
                seen();
                return CountingReader::ReadWord(word);
            }
            bool ReadChunk(std::string& chunk, int& count) {
                seen();
                return CountingReader::ReadChunk(chunk, count);
            }
        } timed(reader);
        timed.seen = onTime;
        RecordingSurface surface(800, 600);
        surface.setRecording(false);
        struct TimedView final : PanelView {
            RecordingSurface& s;
            std::function<void()> seen;
            explicit TimedView(RecordingSurface& surface) : s(surface) {}
            Surface& offscreen() override { return s; }
            int panelWidth() const override { return 800; }
            int panelHeight() const override { return 600; }
            int borderWidth() const override { return 1; }
            void present(int, int) override { seen(); }
        } view(surface);
        view.seen = onTime;
        TVideoPanelLogic panel(ticks, view);
        panel.setReadTextFile(&timed);
        panel.Settings = baseSettings();
        panel.Settings.setSpeedDelay(100);
        panel.Settings.setStopOnFocusLoss(1);
        panel.setInterval(1);
        panel.setWindowsFocuse(true);
        PanelTrace trace;
        const auto log = [&](const std::string& what) {
            run.events.push_back({ticks.tickCount(), what});
        };
        trace.paceRedraw = [&](const std::string& p) { log("draw " + p); };
        trace.portionDone = [&] { log("done"); };
        trace.blankSwitched = [&](bool on) { log(on ? "blank" : "unblank"); };
        panel.setTrace(std::move(trace));
        panel.StartReading();

        struct Receiver : QObject {
            std::function<void()> handle;
            bool event(QEvent* e) override {
                if (e->type() != QEvent::User)
                    return QObject::event(e);
                handle();
                return true;
            }
        } receiver;
        std::size_t next = 0;
        receiver.handle = [&] { inputs[next++].apply(panel); };
        if (!realTime) {
            for (const Input& in : inputs) {
                manual.tick(static_cast<int>(in.afterTick - manual.tickCount()));
                in.apply(panel);
            }
            manual.tick(static_cast<int>(TicksToRun - manual.tickCount()));
            return;
        }
        steady.start();
        while (steady.tickCount() < TicksToRun) {
            steady.holdTicks(); // the loop is about to sleep
            if (next < inputs.size() && inputs[next].afterTick < steady.wakeTick()) {
                // An event half-way through the tick's slot.
                now = origin + inputs[next].afterTick * Tick + Tick / 2;
                QEvent event(QEvent::User);
                QCoreApplication::sendEvent(&receiver, &event);
                continue;
            }
            now = origin + steady.wakeTick() * Tick + Tick / 5;
            steady.wakeUp();
            ++run.wakes;
        }
        EXPECT_EQ(next, inputs.size());
    };
    Run byHand;
    Run realTime;
    read(false, byHand);
    read(true, realTime);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The hand-ticked run ends at tick 600, the real-time one at its first wake from there.
    std::erase_if(realTime.events, [&](const Event& e) { return e.tick > TicksToRun; });
    EXPECT_EQ(realTime.events, byHand.events);
    EXPECT_EQ(realTime.offTime, 0);
    EXPECT_LT(realTime.wakes, TicksToRun / 3);
    EXPECT_GT(std::count_if(byHand.events.begin(), byHand.events.end(),
                            [](const Event& e) { return e.what == "done"; }),
              40);
}

} // namespace
} // namespace tvx

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the power request's bus needs one
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
