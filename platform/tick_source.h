#pragma once
// The tick source that paces every timer of the reader.
//
// Ticks come 64 times a second (15.625 ms apart) on a monotonic clock; a late
// tick is not caught up. A timer's requested period in milliseconds is rounded
// up to whole ticks, so speeds that were set for millisecond timers behave the
// same on every machine. Tests drive a ManualTickSource by hand.
//
// A timer may say how many of the coming ticks its runs can wait
// (setDeferrable). While no enabled timer needs the next ticks on time, the
// real-time source sleeps through them and runs them later, in order and
// each one, when it wakes, or before it lets the next event through: every
// handler sees the state it would have seen, and the program wakes once
// where it woke for every tick.
// Everything here runs on the user-interface thread.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace tvx {

inline constexpr int TicksPerSecond = 64;
// A count of deferrable ticks that sets no bound.
inline constexpr std::int64_t NoTickLimit = std::numeric_limits<std::int64_t>::max();

// Whole ticks for a period in milliseconds, rounded up, at least 1.
int ticksForPeriod(int milliseconds);

class TickSource;

// A periodic timer on a tick source. It unregisters itself when destroyed;
// one that outlives its source never runs again and may still be destroyed.
// TickTimer's `enabled` argument.
inline constexpr bool TimerRunning = true;
inline constexpr bool TimerStopped = false;

class TickTimer {
public:
    TickTimer(TickSource& source, std::function<void()> handler, int periodMs = 1,
              bool enabled = false);
    ~TickTimer();
    TickTimer(const TickTimer&) = delete;
    TickTimer& operator=(const TickTimer&) = delete;

    // Enabling a disabled timer restarts the count: the first event comes one
    // period later. Enabling it again while it runs changes nothing.
    void setEnabled(bool enabled);
    bool enabled() const { return m_enabled; }
    // A new period restarts the count; the same period again changes nothing.
    void setInterval(int milliseconds);
    int interval() const { return m_intervalMs; }
    int periodTicks() const { return m_periodTicks; }
    // The coming tick of its next run while enabled: 1 for the next tick.
    int countdown() const { return m_countdown; }

    // `ticks` tells how many of the coming ticks (the next one first) may
    // pass before this timer must run on time: until then its runs, and the
    // runs of timers they switch on, change only state that timer handlers
    // and event handlers read (nothing drawn, nothing outside the program).
    // Unset, every run is due on time.
    void setDeferrable(std::function<std::int64_t()> ticks) { m_deferrable = std::move(ticks); }

private:
    friend class TickSource;
    TickSource* m_source;
    std::function<void()> m_handler;
    std::function<std::int64_t()> m_deferrable;
    int m_intervalMs;
    int m_periodTicks;
    int m_countdown;
    bool m_enabled;
};

class TickSource {
public:
    virtual ~TickSource();
    TickSource() = default;
    TickSource(const TickSource&) = delete;
    TickSource& operator=(const TickSource&) = delete;

    // Ticks run so far.
    std::int64_t tickCount() const { return m_tickCount; }
    // How many of the coming ticks no enabled timer needs on time, at most
    // `limit`: a timer without a deferrable count needs the tick of its next run.
    std::int64_t deferrableTicks(std::int64_t limit) const;

protected:
    // One tick: every timer that is enabled when its turn comes and whose
    // period is over runs, in the order the timers were created. A timer
    // enabled by an earlier handler of the same tick may run in that tick.
    void runTick();

private:
    friend class TickTimer;
    void add(TickTimer* timer);
    void remove(TickTimer* timer);
    std::vector<TickTimer*> m_timers;
    std::int64_t m_tickCount = 0;
    bool m_inTick = false;
};

// Ticks only when told to: for tests and simulations.
class ManualTickSource : public TickSource {
public:
    void tick(int count = 1) {
        for (int i = 0; i < count; ++i)
            runTick();
    }
};

// Ticks in real time from the Qt event loop: tick k is due k tick lengths
// after start().
//
// Before the loop sleeps, the source asks its timers how many ticks can
// wait and holds those: it wakes for the first tick after them and then
// runs the held ticks and that one. Any event that reaches an object of the
// application first runs the held ticks whose time has come and ends the
// hold (the event may change what the rest would do); the next sleep holds
// anew. A tick woken for late runs once, however late, as before; held ticks
// each run. Without an application object nothing is held.
class SteadyTickSource : public QObject, public TickSource {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Ticks held at most: the source wakes at least once a second.
    static constexpr std::int64_t MaxHeldTicks = TicksPerSecond;

    // `clock` (the steady clock by default) says what time it is.
    explicit SteadyTickSource(QObject* parent = nullptr, Clock clock = {});
    ~SteadyTickSource() override;
    void start();
    void stop();
    bool isRunning() const { return m_started; }

    // Grid index of the next tick to run, and of the tick the source wakes
    // for; the ticks between are held.
    std::int64_t nextTick() const { return m_nextTick; }
    std::int64_t wakeTick() const { return m_wakeTick; }
    // What the source's timer runs; tests with a clock of their own call it
    // at the wake tick's time.
    void wakeUp();
    // What the source does before the loop sleeps: holds the ticks its
    // timers can spare.
    void holdTicks();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::int64_t dueTick() const;
    void runTicks(std::int64_t count);
    void catchUp();
    void arm();
    Clock m_clock;
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_origin;
    std::int64_t m_nextTick = 1; // grid index of the next tick due
    std::int64_t m_wakeTick = 1; // grid index the timer is set for, >= m_nextTick
    bool m_started = false;
    bool m_canHold = false; // events are watched and the loop's sleep is seen
    bool m_inTicks = false;
    bool m_holdAgain = true; // something may have changed since the last hold
};

} // namespace tvx
