#pragma once
// The reader program's start-up: the instance lock, the hand-off of a second
// start to the running reader, the translation layer, the application and the
// main window, the message loop, and the translation layer's end.

#include <QString>
#include <functional>

namespace tvx {

class TWITavrinex;

// The folder of the program file, with a final "/"; set by runReader and used
// to load the translation library.
extern QString ProgramFolder;

struct StartHooks {
    // Called once the main window is made, translated and given its start
    // request, before it is shown (benchmarks watch its first frame).
    std::function<void(TWITavrinex&)> windowCreated;
};

// Runs the reader with the process's arguments; gives the exit status.
int runReader(int argc, char** argv, const StartHooks& hooks = {});

} // namespace tvx
