// setup: installs the reader for the user, or removes it; with --install or
// --remove it does so without a window.

#include "common/program_info.h"
#include "common/qt_translations.h"
#include "common/translation.h"
#include "common/translation_library.h"
#include "common/ui/translate_form.h"
#include "setup/command_line.h"
#include "setup/ui/setup_window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <cstdio>

namespace {

// The folder of the setup program's file: the distribution folder.
QString setupFolder(const char* argv0) {
    QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (path.isEmpty())
        path = QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath();
    return QFileInfo(path).absolutePath();
}

void printError(const QString& text) {
    std::fprintf(stderr, "setup: %s\n", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    using namespace tvx;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool byName = argc > 0 && QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() ==
                                        QLatin1String(setup::IntegrateProgramName);
    const setup::SetupCommand command = setup::parseSetupCommand(arguments, byName);
    if (command.mode == setup::SetupCommand::Mode::Usage) {
        printError(command.error);
        std::fprintf(stderr, "%s\n", setup::setupUsageText().toLocal8Bit().constData());
        return 2;
    }

    // 1. The translation library of the distribution's "program" folder.
    const QString folder = setupFolder(argc > 0 ? argv[0] : "");
    LoadTranslationLibrary(folder + QStringLiteral("/program"));
    TranslateHook = LookupTranslation;

    int status = 0;
    if (command.mode == setup::SetupCommand::Mode::Help ||
        command.mode == setup::SetupCommand::Mode::Version) {
        status = printToStdout(command.mode == setup::SetupCommand::Mode::Help
                                   ? setup::setupHelpText()
                                   : versionText(QStringLiteral("setup")))
                     ? 0
                     : 1;
    } else if (command.mode != setup::SetupCommand::Mode::Window) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("setup"));
        loadQtTranslations();
        status = setup::runScripted(command, folder);
    } else {
        // 2-3. The application, in the setup's folder, with its title.
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("setup"));
        // Qt's own dialogs (the folder chooser) in the language of the window's texts.
        loadQtTranslations();
        if (!QDir::setCurrent(folder)) {
            printError(QStringLiteral("cannot change to the folder ") + folder);
            status = 1;
        } else {
            // 4. The window, translated, shown until it closes.
            setup::TForm1 window;
            TranslateForm(&window);
            // The whole screen, also where no window manager maximizes it.
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                window.setGeometry(screen->availableGeometry());
            window.showMaximized();
            window.exec();
        }
    }

    // 5. The translation lists in test mode, then the library goes.
    FreeTranslationLibrary(command.testMode);
    return status;
}
