#pragma once
// The tick source that paces every timer of the reader.
//
// Ticks come 64 times a second (15.625 ms apart) on a monotonic clock; a late
// tick is not caught up. A timer's requested period in milliseconds is rounded
// up to whole ticks, so speeds that were set for millisecond timers behave the
// same on every machine. Tests drive a ManualTickSource by hand.
// Everything here runs on the user-interface thread.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace tvx {

inline constexpr int TicksPerSecond = 64;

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

private:
    friend class TickSource;
    TickSource* m_source;
    std::function<void()> m_handler;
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

// Ticks in real time from the Qt event loop.
class SteadyTickSource : public QObject, public TickSource {
    Q_OBJECT
public:
    explicit SteadyTickSource(QObject* parent = nullptr);
    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

private:
    void onTimer();
    void scheduleNext();
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_origin;
    std::int64_t m_nextTick = 1; // grid index of the next tick due
};

} // namespace tvx
