// tvxtool simulate: a reading panel on a measuring surface, driven tick by
// tick, printing what it shows and when.
//
// Output lines: "t draw TEXT" (a pace step redrew and the portion text
// differs from that of the previous such redraw), "t done" (a portion's
// showing time is complete), "t blank" / "t unblank" (the blank timer was
// switched on / off), "t end" (the reader reported the end; nothing follows).

#include "platform/recording_surface.h"
#include "platform/tick_source.h"
#include "presentation/reading_panel.h"
#include "settings/display_settings.h"
#include "text/read_text_file.h"
#include "tools/tvxtool/commands.h"
#include "tools/tvxtool/options.h"

#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>

namespace tvx::tool {
namespace {

// Collects the output and writes it in large blocks.
class Printer {
public:
    ~Printer() { flush(); }
    void line(long long tick, const char* what, const std::string* text = nullptr) {
        m_out += std::to_string(tick);
        m_out += ' ';
        m_out += what;
        if (text) {
            m_out += ' ';
            m_out += *text;
        }
        m_out += '\n';
        if (m_out.size() > (1u << 16))
            flush();
    }
    void flush() {
        std::fwrite(m_out.data(), 1, m_out.size(), stdout);
        std::fflush(stdout);
        m_out.clear();
    }

private:
    std::string m_out;
};

// What a simulation runs with, from the command's arguments.
struct Simulation {
    std::string file;
    std::optional<std::string> settingsPath;
    FieldChanges changes;
    long long ticks = 1000000;
    int width = 800;
    int height = 600;
};

// The simulation the arguments ask for; nothing, with the message in
// `error`, on bad usage.
std::optional<Simulation> parseSimulation(const Args& args, std::string& error) {
    const ParsedArgs p = parseArguments(args, OptionForm::Dash,
                                        {"--settings", "--set", "--ticks", "--width", "--height"});
    Simulation run;
    std::optional<std::string> file;
    for (const Argument& a : p.arguments) {
        if (a.positional()) {
            if (file)
                error = "more than one FILE";
            file = a.value;
        } else if (a.option == "--settings") {
            run.settingsPath = a.value;
        } else if (a.option == "--set") {
            addFieldChange(a.value, run.changes, error); // sets `error` when it fails
        } else if (a.option == "--ticks") {
            const auto n = parseInteger(a.value, 0, std::numeric_limits<long long>::max());
            if (!n)
                error = "--ticks takes a number of ticks, not " + a.value;
            else
                run.ticks = *n;
        } else {
            const auto n = parseInteger(a.value, 1, std::numeric_limits<int>::max());
            if (!n)
                error = a.option + " takes a positive number of pixels, not " + a.value;
            else
                (a.option == "--width" ? run.width : run.height) = static_cast<int>(*n);
        }
        if (!error.empty())
            return std::nullopt;
    }
    if (!p.error.empty() || !file) {
        error = p.error.empty() ? "simulate needs a FILE" : p.error;
        return std::nullopt;
    }
    run.file = *file;
    return run;
}

// Reads the settings, opens the reader and runs the panel tick by tick,
// printing as it goes; the exit status.
int runSimulation(const Simulation& run) {
    int status = 0;
    const std::optional<TDisplaySettings> chosen =
        commandSettings(startupSettings(), run.settingsPath, run.changes, status);
    if (!chosen)
        return status;
    TDisplaySettings settings = *chosen;

    TReadTextFile reader;
    if (!openReader(reader, run.file))
        return 1;

    const int width = run.width;
    const int height = run.height;
    RecordingSurface surface(width, height);
    surface.setRecording(false);
    SurfacePanelView view(surface, width, height);
    ManualTickSource source;
    TVideoPanelLogic panel(source, view);
    panel.setReadTextFile(&reader);
    panel.Settings = settings;
    // As the main window sets up its panel.
    panel.setInterval(1);
    panel.setHhag(panel.Settings.WordGap());
    panel.setVhag(panel.Settings.LineGap());
    panel.ApplySettings();
    panel.setWindowsFocuse(true);

    Printer out;
    long long tick = 0;
    bool ended = false;
    std::optional<std::string> lastDrawn;
    PanelTrace trace;
    trace.paceRedraw = [&](const std::string& portion) {
        if (ended || (lastDrawn && *lastDrawn == portion))
            return;
        lastDrawn = portion;
        out.line(tick, "draw", &portion);
    };
    trace.portionDone = [&] {
        if (!ended)
            out.line(tick, "done");
    };
    trace.blankSwitched = [&](bool on) {
        if (!ended)
            out.line(tick, on ? "blank" : "unblank");
    };
    trace.readerEnded = [&] {
        if (ended)
            return;
        ended = true;
        out.line(tick, "end");
        panel.StopReading();
    };
    panel.setTrace(std::move(trace));
    panel.StartReading();

    for (tick = 1; tick <= run.ticks && !ended; ++tick)
        source.tick();
    return 0;
}

} // namespace

int simulateCommand(const Args& args) {
    std::string error;
    const std::optional<Simulation> run = parseSimulation(args, error);
    return run ? runSimulation(*run) : usageError(error);
}

} // namespace tvx::tool
