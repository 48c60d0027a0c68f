// tvxtool: the reader's command-line companion.

#include "tools/tvxtool/commands.h"

#include <QByteArray>
#include <iostream>
#include <map>

namespace {

constexpr const char* Usage =
    "usage: tvxtool COMMAND [ARGS]\n"
    "  settings [FILE] [--set NAME=VALUE]... [--out PATH]\n"
    "  key [NAME [VALUE]]\n"
    "  index FILE | words FILE | chunks FILE [--count N] [--charset C]\n"
    "  find FILE PHRASE [--presses N] [--new]\n"
    "  simulate FILE [--settings PATH] [--set NAME=VALUE]... [--ticks N] [--width W] [--height H]\n"
    "  unicode IN OUT | reverse IN OUT | normalize IN OUT | prepare DOCUMENT\n"
    "  bookmarks FILE\n";

} // namespace

int tvx::tool::usageError(const std::string& message) {
    std::cerr << "tvxtool: " << message << "\n" << Usage;
    return 2;
}

int main(int argc, char** argv) {
    // Fonts and text metrics need a GUI application object; tvxtool never shows a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    using namespace tvx::tool;
    if (argc < 2)
        return usageError("no command given");
    const std::map<std::string, int (*)(const Args&)> commands = {
        {"settings", settingsCommand}, {"key", keyCommand},
        {"index", indexCommand},       {"words", wordsCommand},
        {"chunks", chunksCommand},     {"find", findCommand},
        {"simulate", simulateCommand}, {"unicode", unicodeCommand},
        {"reverse", reverseCommand},   {"normalize", normalizeCommand},
        {"prepare", prepareCommand},   {"bookmarks", bookmarksCommand},
    };
    const auto it = commands.find(argv[1]);
    if (it == commands.end())
        return usageError(std::string("unknown command: ") + argv[1]);
    return it->second(Args(argv + 2, argv + argc));
}
