/*
 * Runs other programs under a time limit and looks for running ones in /proc. Both runners resolve
 * the path, start the child as leader of its own process group, and measure the limit from before
 * the start, so a slow start uses up part of it. One collects the merged output at the end; the
 * other loops, handing over standard output as it arrives. Each failure path after the start kills
 * the whole group and reaps the child before returning.
 */
#include "platform/process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace tvx {

QString findProgram(const QString& program) {
    if (program.isEmpty())
        return {};
    if (program.contains(QLatin1Char('/'))) {
        // Made absolute against this process's current folder, so "./tool" still names the same
        // file when the child runs in another working folder.
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

namespace {

// Kills the program's whole process group and reaps it: no zombie, no stray
// writer of our files.
void killGroup(QProcess& process) {
    // A negative pid signals the group whose id is that number, here the child's own pid. The
    // check for 0 matters: kill(0) would signal this process's own group.
    if (const qint64 pid = process.processId(); pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    // Reaches the child itself even if it has not formed its group yet.
    process.kill();
    process.waitForFinished(-1);
}

// Starts `path` with standard input closed, in its own process group so that
// a time-out also ends the helpers it started itself (a launcher and its
// worker). False, with the outcome in `run`, when it did not start in time.
bool startInOwnGroup(QProcess& process, const QString& path, const QStringList& arguments,
                     const QString& workingFolder, int timeoutMs, ProgramRun& run) {
    process.setProgram(path);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed.
    // setpgid(0, 0) makes the child leader of a group numbered by its pid, which killGroup relies
    // on.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    // At least 1, because a negative time makes Qt wait without limit.
    if (process.waitForStarted(std::max(timeoutMs, 1)))
        return true;
    // The error is read before killGroup, since killing the child can change it.
    run.outcome = process.error() == QProcess::FailedToStart ? ProgramRun::Outcome::NotStarted
                                                             : ProgramRun::Outcome::TimedOut;
    killGroup(process);
    return false;
}

// The outcome of a program that has ended.
void takeEnd(const QProcess& process, ProgramRun& run) {
    // After a crash the exit code means nothing, so exitCode keeps its -1.
    if (process.exitStatus() == QProcess::CrashExit) {
        run.outcome = ProgramRun::Outcome::Crashed;
        return;
    }
    run.outcome = ProgramRun::Outcome::Exited;
    run.exitCode = process.exitCode();
}

} // namespace

ProgramRun runProgram(const QString& program, const QStringList& arguments, int timeoutMs,
                      const QString& workingFolder) {
    ProgramRun run;
    const QString path = findProgram(program);
    // A fresh ProgramRun already says NotFound.
    if (path.isEmpty())
        return run;
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!startInOwnGroup(process, path, arguments, workingFolder, timeoutMs, run))
        return run;
    // With a limit of 1000 ms and 300 ms spent starting, 700 ms are left; never below 1, as a
    // negative wait would be endless.
    const qint64 left = std::max<qint64>(timeoutMs - clock.elapsed(), 1);
    if (!process.waitForFinished(static_cast<int>(left))) {
        run.outcome = ProgramRun::Outcome::TimedOut;
        killGroup(process);
        // What the program wrote before it was killed is still returned.
        run.output = process.readAll();
        return run;
    }
    run.output = process.readAll();
    takeEnd(process, run);
    return run;
}

ProgramRun streamProgram(const QString& program, const QStringList& arguments, int timeoutMs,
                         const std::function<bool(QByteArrayView)>& output) {
    ProgramRun run;
    const QString path = findProgram(program);
    if (path.isEmpty())
        return run;
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    if (!startInOwnGroup(process, path, arguments, {}, timeoutMs, run))
        return run;
    // An empty read counts as "go on" without calling the callback. The view passed points into a
    // local array, so the callback must copy what it wants to keep.
    const auto deliver = [&] {
        const QByteArray piece = process.readAllStandardOutput();
        return piece.isEmpty() || output(piece);
    };
    for (;;) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            run.outcome = ProgramRun::Outcome::TimedOut;
            killGroup(process);
            run.output = process.readAllStandardError();
            return run;
        }
        if (process.state() == QProcess::NotRunning)
            break;
        // Waits at most 100 ms at a time, so that a silent program is still checked against the
        // limit. The result is ignored: the next round's checks tell a time-out from an end.
        process.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 100)));
        if (!deliver()) {
            run.outcome = ProgramRun::Outcome::Crashed;
            killGroup(process);
            return run;
        }
    }
    // Fetches what arrived between the last read and the program's end; nothing is left to kill
    // here.
    if (!deliver()) {
        run.outcome = ProgramRun::Outcome::Crashed;
        return run;
    }
    run.output = process.readAllStandardError();
    takeEnd(process, run);
    return run;
}

bool userProcessRunning(const QString& name) {
    const QString self = QString::number(::geteuid());
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        // Only numeric folder names in /proc are processes; others, such as "sys", are skipped.
        pid.toLongLong(&number);
        if (!number)
            continue;
        QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
        // A process may end between the listing and this read; its files then fail to open and it
        // is passed over. trimmed() drops the newline that ends comm.
        if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != name)
            continue;
        // The real and effective user ids are the first two of "Uid:".
        QFile status(QStringLiteral("/proc/") + pid + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Uid:"))
                continue;
            // "Uid:\t1000\t0\t0\t0" becomes 1000, 0, 0, 0; the second, effective id is compared,
            // so this process counts as root's.
            const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
            if (ids.size() > 1 && QString::fromLatin1(ids[1]) == self)
                return true;
        }
    }
    return false;
}

} // namespace tvx
