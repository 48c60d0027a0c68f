// sstart NAME [PID]: waits until the program NAME beside this one has ended
// (at most 30 s), then starts it again. With PID it waits for that process
// alone and starts NAME with the word "Restart", so the reader comes back
// where it was; the settings dialog runs it so, with the reader's file name
// and process id, when a setting needs a restart. Without PID it waits for
// every process of the user that runs NAME and starts it without arguments.
// Exit status: 0 started, 1 could not start, 2 bad usage.

#include "common/qt_translations.h"
#include "common/translation.h"
#include "common/translation_library.h"
#include "tools/sstart/restart.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <string>

namespace {

int restart(int argc, char** argv) {
    const long pid = argc == 3 ? tvx::sstart::parsePid(argv[2]) : 0;
    if ((argc != 2 && argc != 3) || !tvx::sstart::isPlainFileName(argv[1]) ||
        (argc == 3 && pid <= 0)) {
        std::fputs("usage: sstart PROGRAM-FILE-NAME [PROCESS-ID] (a program in sstart's own "
                   "folder)\n",
                   stderr);
        return 2;
    }
    const QString program =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromLocal8Bit(argv[1]);
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable()) {
        std::fprintf(stderr, "sstart: %s is not a program\n", qPrintable(program));
        return 1;
    }
    const auto outcome =
        pid > 0 ? tvx::sstart::restartWhenEnded(program.toStdString(), pid,
                                                {std::string(tvx::sstart::RestartWord)})
                : tvx::sstart::restartWhenEnded(program.toStdString());
    return outcome == tvx::sstart::Outcome::StartFailed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The translation layer and Qt's texts, as in the reader: whatever Qt
    // reports speaks the reader's language.
    tvx::LoadTranslationLibrary(QCoreApplication::applicationDirPath());
    tvx::TranslateHook = tvx::LookupTranslation;
    tvx::loadQtTranslations();
    const int status = restart(argc, argv);
    tvx::FreeTranslationLibrary(false);
    return status;
}
