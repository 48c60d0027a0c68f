/*
 * Runs timers by counting down whole ticks, and drives the ticks in real time from one single-shot
 * Qt timer. Timers register with their source by plain pointer, and whichever of the two goes
 * first detaches from the other. The real-time source arms for m_wakeTick, which equals m_nextTick
 * unless ticks are held. holdTicks() moves it later before the loop sleeps; wakeUp(), or catchUp()
 * ahead of an event, then runs the held ticks that are due.
 */
#include "platform/tick_source.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <algorithm>

namespace tvx {

namespace {
constexpr std::chrono::nanoseconds TickLength{1'000'000'000 / TicksPerSecond};
}

int ticksForPeriod(int ms) {
    if (ms <= 0)
        return 1;
    // Adding 999 rounds up: 15 ms gives 1959 / 1000 = 1 tick, 16 ms gives 2023 / 1000 = 2. The
    // wide type keeps the product from overflowing.
    const long long ticks = (static_cast<long long>(ms) * TicksPerSecond + 999) / 1000;
    return static_cast<int>(std::max(1LL, ticks));
}

TickTimer::TickTimer(TickSource& source, std::function<void()> handler, int periodMs, bool enabled)
    : m_source(&source), m_handler(std::move(handler)), m_intervalMs(periodMs),
      m_periodTicks(ticksForPeriod(periodMs)), m_countdown(m_periodTicks), m_enabled(enabled) {
    m_source->add(this);
}

TickTimer::~TickTimer() {
    if (m_source) // null once the source has gone
        m_source->remove(this);
}

void TickTimer::setEnabled(bool enabled) {
    if (enabled && !m_enabled)
        m_countdown = m_periodTicks;
    m_enabled = enabled;
}

void TickTimer::setInterval(int ms) {
    if (ms == m_intervalMs)
        return; // the same period again does not restart the count
    m_intervalMs = ms;
    m_periodTicks = ticksForPeriod(ms);
    m_countdown = m_periodTicks;
}

TickSource::~TickSource() {
    for (TickTimer* t : m_timers)
        if (t)
            t->m_source = nullptr;
}

void TickSource::add(TickTimer* timer) {
    m_timers.push_back(timer);
}

void TickSource::remove(TickTimer* timer) {
    auto it = std::find(m_timers.begin(), m_timers.end(), timer);
    if (it == m_timers.end())
        return;
    // Erasing during a tick would shift later timers under runTick()'s index and make it skip one.
    if (m_inTick)
        *it = nullptr; // compacted after the tick
    else
        m_timers.erase(it);
}

std::int64_t TickSource::deferrableTicks(std::int64_t limit) const {
    std::int64_t ticks = limit;
    for (const TickTimer* t : m_timers) {
        if (!t || !t->m_enabled)
            continue;
        // A countdown of 1 means the next tick is needed, so none can wait; a countdown of 5
        // leaves 4 to spare.
        const std::int64_t own = t->m_deferrable ? t->m_deferrable() : t->m_countdown - 1;
        ticks = std::min(ticks, own);
    }
    return std::max<std::int64_t>(0, ticks);
}

void TickSource::runTick() {
    ++m_tickCount;
    m_inTick = true;
    const size_t n = m_timers.size(); // timers created during the tick wait for the next
    // Goes by index because a handler may create a timer, and the growing vector would invalidate
    // iterators.
    for (size_t i = 0; i < n; ++i) {
        TickTimer* t = m_timers[i];
        if (!t || !t->m_enabled)
            continue;
        if (--t->m_countdown > 0)
            continue;
        // Reset before the handler runs, so that a setInterval() inside it has the last word.
        t->m_countdown = t->m_periodTicks;
        if (t->m_handler)
            t->m_handler();
    }
    m_inTick = false;
    std::erase(m_timers, nullptr);
}

SteadyTickSource::SteadyTickSource(QObject* parent, Clock clock)
    : QObject(parent),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      m_timer(this) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SteadyTickSource::wakeUp);
    QCoreApplication* app = QCoreApplication::instance();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // Holding needs both: the dispatcher tells when the loop is about to sleep, and the event
    // filter runs held ticks before an event is handled.
    if (app && dispatcher) {
        app->installEventFilter(this);
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &SteadyTickSource::holdTicks);
        m_canHold = true;
    }
}

SteadyTickSource::~SteadyTickSource() {
    if (m_canHold && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void SteadyTickSource::start() {
    m_origin = m_clock();
    m_nextTick = 1;
    m_wakeTick = 1;
    m_started = true;
    m_holdAgain = true;
    arm();
}

void SteadyTickSource::stop() {
    m_started = false;
    m_timer.stop();
}

std::int64_t SteadyTickSource::dueTick() const {
    return (m_clock() - m_origin) / TickLength;
}

// m_inTicks keeps wakeUp(), holdTicks() and catchUp() out if a handler runs an event loop of its
// own. A handler that calls stop() ends the batch.
void SteadyTickSource::runTicks(std::int64_t count) {
    m_inTicks = true;
    for (std::int64_t i = 0; i < count && m_started; ++i)
        runTick();
    m_inTicks = false;
}

void SteadyTickSource::wakeUp() {
    if (!m_started || m_inTicks)
        return;
    const std::int64_t due = dueTick();
    // With next tick 5, wake tick 8 and tick 10 due, ticks 5 to 8 run, 9 and 10 are dropped, and
    // 11 is next. Woken too early, nothing runs and the timer is armed again.
    if (due >= m_nextTick) {
        // The held ticks each run; the tick woken for runs once, however late.
        runTicks(std::min(due, m_wakeTick) - m_nextTick + 1);
        m_nextTick = due + 1;
        m_wakeTick = m_nextTick;
        m_holdAgain = true;
    }
    if (m_started)
        arm();
}

void SteadyTickSource::holdTicks() {
    if (!m_started || m_inTicks || !m_holdAgain || !m_canHold || m_wakeTick != m_nextTick)
        return;
    m_holdAgain = false;
    if (dueTick() >= m_nextTick)
        return; // the next tick is late already: it runs once, as ever
    const std::int64_t held = deferrableTicks(MaxHeldTicks);
    if (held <= 0)
        return;
    // With next tick 5 and 3 held, the wake tick is 8, and 5, 6 and 7 wait for it.
    m_wakeTick = m_nextTick + held;
    arm();
}

void SteadyTickSource::catchUp() {
    m_holdAgain = true;
    if (!m_started || m_inTicks || m_wakeTick == m_nextTick)
        return;
    // Stops short of the wake tick, which is left to wakeUp(). With next 5, wake 8 and tick 6 due,
    // 5 and 6 run and the timer is set for 7.
    const std::int64_t last = std::min(dueTick(), m_wakeTick - 1);
    if (last >= m_nextTick) {
        runTicks(last - m_nextTick + 1);
        m_nextTick = last + 1;
    }
    // The event may change what the rest of the held ticks would do.
    m_wakeTick = m_nextTick;
    if (m_started)
        arm();
}

bool SteadyTickSource::eventFilter(QObject* watched, QEvent* event) {
    // The source's own timer event leads to wakeUp(), which runs the held ticks itself.
    if (watched != &m_timer)
        catchUp();
    return QObject::eventFilter(watched, event);
}

void SteadyTickSource::arm() {
    // Measured from the origin, so rounding does not add up over time. Tick 1, due at 15.625 ms,
    // waits 16 ms: rounding down would wake before it is due. A time already past gives a wait of
    // 0.
    const auto at = m_origin + m_wakeTick * TickLength;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - m_clock());
    m_timer.start(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
}

} // namespace tvx
