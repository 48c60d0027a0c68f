// tvxtool unicode | reverse | normalize | prepare: the steps of document intake.

#include "settings/display_settings.h"
#include "text/intake/line_steps.h"
#include "text/intake/marked_text.h"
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

    TReadTextFile reader;
    QString error;
    if (!prepareDocument(fileArgument(documents[0]), userSettingsOrStartup().RightToLeft() != 0,
                         reader, error))
        return failure(error);
    std::cout << reader.FileName() << "\n";
    return 0;
}

} // namespace tvx::tool
