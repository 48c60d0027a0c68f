// A settings record applied to a reading panel that then reads a short text
// for a few hundred ticks. Every tick must finish within a time budget
// (TVX_FUZZ_TICK_BUDGET_MS, 1000 by default) of the thread's processor time;
// a slower tick is a finding. Processor time, not the clock: on a loaded
// machine a fuzzer at low priority waits seconds for a processor between two
// steps that take a millisecond each. A step that waits without working is
// left to libFuzzer's -timeout.
// Input: a byte n, then n changes of 6 bytes (field number, little-endian
// 16 bits, taken modulo the number of fields; value, 32 bits, of which the
// field takes its width), then the text (a fixed one when none is left).

#include "fuzz/fuzz_support.h"
#include "platform/recording_surface.h"
#include "platform/tick_source.h"
#include "presentation/engine.h"
#include "presentation/reading_panel.h"
#include "settings/display_settings.h"
#include "text/read_text_file.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>

namespace {

using namespace tvx;

// The processor time the calling thread has used.
std::chrono::nanoseconds threadTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

constexpr int Ticks = 300;
constexpr int Width = 640;
constexpr int Height = 480;

std::chrono::milliseconds tickBudget() {
    const char* text = std::getenv("TVX_FUZZ_TICK_BUDGET_MS");
    const long ms = text ? std::strtol(text, nullptr, 10) : 0;
    return std::chrono::milliseconds(ms > 0 ? ms : 1000);
}

// The fixed-metric font of the recording surface, as the panel's tests use it.
TDisplaySettings baseSettings() {
    TDisplaySettings s = startupSettings();
    TFontBlock font;
    font.Height = -16;
    font.CharSet = 204;
    font.setFaceName("DejaVu Sans");
    s.setFont(font);
    s.setTextColor(0x00202020);
    s.setBackColor(0x00F0F0F0);
    s.setWordGap(12);
    s.setLineGap(60);
    s.setLineCount(5);
    s.setCharCount(1);
    s.setPageSize(25);
    s.setSpeedDelay(200);
    return s;
}

std::string describe(const std::vector<std::pair<std::string, std::int32_t>>& changes) {
    std::string text;
    for (const auto& [name, value] : changes)
        text += " " + name + "=" + std::to_string(value);
    return text.empty() ? std::string(" (no changes)") : text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::fuzz::isolate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t count = data[0];
    if (size < 1 + 6 * count)
        return 0;
    TDisplaySettings settings = baseSettings();
    const auto& fields = allFields();
    std::vector<std::pair<std::string, std::int32_t>> changes;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t* change = data + 1 + 6 * k;
        const FieldInfo& field = fields[(change[0] | change[1] << 8) % fields.size()];
        std::int32_t value = 0;
        std::memcpy(&value, change + 2, 4); // the record is little-endian, as this host
        std::memcpy(settings.data() + field.offset, &value, std::min(4, field.size));
        changes.emplace_back(field.name, value);
    }
    const std::size_t textStart = 1 + 6 * count;
    const std::string text =
        textStart < size
            ? std::string(reinterpret_cast<const char*>(data + textStart), size - textStart)
            : std::string("One two three, four five. Six seven eight nine ten!\r\n");

    engine::Lines = engine::Tstroki{};
    engine::RecentWords = engine::Tstek_slov{};
    engine::CurrentLine = engine::TStroka{};

    TReadTextFile reader;
    reader.setFileName(tvx::fuzz::writeFile("text.txt", text));
    reader.OpenText();
    RecordingSurface surface(Width, Height);
    surface.setRecording(false);
    SurfacePanelView view(surface, Width, Height);
    ManualTickSource source;
    TVideoPanelLogic panel(source, view);
    panel.setReadTextFile(&reader);
    panel.Settings = settings;
    // As the main window sets up its panel.
    panel.setInterval(1);
    panel.setHhag(panel.Settings.WordGap());
    panel.setVhag(panel.Settings.LineGap());

    static const std::chrono::milliseconds budget = tickBudget();
    const auto timed = [&](const char* what, int tick, const auto& step) {
        const auto start = threadTime();
        step();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(threadTime() - start);
        if (took > budget)
            tvx::fuzz::fail(std::string(what) + " " + std::to_string(tick) + " took " +
                            std::to_string(took.count()) + " ms of processor time with" +
                            describe(changes));
    };
    timed("applying the settings", 0, [&] {
        panel.ApplySettings();
        panel.setWindowsFocuse(true);
        panel.StartReading();
    });
    for (int tick = 1; tick <= Ticks; ++tick)
        timed("tick", tick, [&] { source.tick(); });
    timed("stopping", Ticks, [&] { panel.StopReading(); });
    return 0;
}
