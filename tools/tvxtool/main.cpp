// tvxtool: the reader's command-line companion.

#include "common/program_info.h"
#include "common/translation.h"
#include "common/translation_library.h"
#include "tools/tvxtool/commands.h"

#include <QByteArray>
#include <iostream>
#include <map>
#include <vector>

namespace {

// Nothing ties this text to the command table in main or to the help entries in
// printStandardOption, so a new command has to be added in all three places.
constexpr const char* Usage =
    "usage: tvxtool COMMAND [ARGS]\n"
    "  settings [FILE] [--set NAME=VALUE]... [--out PATH]\n"
    "  key [NAME [VALUE]]\n"
    "  index FILE | words FILE | chunks FILE [--count N] [--charset C]\n"
    "  find FILE PHRASE [--presses N] [--new]\n"
    "  simulate FILE [--settings PATH] [--set NAME=VALUE]... [--ticks N] [--width W] [--height H]\n"
    "  unicode IN OUT | reverse IN OUT | normalize IN OUT | prepare DOCUMENT\n"
    "  bookmarks FILE\n"
    "  read DOCUMENT [--settings PATH] [--set NAME=VALUE]... [--ticks N]\n"
    "  --help | --version\n";

// --help and --version in the user's language (the translation library
// beside the program); 0, or 1 when the text could not be written.
int printStandardOption(tvx::StandardOption option, const char* argv0) {
    using tvx::HelpEntry;
    // The library is loaded and the hook set before any text is built, so that a lookup made while
    // building it finds the translations in place.
    tvx::LoadTranslationLibrary(tvx::programFileFolder(argv0));
    tvx::TranslateHook = tvx::LookupTranslation;
    QString text;
    if (option == tvx::StandardOption::Version) {
        text = tvx::versionText(QStringLiteral("tvxtool"));
    } else {
        // An entry whose first part is empty carries a line of its own: the two section titles and
        // the closing note on exit codes. The others pair a command's form with its description.
        std::vector<HelpEntry> entries = {
            {{}, QStringLiteral("Команды:")},
            {QStringLiteral("read ДОКУМЕНТ [--settings ФАЙЛ] [--set ИМЯ=ЗНАЧЕНИЕ]... [--ticks N]"),
             QStringLiteral("читать документ в терминале (пробел: пауза, стрелки: "
                            "предложения, + и -: скорость, q: выход)")},
            {QStringLiteral("prepare ДОКУМЕНТ"),
             QStringLiteral("подготовить документ к чтению и напечатать имя файла текста")},
            {QStringLiteral("settings [ФАЙЛ] [--set ИМЯ=ЗНАЧЕНИЕ]... [--out ФАЙЛ]"),
             QStringLiteral("напечатать поля записи настроек (или записать ее)")},
            {QStringLiteral("key [ИМЯ [ЗНАЧЕНИЕ]]"),
             QStringLiteral("напечатать или записать значения ключа программы")},
            {QStringLiteral("index ФАЙЛ | words ФАЙЛ | chunks ФАЙЛ [--count N] [--charset C]"),
             QStringLiteral("открыть текст и напечатать число предложений, слова или части")},
            {QStringLiteral("find ФАЙЛ ФРАЗА [--presses N] [--new]"),
             QStringLiteral("искать фразу в тексте")},
            {QStringLiteral("simulate ФАЙЛ [--settings ФАЙЛ] [--set ИМЯ=ЗНАЧЕНИЕ]... [--ticks N] "
                            "[--width W] [--height H]"),
             QStringLiteral("смоделировать чтение по тактам и напечатать, что и когда показано")},
            {QStringLiteral("bookmarks ФАЙЛ"),
             QStringLiteral("напечатать закладки файла закладок")},
            {QStringLiteral("unicode ВХОД ВЫХОД | reverse ВХОД ВЫХОД | normalize ВХОД ВЫХОД"),
             QStringLiteral("выполнить один шаг подготовки текста")},
            {{}, QStringLiteral("Параметры:")},
        };
        // The standard options are appended directly after the "Параметры:" title that ends the
        // list above, so a new command entry belongs before that title, not at the end of the
        // list.
        const std::vector<HelpEntry> standard = tvx::standardOptionEntries();
        entries.insert(entries.end(), standard.begin(), standard.end());
        entries.push_back({{},
                           QStringLiteral("Код выхода: 0 - успех, 1 - операция не удалась, "
                                          "2 - ошибка в командной строке.")});
        text = tvx::helpText(QStringLiteral("tvxtool КОМАНДА [АРГУМЕНТЫ]"),
                             QStringLiteral("Спутник программы Tavrinex для командной строки."),
                             entries);
    }
    // The result is kept in a variable so that the library is freed whether or not the text could
    // be written, and only after printing is over.
    const bool written = tvx::printToStdout(text);
    tvx::FreeTranslationLibrary(false);
    return written ? 0 : 1;
}

} // namespace

// The whole usage text follows the message. Returning the status lets a command leave with a
// single return statement.
int tvx::tool::usageError(const std::string& message) {
    std::cerr << "tvxtool: " << message << "\n" << Usage;
    return 2;
}

// The platform is chosen before any command runs, because Qt reads the variable when the
// application object is created; a value the user has already set is kept.
int main(int argc, char** argv) {
    // Fonts and text metrics need a GUI application object; tvxtool never shows a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    using namespace tvx::tool;
    // Standard options are tested before the command lookup, which would otherwise refuse "--help"
    // as an unknown command.
    if (const tvx::StandardOption option = tvx::standardOptionOf(argc, argv);
        option != tvx::StandardOption::None)
        return printStandardOption(option, argv[0]);
    // This guards the use of argv[1] below.
    if (argc < 2)
        return usageError("no command given");
    // The keys are std::string, so the lookup compares the text of the name and not pointers.
    // Every command shares one signature, which lets the table hold plain function pointers.
    const std::map<std::string, int (*)(const Args&)> commands = {
        {"settings", settingsCommand}, {"key", keyCommand},
        {"index", indexCommand},       {"words", wordsCommand},
        {"chunks", chunksCommand},     {"find", findCommand},
        {"simulate", simulateCommand}, {"unicode", unicodeCommand},
        {"reverse", reverseCommand},   {"normalize", normalizeCommand},
        {"prepare", prepareCommand},   {"bookmarks", bookmarksCommand},
        {"read", readCommand},
    };
    const auto it = commands.find(argv[1]);
    if (it == commands.end())
        return usageError(std::string("unknown command: ") + argv[1]);
    // The command sees only what follows its name: "tvxtool find a.txt word" has argc 4 and passes
    // {"a.txt", "word"}. With argc 2 the range is empty and the command gets no arguments.
    return it->second(Args(argv + 2, argv + argc));
}
