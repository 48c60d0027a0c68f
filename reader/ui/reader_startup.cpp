#include "reader/ui/reader_startup.h"

#include "common/program_info.h"
#include "common/qt_translations.h"
#include "common/translation.h"
#include "common/translation_library.h"
#include "common/ui/translate_form.h"
#include "platform/instance.h"
#include "reader/start_request.h"
#include "reader/ui/main_window.h"
#include "setup/install_flow.h"

#include <QApplication>
#include <QFileInfo>
#include <optional>

namespace tvx {

// Module-level state: the program's folder, for the life of the process.
QString ProgramFolder;

namespace {

// --help and --version: printed in the user's language, before any lock is
// taken or window made; 0, or 1 when the text could not be written.
int printStandardOption(StandardOption option, const char* argv0) {
    LoadTranslationLibrary(programFileFolder(argv0));
    TranslateHook = LookupTranslation;
    QString text;
    if (option == StandardOption::Version) {
        text = versionText(QStringLiteral("tavrinexp"));
    } else {
        std::vector<HelpEntry> entries = {
            {QStringLiteral("ФАЙЛ"),
             QStringLiteral("открыть документ (текст, веб-страницу, документ текстового "
                            "процессора) и начать чтение")},
            {QStringLiteral("FileNameInClipboard"),
             QStringLiteral("открыть документ, имя которого записано в файле передачи")},
            {QStringLiteral("SelectTextInClipboard"),
             QStringLiteral("прочитать текст, записанный в файл передачи")},
            {QStringLiteral("TempTextInFile"),
             QStringLiteral("прочитать текст, записанный в файл rbufer.txt папки данных")},
            {QStringLiteral("test"),
             QStringLiteral("проверка перевода: при выходе записать непереведенные тексты в "
                            "sRusNew.txt")},
        };
        const std::vector<HelpEntry> standard = standardOptionEntries();
        entries.insert(entries.end(), standard.begin(), standard.end());
        entries.push_back({{},
                           QStringLiteral("Второй запуск передает запрос уже открытой "
                                          "программе. Настройки: ssread.dat в папке данных "
                                          "~/.local/share/Velmarok/Tavrinex.")});
        text = helpText(QStringLiteral("tavrinexp [ФАЙЛ | СЛОВО]"),
                        QStringLiteral("Тренажер скорочтения: показывает текст порциями в "
                                       "заданном темпе."),
                        entries);
    }
    const bool written = printToStdout(text);
    FreeTranslationLibrary(false);
    return written ? 0 : 1;
}

} // namespace

int runReader(int argc, char** argv, const StartHooks& hooks) {
    if (const StandardOption option = standardOptionOf(argc, argv); option != StandardOption::None)
        return printStandardOption(option, argc > 0 ? argv[0] : "");
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const reader::CommandLine line = reader::parseCommandLine(arguments);

    // 1. The instance lock, held until the process ends. Any failure to take
    //    it means another reader may run: try the hand-off.
    std::optional<InstanceLock> lock = InstanceLock::tryCreate(reader::MutexName);
    if (!lock) {
        // 10-14. Forward the request to the running reader and end. The
        //        holder may not listen yet: its window is waited for, for a
        //        while. With no window found, or no answer in time, run as a
        //        further instance (or as the first, when the holder ended).
        if (auto running = reader::waitForRunningReader(lock)) {
            if (reader::handOffToRunningReader(*running, line, reader::handOffAnswerWaitSetting()))
                return 0;
        }
    }

    // 2-3. The translation library and its hook, before any form exists.
    ProgramFolder = programFileFolder(argc > 0 ? argv[0] : "");
    LoadTranslationLibrary(ProgramFolder);
    TranslateHook = LookupTranslation;
    // Run from a distribution installed for every user, the first start
    // sets the user up as an install would (before the settings are read).
    setup::setUpFirstStart(ProgramFolder);

    int status = 0;
    {
        // 4. The application with its untranslated title, under which a
        //    second start finds this reader.
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("tavrinexp"));
        QGuiApplication::setDesktopFileName(QStringLiteral("tavrinexp"));
        MessageWindow applicationWindow(reader::ApplicationClass, reader::ApplicationTitle);
        // Qt's own dialogs and buttons in the language of the window's texts.
        loadQtTranslations();

        // 5. The main window, translated; no start request yet.
        TWITavrinex window;
        TranslateForm(&window);
        window.StartRequest.clear();

        // 7. The start request of exactly one argument.
        window.StartRequest = reader::startRequestFor(line);
        window.StartFromDesktop = line.word == reader::CommandWord::DesktopFile;

        // A second start's request is answered once it has been handled.
        connectApplicationWindow(applicationWindow, window);
        // Closing the main window ends the program, also from inside a modal
        // dialog, and also before the message loop has started (the first
        // showing may ask a question).
        bool closedForGood = false;
        QObject::connect(&window, &TWITavrinex::closedForGood, &app, [&closedForGood] {
            closedForGood = true;
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        });
        if (hooks.windowCreated)
            hooks.windowCreated(window);

        // 6, 8. Shown in front; the first showing acts on the start request.
        window.show();
        window.raise();
        window.activateWindow();
        if (!closedForGood)
            status = QApplication::exec();
        applicationWindow.setHandler({});
        applicationWindow.setBringToFrontHandler({});
    }

    // 9. The translation lists in test mode, then the library goes.
    FreeTranslationLibrary(reader::isTestMode(line));
    return status;
}

} // namespace tvx
