#include "platform/program_start.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tvx {

bool startProgramDetached(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder) {
    if (program.empty())
        return false;
    QStringList args;
    args.reserve(static_cast<qsizetype>(arguments.size()));
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), args,
                                   QString::fromStdString(workingFolder));
}

} // namespace tvx
