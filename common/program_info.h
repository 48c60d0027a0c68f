#pragma once
// The programs' version and the texts of their --version and --help options,
// as GNU programs give them: printed to standard output, exit status 0.
// Every text passes through TranslateText (syntax too: its placeholders are
// Russian words).

#include <QString>
#include <utility>
#include <vector>

namespace tvx {

// The product's version, "MAJOR.MINOR.PATCH", from the build.
QString programVersion();

// "PROGRAM (Tavrinex) VERSION", the copyright line and the terms, one per
// line, each ended by "\n".
QString versionText(const QString& program);

// One entry of a help text: what is typed and what it does. An empty syntax makes a heading, an
// empty description a line of syntax alone.
struct HelpEntry {
    QString syntax;
    QString description;
};

// "Использование: USAGE", the summary, the entries, then where to read more:
// lines ended by "\n", syntax indented by two, descriptions below it by six.
QString helpText(const QString& usage, const QString& summary,
                 const std::vector<HelpEntry>& entries);

// The --help and --version entries every program lists.
std::vector<HelpEntry> standardOptionEntries();

// Which of the standard options a command line asks for: the first
// argument "--help" or "--version".
enum class StandardOption { None, Help, Version };
StandardOption standardOptionOf(int argc, char** argv);

// The folder of the running program file, with a final "/" (the program's
// own name from argv[0] when the system cannot tell).
QString programFileFolder(const char* argv0);

// Writes UTF-8 text to standard output and flushes it; false when it could
// not be written whole (a closed pipe, a full disk).
bool printToStdout(const QString& text);

} // namespace tvx
