/*
 * Converts the arguments to Qt strings and starts the program through QProcess, detached, so that
 * it outlives both the local QProcess object and this process.
 */
#include "platform/program_start.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tvx {

bool startProgramDetached(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder, ChildChannels channels) {
    if (program.empty())
        return false;
    QStringList args;
    args.reserve(static_cast<qsizetype>(arguments.size()));
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(args);
    process.setWorkingDirectory(QString::fromStdString(workingFolder));
    // Without redirection a detached child inherits this process's channels, so Inherited needs no
    // branch.
    if (channels == ChildChannels::Null) {
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    // Reports only whether the start succeeded; the child's later exit is not seen.
    return process.startDetached();
}

} // namespace tvx
