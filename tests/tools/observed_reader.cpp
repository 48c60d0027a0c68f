// The reader program with an observer of its reading panel: each portion it
// shows is appended to the file named by TVX_PORTION_LOG as a line
// "<CLOCK_MONOTONIC nanoseconds> <pid> <portion bytes in hex>" (a portion
// that differs from the one drawn before it), and a line
// "<ns> <pid> ready" when its window is made, "<ns> <pid> ended" when its
// text reader reports the end to the panel and "<ns> <pid> closed" when the
// window closes for good. Everything else is the reader.

#include "presentation/ui/video_panel.h"
#include "reader/ui/main_window.h"
#include "reader/ui/reader_startup.h"

#include <QByteArray>
#include <chrono>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void logLine(const std::string& log, const std::string& what) {
    if (log.empty())
        return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    std::ofstream out(log, std::ios::app);
    out << ns << ' ' << getpid() << ' ' << what << '\n';
}

} // namespace

int main(int argc, char** argv) {
    const std::string log = qgetenv("TVX_PORTION_LOG").toStdString();
    tvx::StartHooks hooks;
    hooks.windowCreated = [log](tvx::TWITavrinex& window) {
        tvx::PanelTrace trace;
        // Only a portion that differs from the one drawn before.
        trace.paceRedraw = [log, last = std::string()](const std::string& portion) mutable {
            const std::string text = portion.substr(0, portion.find('\0'));
            if (text == last)
                return;
            last = text;
            logLine(log, QByteArray::fromStdString(text).toHex().toStdString());
        };
        trace.readerEnded = [log] { logLine(log, "ended"); };
        window.VideoPanel1->logic().setTrace(std::move(trace));
        QObject::connect(&window, &tvx::TWITavrinex::closedForGood,
                         [log] { logLine(log, "closed"); });
        logLine(log, "ready");
    };
    return tvx::runReader(argc, argv, hooks);
}
