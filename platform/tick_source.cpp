#include "platform/tick_source.h"

#include <algorithm>

namespace tvx {

namespace {
constexpr std::chrono::nanoseconds TickLength{1'000'000'000 / TicksPerSecond};
}

int ticksForPeriod(int ms) {
    if (ms <= 0)
        return 1;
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
    if (m_inTick)
        *it = nullptr; // compacted after the tick
    else
        m_timers.erase(it);
}

void TickSource::runTick() {
    ++m_tickCount;
    m_inTick = true;
    const size_t n = m_timers.size(); // timers created during the tick wait for the next
    for (size_t i = 0; i < n; ++i) {
        TickTimer* t = m_timers[i];
        if (!t || !t->m_enabled)
            continue;
        if (--t->m_countdown > 0)
            continue;
        t->m_countdown = t->m_periodTicks;
        if (t->m_handler)
            t->m_handler();
    }
    m_inTick = false;
    std::erase(m_timers, nullptr);
}

SteadyTickSource::SteadyTickSource(QObject* parent) : QObject(parent), m_timer(this) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SteadyTickSource::onTimer);
}

void SteadyTickSource::start() {
    m_origin = std::chrono::steady_clock::now();
    m_nextTick = 1;
    scheduleNext();
}

void SteadyTickSource::stop() {
    m_timer.stop();
}

void SteadyTickSource::onTimer() {
    const auto now = std::chrono::steady_clock::now();
    const std::int64_t due = (now - m_origin) / TickLength;
    if (due >= m_nextTick) {
        runTick(); // once, however late: no catch-up
        m_nextTick = due + 1;
    }
    scheduleNext();
}

void SteadyTickSource::scheduleNext() {
    const auto at = m_origin + m_nextTick * TickLength;
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(at - std::chrono::steady_clock::now());
    m_timer.start(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
}

} // namespace tvx
