// One fetch step plus one pace step of the reading panel without drawing
// pixels (a recording surface with recording off), in mode 0 at one word a
// portion with SpeedDelay 0, so that every step does its full work: a word
// read and laid out, the 10006-byte buffers compared, the portion "redrawn"
// through the engine, the pacing rule with its scan of the 1000-word ring.
// Baseline: the reader's ReadWord alone on the same text.

#include "benchmarks/reading_fixture.h"
#include "platform/recording_surface.h"
#include "platform/tick_source.h"
#include "presentation/engine.h"
#include "presentation/reading_panel.h"
#include "text/read_text_file.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A long text: the sample text many times over (about 3 MB).
const std::string& longTextPath() {
    static const std::string path = tvx::bench::sampleTextTimes(2000, "tvx_panel_bench");
    return path;
}

void openReader(tvx::TReadTextFile& reader) {
    reader.CloseText();
    reader.setFileName(longTextPath());
    reader.OpenText();
}

void BM_FetchAndPaceStep(benchmark::State& state) {
    tvx::TReadTextFile reader;
    openReader(reader);
    tvx::RecordingSurface surface(1920, 1080);
    surface.setRecording(false);
    tvx::SurfacePanelView view(surface, 1920, 1080);
    tvx::ManualTickSource ticks;
    tvx::TVideoPanelLogic panel(ticks, view);
    tvx::TFontBlock font;
    font.Height = -48;
    font.CharSet = 204;
    font.setFaceName("DejaVu Sans");
    panel.Settings.setFont(font);
    panel.Settings.setMoveMode(0);
    panel.Settings.setShowUnit(0);
    panel.Settings.setSpeedDelay(0);
    panel.setReadTextFile(&reader);
    panel.setWindowsFocuse(true);
    bool ended = false;
    tvx::PanelTrace trace;
    trace.readerEnded = [&] { ended = true; };
    panel.setTrace(std::move(trace));
    for (auto _ : state) {
        panel.FetchStep();
        panel.PaceStep();
        if (ended) {
            state.PauseTiming();
            openReader(reader);
            ended = false;
            state.ResumeTiming();
        }
    }
    state.counters["words"] = static_cast<double>(state.iterations());
}
BENCHMARK(BM_FetchAndPaceStep)->Unit(benchmark::kMicrosecond);

void BM_BaselineReadWord(benchmark::State& state) {
    tvx::TReadTextFile reader;
    openReader(reader);
    std::string word;
    for (auto _ : state) {
        if (!reader.ReadWord(word)) {
            state.PauseTiming();
            openReader(reader);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(word);
    }
}
BENCHMARK(BM_BaselineReadWord)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
