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
#include "tools/tvxtool/record_options.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <system_error>

namespace tvx::tool {
namespace {

template <typename T> std::optional<T> parseNumber(const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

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

} // namespace

int simulateCommand(const Args& args) {
    std::optional<std::string> file;
    std::optional<std::string> settingsPath;
    FieldChanges changes;
    long long ticks = 1000000;
    int width = 800;
    int height = 600;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--settings" || a == "--set" || a == "--ticks" || a == "--width" ||
            a == "--height") {
            if (i + 1 >= args.size())
                return usageError(a + " needs a value");
            const std::string& v = args[++i];
            if (a == "--settings") {
                settingsPath = v;
            } else if (a == "--set") {
                std::string error;
                if (!addFieldChange(v, changes, error))
                    return usageError(error);
            } else if (a == "--ticks") {
                const auto n = parseNumber<long long>(v);
                if (!n || *n < 0)
                    return usageError("--ticks takes a number of ticks, not " + v);
                ticks = *n;
            } else {
                const auto n = parseNumber<int>(v);
                if (!n || *n <= 0)
                    return usageError(a + " takes a positive number of pixels, not " + v);
                (a == "--width" ? width : height) = *n;
            }
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option: " + a);
        } else if (file) {
            return usageError("more than one FILE");
        } else {
            file = a;
        }
    }
    if (!file)
        return usageError("simulate needs a FILE");

    TDisplaySettings settings = StartupSettings();
    std::string error;
    if (settingsPath) {
        auto loaded = readRecordFile(*settingsPath, error);
        if (!loaded) {
            std::cerr << "tvxtool: " << error << "\n";
            return 1;
        }
        settings = *loaded;
    }
    if (!applyFieldChanges(settings, changes, error))
        return usageError(error);

    TReadTextFile reader;
    bool refused = false;
    reader.OnErrorOpenFile = [&](TReadTextFile&, const std::string& message) {
        std::cerr << "tvxtool: " << message << "\n";
        refused = true;
    };
    reader.setFileName(*file);
    try {
        reader.OpenText();
    } catch (const std::system_error& e) {
        std::cerr << "tvxtool: " << *file << ": " << e.what() << "\n";
        return 1;
    }
    if (refused || !reader.FileOpened()) {
        if (!refused)
            std::cerr << "tvxtool: cannot open " << *file << "\n";
        return 1;
    }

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

    for (tick = 1; tick <= ticks && !ended; ++tick)
        source.tick();
    return 0;
}

} // namespace tvx::tool
