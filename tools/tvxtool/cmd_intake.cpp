// tvxtool unicode | reverse | normalize | prepare: the steps of document intake.

#include "settings/display_settings.h"
#include "text/intake/line_steps.h"
#include "text/intake/marked_text.h"
#include "text/intake/open_document.h"
#include "text/read_text_file.h"
#include "tools/tvxtool/commands.h"
#include "tools/tvxtool/options.h"

#include <QCoreApplication>
#include <QFile>
#include <exception>
#include <iostream>

namespace tvx::tool {

namespace {

QString fileArgument(const std::string& arg) {
    return QFile::decodeName(arg.c_str());
}

// The intake commands take file names as they are: no argument is an option.
std::vector<std::string> fileArguments(const Args& args) {
    return parseArguments(args, OptionForm::None).positional();
}

int step(const Args& args, const char* name, bool (*run)(const QString&, const QString&)) {
    const std::vector<std::string> files = fileArguments(args);
    if (files.size() != 2)
        return usageError(std::string(name) + ": expected IN OUT");
    return run(fileArgument(files[0]), fileArgument(files[1])) ? 0 : 1;
}

bool unicodeStep(const QString& in, const QString& out) {
    return intake::ConvertUnicodeFile(in, out);
}

// A message on stderr, on one line.
int failure(const QString& message) {
    QString line = message;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::cerr << "tvxtool: " << line.toStdString() << "\n";
    return 1;
}

} // namespace

int unicodeCommand(const Args& args) {
    return step(args, "unicode", &unicodeStep);
}
int reverseCommand(const Args& args) {
    return step(args, "reverse", &intake::ReverseLineWords);
}
int normalizeCommand(const Args& args) {
    return step(args, "normalize", &intake::NormalizeTextFile);
}

// Runs the whole intake of a document chosen by the user (suffix "p") with the
// current user's data folder and settings, without windows, and prints the
// name of the reader's file.
int prepareCommand(const Args& args) {
    const std::vector<std::string> documents = fileArguments(args);
    if (documents.size() != 1)
        return usageError("prepare: expected DOCUMENT");
    int argc = 1;
    char name[] = "tvxtool";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv); // for the network and the converter process

    try {
        const intake::IntakeFiles files = intake::IntakeFiles::ForCurrentUser();
        if (files.dataFolder.isEmpty())
            return failure(QStringLiteral("prepare: the user has no data folder"));
        TReadTextFile reader;
        QString readerError;
        reader.OnErrorOpenFile = [&](TReadTextFile&, const std::string& text) {
            readerError = QString::fromStdString(text);
        };
        intake::HeadlessIntakeUi ui;
        intake::IntakeContext context{
            reader, {}, ui, files, userSettingsOrStartup().RightToLeft() != 0};
        const intake::IntakeOutcome outcome =
            intake::OpenDocument(fileArgument(documents[0]), QStringLiteral("p"), context);
        if (outcome != intake::IntakeOutcome::Opened)
            return failure(ui.lastError());
        if (!reader.OpenedFile())
            return failure(readerError);
        std::cout << reader.FileName() << "\n";
        return 0;
    } catch (const std::exception& e) {
        return failure(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace tvx::tool
