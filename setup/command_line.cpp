/*
 * Turns setup's arguments into a SetupCommand and runs the forms that need no window.
 * parseSetupCommand only reads its arguments and returns a mode with its choices, or a usage
 * error. runScripted takes such a command, has running readers closed and then gives the choices
 * to runMainFlow. Both steps talk to one ScriptUi, which gives fixed answers and prints what a
 * window would show.
 */
#include "setup/command_line.h"

#include "common/program_info.h"
#include "common/translation.h"
#include "setup/shortcuts.h"

#include <cstdio>
#include <vector>

namespace tvx::setup {
namespace {

// Encodes for the locale and flushes after each line, so progress shows at once through a pipe and
// keeps its order with stderr.
void printLine(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

class ScriptUi : public InstallUi {
public:
    bool ask(Question question, const QString&, const QString& text) override {
        switch (question) {
        case Question::CloseReader:
            printLine(stdout, TranslateText(QStringLiteral("Закрываю программу Tavrinex")));
            return true;
        case Question::CreateFolder:
            return true;
        case Question::StartReader: {
            // Not started; what the message says before its question is
            // still for the user (the steps that connect the browser add-in).
            const qsizetype steps = text.lastIndexOf(QStringLiteral("\n\n"));
            // Only the last paragraph, the question, is dropped: "A\n\nB\n\nStart?" prints
            // "A\n\nB". Without a blank line the index is -1 and nothing is printed.
            if (steps > 0)
                printLine(stdout, text.left(steps));
            return false;
        }
        }
        // Reached only by a Question without a case above; the answer is then no.
        return false;
    }
    bool acceptTerms() override { return true; } // given on the command line
    void showStatus(const QString& text) override { printLine(stdout, text); }
    void showError(const QString& caption, const QString& text) override {
        printLine(stderr, QStringLiteral("setup: ") + caption + QLatin1Char(' ') + text);
    }
    void startReader(const QString&) override {}
    void openHelp(const QString&) override {}
};

} // namespace

// Usage, help and parser are tied together by nothing but hand: a changed option has to be changed
// in all three.
QString setupUsageText() {
    return QStringLiteral(
        "usage: setup [test]\n"
        "       setup --install [--folder DIR] [--word] [--no-browser] "
        "--accept-terms\n"
        "       setup --remove [--folder DIR]\n"
        "       setup --integrate [--word] [--no-browser] | --integrate --remove\n"
        "       setup --help | --version");
}

QString setupHelpText() {
    std::vector<HelpEntry> entries = {
        {QStringLiteral("setup"), QStringLiteral("окно установки программы")},
        {QStringLiteral("--install [--folder ПАПКА] [--word] [--no-browser] --accept-terms"),
         QStringLiteral("установить программу без окна (в ПАПКА/Oml/TavrinexNew)")},
        {QStringLiteral("--remove [--folder ПАПКА]"),
         QStringLiteral("удалить ключ программы, интеграцию и ярлыки")},
        {QStringLiteral("--integrate [--word] [--no-browser]"),
         QStringLiteral("настроить пользователя для программы, установленной для всех "
                        "(tavrinex-setup): файлы пользователя, ключ программы, браузер и "
                        "текстовый процессор")},
        {QStringLiteral("--integrate --remove"),
         QStringLiteral("удалить ключ программы и интеграцию пользователя")},
    };
    const std::vector<HelpEntry> standard = standardOptionEntries();
    entries.insert(entries.end(), standard.begin(), standard.end());
    return helpText(QStringLiteral("setup [ПАРАМЕТРЫ]"),
                    QStringLiteral("Установка программы Tavrinex."), entries);
}

// Help and version count only as the first argument: "--help x" shows help, while "--install
// --help" ends as an unknown argument.
SetupCommand parseSetupCommand(const QStringList& arguments, bool integrateByName) {
    SetupCommand c;
    if (!arguments.isEmpty() && arguments[0] == QLatin1String("--help")) {
        c.mode = SetupCommand::Mode::Help;
        return c;
    }
    if (!arguments.isEmpty() && arguments[0] == QLatin1String("--version")) {
        c.mode = SetupCommand::Mode::Version;
        return c;
    }
    // Set before the loop, so that a following --remove is read as part of --integrate and
    // --install is refused. With no arguments the code runs on to the Integrate block below.
    if (integrateByName)
        c.mode = SetupCommand::Mode::Integrate;
    if (arguments.isEmpty() && !integrateByName)
        return c;
    if (arguments.size() == 1 && arguments[0] == QLatin1String("test") && !integrateByName) {
        c.testMode = true;
        return c;
    }
    // Overwrites the mode but leaves choices already read in place, so the mode has to be looked
    // at before the choices.
    const auto usage = [&c](const QString& why) {
        c.mode = SetupCommand::Mode::Usage;
        c.error = why;
        return c;
    };
    // Kept aside until the mode is known, because options may stand before it: "--word --install
    // --accept-terms" is valid.
    bool accepted = false;
    bool word = false;
    bool noBrowser = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--integrate")) {
            if (c.mode != SetupCommand::Mode::Window && c.mode != SetupCommand::Mode::Integrate)
                return usage(QStringLiteral("give one of --install, --remove and --integrate"));
            c.mode = SetupCommand::Mode::Integrate;
        } else if (a == QLatin1String("--remove") && c.mode == SetupCommand::Mode::Integrate) {
            // Order matters: "--integrate --remove" comes here, but in "--remove --integrate" the
            // first word has already set mode Remove and the second is refused.
            c.choices.remove = true;
        } else if (a == QLatin1String("--install") || a == QLatin1String("--remove")) {
            if (c.mode != SetupCommand::Mode::Window)
                return usage(QStringLiteral("give one of --install, --remove and --integrate"));
            c.mode = a == QLatin1String("--install") ? SetupCommand::Mode::Install
                                                     : SetupCommand::Mode::Remove;
        } else if (a == QLatin1String("--folder")) {
            // The next argument is taken as the folder whatever it looks like, and ++i keeps the
            // loop from reading it again. If --folder is repeated, the last one counts.
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
                return usage(QStringLiteral("--folder needs a folder"));
            c.choices.folder = arguments[++i];
            c.folderGiven = true;
        } else if (a == QLatin1String("--word")) {
            word = true;
        } else if (a == QLatin1String("--no-browser")) {
            noBrowser = true;
        } else if (a == QLatin1String("--accept-terms")) {
            accepted = true;
        } else {
            return usage(QStringLiteral("unknown argument: ") + a);
        }
    }
    // Options came without an action, such as "--word" alone; an empty list has already returned
    // above.
    if (c.mode == SetupCommand::Mode::Window)
        return usage(QStringLiteral("give --install, --remove or --integrate"));
    if (c.mode == SetupCommand::Mode::Integrate) {
        if (c.folderGiven || accepted)
            return usage(
                QStringLiteral("--integrate takes only --word, --no-browser and --remove"));
        if (c.choices.remove && (word || noBrowser))
            return usage(QStringLiteral("--integrate --remove takes nothing more"));
        c.choices.inPlace = true;
        c.choices.word = word;
        c.choices.browser = !noBrowser;
        return c;
    }
    // ScriptUi::acceptTerms agrees unconditionally, so in this file consent to the terms rests on
    // this check.
    if (c.mode == SetupCommand::Mode::Install && !accepted)
        return usage(QStringLiteral("an install needs --accept-terms: read the terms of use in "
                                    "readme.txt beside setup first"));
    if (c.mode == SetupCommand::Mode::Remove && (word || noBrowser || accepted))
        return usage(QStringLiteral("--remove takes only --folder"));
    c.choices.remove = c.mode == SetupCommand::Mode::Remove;
    c.choices.word = word;
    c.choices.browser = !noBrowser;
    return c;
}

int runScripted(const SetupCommand& command, const QString& setupFolder) {
    InstallChoices choices = command.choices;
    // Filled in here and not by the parser, which thus needs to know nothing about the system's
    // folders.
    if (!command.folderGiven)
        choices.folder = GetProgramFilesFolder();
    ScriptUi ui;
    // Has to come before the main flow: on any result but Done the main flow is not started.
    if (closeRunningReaders(ui) != FlowResult::Done)
        return 1;
    return runMainFlow(choices, setupFolder, ui) == FlowResult::Done ? 0 : 1;
}

} // namespace tvx::setup
