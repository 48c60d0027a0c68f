// The reader's start-up to its first painted frame (then it ends at once).
// With TVX_BENCH_FRAME=text, to the first frame whose reading panel shows
// words of the text (the panel takes them in on its pace ticks).

#include "benchmarks/startup_bench_first_frame.h"
#include "presentation/reading_panel.h"
#include "presentation/ui/video_panel.h"
#include "reader/ui/main_window.h"
#include "reader/ui/reader_startup.h"
#include "text/intake/intake_module.h"

#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
    tvx::intake::setIntakeModuleFolder(QStringLiteral(TVX_BENCH_PROGRAM_DIR));
    tvx::StartHooks hooks;
    const char* frame = std::getenv("TVX_BENCH_FRAME");
    const bool text = frame && std::string_view(frame) == "text";
    hooks.windowCreated = [text](tvx::TWITavrinex& window) {
        tvx::bench::FirstFrame::Counts counts;
        if (text)
            counts = [&window](QObject* painted) {
                return painted == window.VideoPanel1 &&
                       !window.VideoPanel1->logic().portionText().empty();
            };
        new tvx::bench::FirstFrame(&window, counts);
    };
    return tvx::runReader(argc, argv, hooks);
}
