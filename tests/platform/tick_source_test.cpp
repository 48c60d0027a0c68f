#include "platform/tick_source.h"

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

} // namespace
} // namespace tvx
