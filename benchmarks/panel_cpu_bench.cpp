// CPU use of the panel widget reading in real time: a 1920x1080 panel on the
// offscreen platform, mode 0, one word a portion, SpeedDelay 100 (about 14
// words a second on 64 ticks a second), a long text. The baseline, measured
// in the same run for the same span, is the same panel shown with its tick
// source running but not reading.
//
// usage: panel_cpu_bench [SECONDS]   (default 20 for each phase)

#include "benchmarks/reading_fixture.h"
#include "platform/tick_source.h"
#include "presentation/reading_panel.h"
#include "presentation/ui/video_panel.h"
#include "text/read_text_file.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>

namespace {

double toSeconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

struct Phase {
    double user = 0; // CPU seconds in the program and in the system for it
    double system = 0;
    long switches = 0; // voluntary context switches: the wake-ups
    double wall = 0;
    double percent() const { return wall > 0 ? 100.0 * (user + system) / wall : 0; }
};

Phase runFor(double span) {
    rusage u0{};
    getrusage(RUSAGE_SELF, &u0);
    const auto t0 = std::chrono::steady_clock::now();
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, qApp, &QCoreApplication::quit);
    stop.start(static_cast<int>(span * 1000));
    QCoreApplication::exec();
    rusage u1{};
    getrusage(RUSAGE_SELF, &u1);
    Phase p;
    p.user = toSeconds(u1.ru_utime) - toSeconds(u0.ru_utime);
    p.system = toSeconds(u1.ru_stime) - toSeconds(u0.ru_stime);
    p.switches = u1.ru_nvcsw - u0.ru_nvcsw;
    p.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return p;
}

void printSplit(const Phase& p) {
    std::printf("  user %.1f ms, system %.1f ms, %.1f wake-ups a second\n", 1000 * p.user,
                1000 * p.system, p.wall > 0 ? static_cast<double>(p.switches) / p.wall : 0);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;

    tvx::TReadTextFile reader;
    reader.setFileName(tvx::bench::sampleTextTimes(200, "tvx_panel_cpu_bench"));
    reader.OpenText();
    if (!reader.FileOpened()) {
        std::fprintf(stderr, "cannot open the text\n");
        return 1;
    }

    tvx::SteadyTickSource ticks;
    tvx::TVideoPanel panel(ticks);
    tvx::TVideoPanelLogic& logic = panel.logic();
    tvx::bench::readOneWordAPortion(logic, reader);
    long long portions = 0;
    tvx::PanelTrace trace;
    trace.portionDone = [&] { ++portions; };
    logic.setTrace(std::move(trace));
    panel.resize(1920, 1080);
    panel.show();
    ticks.start();

    const Phase idle = runFor(seconds);
    const long long copies0 = panel.copiesRequested();
    const long long skipped0 = panel.copiesSkipped();
    logic.StartReading();
    const Phase reading = runFor(seconds);
    logic.StopReading();

    std::printf("panel 1920x1080, offscreen platform, %.0f s a phase\n", seconds);
    std::printf("baseline (shown, ticking, not reading): %.2f%% of one core\n", idle.percent());
    printSplit(idle);
    std::printf("reading, one word a portion:            %.2f%% of one core\n", reading.percent());
    printSplit(reading);
    std::printf("  portions completed %lld (%.1f a second); copies to the window %lld, "
                "skipped as unchanged %lld\n",
                portions, portions / reading.wall, panel.copiesRequested() - copies0,
                panel.copiesSkipped() - skipped0);
    if (idle.percent() > 0)
        std::printf("ratio reading / baseline: %.2f\n", reading.percent() / idle.percent());
    return 0;
}
