#pragma once
// Whether a program is running: the process-table check that the restarter
// polls while it waits for the reader to end. Reads /proc; no locks taken.

#include <string>

namespace tvx {

// True when a process of the current user runs the executable at
// `programPath` (compared after resolving symbolic links). A process whose
// program file was replaced or removed since it started still counts.
// Zombies and other users' processes do not. False for an empty path.
bool isProgramRunning(const std::string& programPath);

// True when process `pid` of the current user is alive (no zombie) and runs
// the executable at `programPath`: a process id taken over by another
// program after the first one ended no longer counts.
bool isProcessRunningProgram(long pid, const std::string& programPath);

} // namespace tvx
