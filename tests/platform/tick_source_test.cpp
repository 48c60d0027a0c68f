#include "platform/tick_source.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tvx {
namespace {

TEST(TickSource, PeriodsRoundUpToWholeTicks) {
    const std::pair<int, int> rows[] = {{0, 1},   {1, 1},    {15, 1},   {16, 2},
                                        {100, 7}, {500, 32}, {1000, 64}};
    for (auto [ms, ticks] : rows)
        EXPECT_EQ(ticksForPeriod(ms), ticks) << ms;
}

TEST(TickSource, TimersRunInCreationOrderAndMayStartInTheSameTick) {
    ManualTickSource src;
    std::string log;
    TickTimer* third = nullptr;
    TickTimer first(
        src,
        [&] {
            log += 'a';
            third->setEnabled(true);
        },
        1, true);
    TickTimer second(
        src, [&] { log += 'b'; }, 500, TimerRunning); // 32 ticks
    TickTimer late(src, [&] {
        log += 'c';
        third->setEnabled(false);
    });
    third = &late;
    src.tick(3);
    EXPECT_EQ(log, "acacac");
    src.tick(29);
    EXPECT_EQ(log.find('b'), log.size() - 2); // the 32-tick timer runs on tick 32
    src.tick(1);
    first.setEnabled(false);
    src.tick(40);
    EXPECT_EQ(std::count(log.begin(), log.end(), 'b'), 2);
}

// A timer that runs keeps its countdown when it is enabled again or given the
// same period again, however often: a handler that enables it on every tick
// must not keep it from ever coming. A new period, or enabling a stopped
// timer, starts the countdown afresh.
TEST(TickSource, EnablingARunningTimerAgainDoesNotRestartIt) {
    struct Case {
        const char* name;
        std::function<void(TickTimer&)> againEveryTick;
        bool keepsCounting;
    };
    const Case cases[] = {
        {"enabled again", [](TickTimer& t) { t.setEnabled(true); }, true},
        {"same period again", [](TickTimer& t) { t.setInterval(100); }, true},
        {"stopped and enabled",
         [](TickTimer& t) {
             t.setEnabled(false);
             t.setEnabled(true);
         },
         false},
        {"new period", [](TickTimer& t) { t.setInterval(t.interval() == 100 ? 101 : 100); }, false},
    };
    for (const Case& c : cases) {
        ManualTickSource src;
        std::vector<std::int64_t> events;
        TickTimer timer(
            src, [&] { events.push_back(src.tickCount()); }, 100, TimerRunning); // 7 ticks
        TickTimer meddler(
            src, [&] { c.againEveryTick(timer); }, 1, TimerRunning);
        src.tick(20);
        if (c.keepsCounting)
            EXPECT_EQ(events, (std::vector<std::int64_t>{7, 14})) << c.name;
        else
            EXPECT_TRUE(events.empty()) << c.name;
    }
}

TEST(TickSource, TimerDestroyedInsideATickIsSkipped) {
    ManualTickSource src;
    int runs = 0;
    auto victim = std::make_unique<TickTimer>(
        src, [&] { ++runs; }, 1, TimerRunning);
    TickTimer killer(
        src, [&] { victim.reset(); }, 1, TimerRunning);
    src.tick(2);
    EXPECT_EQ(runs, 1);
}

TEST(TickSource, DeferrableTicksAreTheFewestAnEnabledTimerSpares) {
    ManualTickSource src;
    TickTimer counted(
        src, [] {}, 100, TimerRunning); // 7 ticks: it needs the 7th
    TickTimer sparing(
        src, [] {}, 1, TimerRunning);
    std::int64_t spared = 20;
    sparing.setDeferrable([&] { return spared; });
    TickTimer stopped(src, [] {}); // disabled: no say
    EXPECT_EQ(src.deferrableTicks(100), 6);
    src.tick(2);
    EXPECT_EQ(src.deferrableTicks(100), 4);
    spared = 1;
    EXPECT_EQ(src.deferrableTicks(100), 1);
    spared = -3;
    EXPECT_EQ(src.deferrableTicks(100), 0);
    spared = 20;
    counted.setEnabled(false);
    EXPECT_EQ(src.deferrableTicks(100), 20);
    EXPECT_EQ(src.deferrableTicks(8), 8);
    stopped.setEnabled(true); // every tick, and nothing said
    EXPECT_EQ(src.deferrableTicks(100), 0);
}

// The real-time source on a clock of the test's: it holds the ticks its
// timers spare before the loop sleeps, and runs them when it wakes or when
// an event comes first.
class HeldTicks : public ::testing::Test {
protected:
    static constexpr std::chrono::nanoseconds Tick{1'000'000'000 / TicksPerSecond};

    HeldTicks()
        : source(nullptr, [this] { return now; }),
          timer(
              source,
              [this] {
                  runs.push_back({source.tickCount(), now});
              },
              1, TimerRunning) {
        timer.setDeferrable([this] { return spared; });
        source.start();
    }
    // Time of grid index `tick`, plus `part` of a tick.
    std::chrono::steady_clock::time_point at(std::int64_t tick, double part = 0) const {
        return origin + tick * Tick +
               std::chrono::nanoseconds(static_cast<long long>(part * 1e9 / TicksPerSecond));
    }
    std::vector<std::int64_t> ranTicks() const {
        std::vector<std::int64_t> out;
        for (const auto& r : runs)
            out.push_back(r.first);
        return out;
    }

    static int argc;
    static char* argv[];
    QCoreApplication app{argc, argv}; // the source watches its events
    std::chrono::steady_clock::time_point origin{std::chrono::hours(1)};
    std::chrono::steady_clock::time_point now = origin;
    std::int64_t spared = 5;
    SteadyTickSource source;
    TickTimer timer;
    std::vector<std::pair<std::int64_t, std::chrono::steady_clock::time_point>> runs;
};
int HeldTicks::argc = 1;
char* HeldTicks::argv[] = {const_cast<char*>("tick_source_test"), nullptr};

TEST_F(HeldTicks, HeldTicksEachRunOnWakingThenTheTickWokenFor) {
    source.holdTicks();
    EXPECT_EQ(source.nextTick(), 1);
    EXPECT_EQ(source.wakeTick(), 6); // ticks 1..5 held
    now = at(6, 0.1);
    source.wakeUp();
    EXPECT_EQ(ranTicks(), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(source.nextTick(), 7);
    EXPECT_EQ(source.wakeTick(), 7);
    // Nothing spared: one tick a wake, as without holds.
    spared = 0;
    source.holdTicks();
    EXPECT_EQ(source.wakeTick(), 7);
    // No second hold before something happens.
    spared = 5;
    source.holdTicks();
    EXPECT_EQ(source.wakeTick(), 7);
}

TEST_F(HeldTicks, ALateWakeRunsTheHeldTicksAndOnceForTheLateOnes) {
    source.holdTicks();
    now = at(9, 0.5); // woken for 6, at 9
    source.wakeUp();
    EXPECT_EQ(ranTicks(), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(source.nextTick(), 10);
    // A next tick already late when the loop sleeps is not held.
    now = at(10, 0.2);
    source.holdTicks();
    EXPECT_EQ(source.wakeTick(), 10);
}

TEST_F(HeldTicks, AnEventRunsTheHeldTicksDueAndEndsTheHold) {
    source.holdTicks();
    std::int64_t ticksSeenByTheEvent = -1;
    struct Watch : QObject {
        std::function<void()> seen;
        bool event(QEvent* e) override {
            if (e->type() == QEvent::User)
                seen();
            return QObject::event(e);
        }
    } watch;
    watch.seen = [&] { ticksSeenByTheEvent = source.tickCount(); };
    now = at(3, 0.5);
    QEvent user(QEvent::User);
    QCoreApplication::sendEvent(&watch, &user);
    EXPECT_EQ(ticksSeenByTheEvent, 3); // ticks 1..3 ran before it
    EXPECT_EQ(source.nextTick(), 4);
    EXPECT_EQ(source.wakeTick(), 4); // the rest is due on time
    for (const auto& r : runs)
        EXPECT_EQ(r.second, at(3, 0.5));
    // The next sleep holds anew, from tick 4.
    source.holdTicks();
    EXPECT_EQ(source.wakeTick(), 9);
    // An event before any held tick is due runs none.
    now = at(3, 0.9);
    QCoreApplication::sendEvent(&watch, &user);
    EXPECT_EQ(source.tickCount(), 3);
    EXPECT_EQ(source.wakeTick(), 4);
}

TEST_F(HeldTicks, AtMostASecondIsHeldAndAStoppedSourceRunsNothing) {
    spared = NoTickLimit;
    source.holdTicks();
    EXPECT_EQ(source.wakeTick(), 1 + SteadyTickSource::MaxHeldTicks);
    source.stop();
    now = at(100);
    source.wakeUp();
    EXPECT_TRUE(runs.empty());
}

} // namespace
} // namespace tvx
