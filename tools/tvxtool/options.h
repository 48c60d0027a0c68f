#pragma once
// What every tvxtool command takes its arguments with: the split into
// positional arguments and options, whole numbers, settings records and the
// --set NAME=VALUE changes, the user's settings, and the reader opened on a
// file with its one form of message.

#include "settings/display_settings.h"
#include "tools/tvxtool/commands.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tvx {
class TReadTextFile;
}

namespace tvx::tool {

// Which arguments name options; the others are positional.
enum class OptionForm {
    None,       // every argument is positional (file names are taken as they are)
    LongName,   // "--NAME"; "--" alone and "-x" are positional (a phrase or file may be one)
    DoubleDash, // anything that begins with "--"
    Dash,       // anything that begins with "-"
};

// One argument: an option with its value (empty for a flag), or a
// positional argument (`option` empty).
struct Argument {
    std::string option;
    std::string value;
    bool positional() const { return option.empty(); }
};

struct ParsedArgs {
    // In the order given, up to the first one that is wrong.
    std::vector<Argument> arguments;
    // What is wrong with the argument after them ("unknown option: --x",
    // "--count needs a value"); empty when all are well formed.
    std::string error;

    std::vector<std::string> positional() const;
};

// Splits the arguments into options of `form`: those in withValue take the
// argument after them as their value, those in flags stand alone.
ParsedArgs parseArguments(const Args& args, OptionForm form,
                          const std::vector<std::string>& withValue = {},
                          const std::vector<std::string>& flags = {});

// The whole decimal number `text` when it lies in [min, max].
std::optional<long long> parseInteger(const std::string& text, long long min, long long max);

// The record in `path`; nothing, with the message in `error`, when the file
// cannot be read or is not exactly one record long.
std::optional<TDisplaySettings> readRecordFile(const std::string& path, std::string& error);

// As the reader starts: the start-up values, replaced by the user's settings
// file when it is accepted.
TDisplaySettings userSettingsOrStartup();

using FieldChanges = std::vector<std::pair<FieldInfo, std::string>>;

// Adds the change of one --set argument; false, with the message in `error`,
// when it is not NAME=VALUE with a known NAME.
bool addFieldChange(const std::string& argument, FieldChanges& changes, std::string& error);

// Applies the changes in order; false, with the message in `error`, at the
// first value that does not parse.
bool applyFieldChanges(TDisplaySettings& s, const FieldChanges& changes, std::string& error);

// The settings a command runs with: the record in `settingsPath` when one is
// given, else `base`, then `changes` in order. Nothing when either fails, with
// the message printed and the exit status in `status` (1 for a record that
// cannot be read, 2 for a bad value). In command_settings.cpp, beside the
// commands that print usage.
std::optional<TDisplaySettings> commandSettings(TDisplaySettings base,
                                                const std::optional<std::string>& settingsPath,
                                                const FieldChanges& changes, int& status);

// Opens `file` in the reader as the reader program does; false when it
// refuses or fails, with "tvxtool: FILE: MESSAGE" on stderr.
bool openReader(TReadTextFile& reader, const std::string& file);

// Runs the reader's whole intake on a document chosen by the user (buffer
// suffix "p") with the user's data folder, without windows, and opens the
// reader on the result; false, with the message in `error`, when it fails.
// Needs a QCoreApplication (the page loader and the converter process).
bool prepareDocument(const QString& document, bool rightToLeft, TReadTextFile& reader,
                     QString& error);

} // namespace tvx::tool
