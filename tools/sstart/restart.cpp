/*
 * Waits by polling and then starts the program whether or not the wait succeeded; the outcome
 * tells the two cases apart. The overloads differ in what they watch, any process of the program
 * or one process id, and in the arguments they pass on.
 */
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
    // The steady clock keeps the limit right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool running = isProgramRunning(programPath);
    while (running && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(poll);
        // The last check decides the outcome, so a program that ends during the final sleep still
        // counts as Restarted.
        running = isProgramRunning(programPath);
    }
    if (!startProgramDetached(programPath, {}))
        return Outcome::StartFailed;
    return running ? Outcome::StartedAfterLimit : Outcome::Restarted;
}

Outcome restartWhenEnded(const std::string& programPath, long pid,
                         const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                         std::chrono::milliseconds poll) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool running = isProcessRunningProgram(pid, programPath);
    while (running && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(poll);
        running = isProcessRunningProgram(pid, programPath);
    }
    if (!startProgramDetached(programPath, arguments))
        return Outcome::StartFailed;
    return running ? Outcome::StartedAfterLimit : Outcome::Restarted;
}

long parsePid(const std::string& text) {
    // Nine digits give at most 999999999, which fits even a 32-bit long, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 9)
        return 0;
    long pid = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        // "407" builds up as 4, 40, 407; "000" ends as 0 and so counts as refused.
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

} // namespace tvx::sstart
