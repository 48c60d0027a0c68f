#pragma once
// The restarter's logic: wait for a program to end, then start it again.

#include <chrono>
#include <string>
#include <vector>

namespace tvx::sstart {

// The longest wait for the old instance to end.
inline constexpr std::chrono::milliseconds WaitLimit{30000};
inline constexpr std::chrono::milliseconds PollInterval{100};

// A bare program file name: not empty, no '/', not "." or "..". The
// restarter only ever starts a program beside itself.
bool isPlainFileName(const std::string& name);

enum class Outcome {
    Restarted,         // the old instance ended within the limit and the program was started
    StartedAfterLimit, // it still ran when the limit passed; the program was started anyway
    StartFailed,       // the program could not be started
};

// Polls until no process runs `programPath` or `limit` has passed, then
// starts `programPath` detached, with no arguments, in the current folder.
Outcome restartWhenEnded(const std::string& programPath,
                         std::chrono::milliseconds limit = WaitLimit,
                         std::chrono::milliseconds poll = PollInterval);

// The same waiting for process `pid` alone (the reader that asked for the
// restart; other sessions' readers do not hold it up), then starting
// `programPath` with `arguments`.
Outcome restartWhenEnded(const std::string& programPath, long pid,
                         const std::vector<std::string>& arguments,
                         std::chrono::milliseconds limit = WaitLimit,
                         std::chrono::milliseconds poll = PollInterval);

// The word the restarted reader gets: come back where the restart was asked.
inline constexpr char RestartWord[] = "Restart";

// A process id as sstart takes it: decimal digits only, above 0; 0 otherwise.
long parsePid(const std::string& text);

} // namespace tvx::sstart
