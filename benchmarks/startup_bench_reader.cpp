// The reader's start-up to its first painted frame (then it ends at once).

#include "benchmarks/startup_bench_first_frame.h"
#include "reader/ui/main_window.h"
#include "reader/ui/reader_startup.h"
#include "text/intake/intake_module.h"

int main(int argc, char** argv) {
    tvx::intake::setIntakeModuleFolder(QStringLiteral(TVX_BENCH_PROGRAM_DIR));
    tvx::StartHooks hooks;
    hooks.windowCreated = [](tvx::TWITavrinex& window) { new tvx::bench::FirstFrame(&window); };
    return tvx::runReader(argc, argv, hooks);
}
