// The tick source in real time: how many ticks arrive in a span (the goal is
// 64 a second) and how far each interval strays from 15.625 ms. The baseline,
// measured in the same run for the same span, is a precise QTimer with a
// 16 ms interval, as a program without our tick source would pace itself.
// A third span runs the tick source while a reading panel reads on it (one
// word a portion drawn through the engine on a 1920x1080 image), the work
// the ticks have to keep their pace beside.
//
// usage: tick_bench [SECONDS]   (default 10)

#include "benchmarks/reading_fixture.h"
#include "platform/painter_surface.h"
#include "platform/tick_source.h"
#include "presentation/reading_panel.h"
#include "text/read_text_file.h"

#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
    std::size_t events = 0;
    double p50 = 0, p99 = 0, max = 0; // interval error, ms
};

Stats analyse(const std::vector<Clock::time_point>& at, double idealMs) {
    Stats s;
    s.events = at.size();
    std::vector<double> errors;
    for (std::size_t i = 1; i < at.size(); ++i) {
        const double ms = std::chrono::duration<double, std::milli>(at[i] - at[i - 1]).count();
        errors.push_back(std::abs(ms - idealMs));
    }
    if (errors.empty())
        return s;
    std::sort(errors.begin(), errors.end());
    s.p50 = errors[errors.size() / 2];
    s.p99 = errors[std::min(errors.size() - 1, errors.size() * 99 / 100)];
    s.max = errors.back();
    return s;
}

// Runs the event loop for `seconds`.
void runFor(double seconds) {
    QTimer stop;
    stop.setSingleShot(true);
    stop.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stop, &QTimer::timeout, qApp, &QCoreApplication::quit);
    stop.start(static_cast<int>(seconds * 1000));
    QCoreApplication::exec();
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // fonts for the reading span
    QGuiApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    std::printf("span %.1f s, load average %.2f\n", seconds, loadAverage());

    std::vector<Clock::time_point> ticks;
    ticks.reserve(static_cast<std::size_t>(seconds * 100));
    {
        tvx::SteadyTickSource source;
        tvx::TickTimer timer(
            source, [&] { ticks.push_back(Clock::now()); }, 1, tvx::TimerRunning);
        source.start();
        runFor(seconds);
        source.stop();
    }

    std::vector<Clock::time_point> baseline;
    baseline.reserve(ticks.capacity());
    {
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &app, [&] { baseline.push_back(Clock::now()); });
        timer.start(16);
        runFor(seconds);
    }

    std::vector<Clock::time_point> reading;
    reading.reserve(ticks.capacity());
    long long portions = 0;
    {
        tvx::TReadTextFile reader;
        reader.setFileName(tvx::bench::sampleTextTimes(200, "tvx_tick_bench"));
        reader.OpenText();
        tvx::SteadyTickSource source;
        QImage image(1920, 1080, QImage::Format_RGB32);
        tvx::PainterSurface surface(image);
        tvx::SurfacePanelView view(surface, 1920, 1080);
        tvx::TVideoPanelLogic logic(source, view);
        tvx::bench::readOneWordAPortion(logic, reader);
        tvx::PanelTrace trace;
        trace.portionDone = [&] { ++portions; };
        logic.setTrace(std::move(trace));
        // Made after the panel's timers: it runs after their steps in each tick.
        tvx::TickTimer timer(
            source, [&] { reading.push_back(Clock::now()); }, 1, tvx::TimerRunning);
        source.start();
        logic.StartReading();
        runFor(seconds);
        logic.StopReading();
        source.stop();
    }

    const Stats t = analyse(ticks, 1000.0 / tvx::TicksPerSecond);
    const Stats r = analyse(reading, 1000.0 / tvx::TicksPerSecond);
    const Stats b = analyse(baseline, 16.0);
    std::printf("%-22s %8s %9s %9s %9s %9s\n", "", "events", "expected", "err p50", "err p99",
                "err max");
    std::printf("%-22s %8zu %9.0f %7.3fms %7.3fms %7.3fms\n", "tick source (15.625ms)", t.events,
                seconds * tvx::TicksPerSecond, t.p50, t.p99, t.max);
    std::printf("%-22s %8zu %9.0f %7.3fms %7.3fms %7.3fms\n", "baseline QTimer (16ms)", b.events,
                seconds * 1000 / 16, b.p50, b.p99, b.max);
    std::printf("%-22s %8zu %9.0f %7.3fms %7.3fms %7.3fms  (%lld portions shown)\n",
                "ticks, panel reading", r.events, seconds * tvx::TicksPerSecond, r.p50, r.p99,
                r.max, portions);
    if (b.p99 > 0)
        std::printf("p99 error ratio, tick source / baseline: %.2f\n", t.p99 / b.p99);
    std::printf(
        "rate: %zu ticks in %.1f s (goal %.0f +- 2); p99 interval error %.3f ms (goal < 4)\n",
        t.events, seconds, seconds * tvx::TicksPerSecond, t.p99);
    return 0;
}
