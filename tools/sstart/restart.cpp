#include "tools/sstart/restart.h"

#include "platform/instance_check.h"
#include "platform/program_start.h"

#include <thread>

namespace tvx::sstart {

bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

Outcome restartWhenEnded(const std::string& programPath, std::chrono::milliseconds limit,
                         std::chrono::milliseconds poll) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool running = isProgramRunning(programPath);
    while (running && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(poll);
        running = isProgramRunning(programPath);
    }
    if (!startProgramDetached(programPath, {}))
        return Outcome::StartFailed;
    return running ? Outcome::StartedAfterLimit : Outcome::Restarted;
}

} // namespace tvx::sstart
