#pragma once
// Running another program to completion: an argument list, never a shell, so
// no character of an argument is interpreted; a time limit after which the
// program is killed.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

namespace tvx {

struct ProgramRun {
    enum class Outcome {
        NotFound,   // no such program (a bare name is looked up in PATH)
        NotStarted, // found but could not be started
        TimedOut,   // still running at the time limit: it was killed and reaped
        Crashed,    // ended by a signal
        Exited,     // ended normally; see exitCode
    };
    Outcome outcome = Outcome::NotFound;
    int exitCode = -1;
    QByteArray output; // standard output and standard error, merged
};

// The full path of `program`: itself when it holds a "/" and is executable,
// otherwise the first executable of that name in PATH; empty when none.
QString findProgram(const QString& program);

// Runs `program` with `arguments` in `workingFolder` (the current folder when
// empty) and waits until it ends or `timeoutMs` milliseconds have passed.
// Standard input is closed. Blocks the calling thread; needs no event loop.
ProgramRun runProgram(const QString& program, const QStringList& arguments, int timeoutMs,
                      const QString& workingFolder = {});

// Runs `program` as runProgram does, but hands its standard output to
// `output` piece by piece as it comes (ProgramRun::output then holds only
// its standard error). When `output` gives false the program is killed at
// once (its outcome is then TimedOut or Crashed; the caller knows why).
ProgramRun streamProgram(const QString& program, const QStringList& arguments, int timeoutMs,
                         const std::function<bool(QByteArrayView)>& output);

// Whether a process of this user whose program name (as the system keeps
// it, at most 15 characters) is `name` is running.
bool userProcessRunning(const QString& name);

} // namespace tvx
