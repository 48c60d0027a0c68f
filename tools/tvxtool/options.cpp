/*
 * Turns command-line text into checked values and opens the files the commands work on. Arguments
 * are first split into options and plain values; --set texts then become field changes, which are
 * applied to a settings record only after that record has been loaded. Failures come back as an
 * empty result or false with a message for the caller to report, except in openReader, which
 * prints its own. Both ways of opening a reader gather its refusal through its error callback.
 */
#include "tools/tvxtool/options.h"

#include "settings/settings_file.h"
#include "text/intake/open_document.h"
#include "text/read_text_file.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>

namespace tvx::tool {
namespace {

// The forms differ on short cases. "-x" is an option only under Dash, a bare "--" under DoubleDash
// and Dash but not LongName, and "-" alone only under Dash. An empty argument is never an option.
bool isOption(const std::string& a, OptionForm form) {
    switch (form) {
    case OptionForm::None:
        return false;
    case OptionForm::LongName:
        return a.size() > 2 && a.compare(0, 2, "--") == 0;
    case OptionForm::DoubleDash:
        return a.compare(0, 2, "--") == 0;
    case OptionForm::Dash:
        return !a.empty() && a[0] == '-';
    }
    return false;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::vector<std::string> ParsedArgs::positional() const {
    std::vector<std::string> out;
    for (const Argument& a : arguments)
        if (a.positional())
            out.push_back(a.value);
    return out;
}

// Stops at the first fault and returns what was parsed so far together with the error, so a caller
// must check error before relying on the arguments.
ParsedArgs parseArguments(const Args& args, OptionForm form,
                          const std::vector<std::string>& withValue,
                          const std::vector<std::string>& flags) {
    ParsedArgs p;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!isOption(a, form)) {
            // The empty option name marks a plain argument.
            p.arguments.push_back({std::string(), a});
        } else if (listed(withValue, a)) {
            if (i + 1 >= args.size()) {
                p.error = a + " needs a value";
                return p;
            }
            // The next argument is taken as the value whatever it looks like: "--count --charset"
            // gives --count the value "--charset". Advancing i keeps it from being parsed again.
            p.arguments.push_back({a, args[++i]});
        } else if (listed(flags, a)) {
            p.arguments.push_back({a, std::string()});
        } else {
            p.error = "unknown option: " + a;
            return p;
        }
    }
    return p;
}

// The whole text must be one decimal number within the inclusive limits. "12x" fails because
// parsing stops before the end, "+5" and " 5" because from_chars accepts neither a plus nor
// leading space, and a number too large for long long through ec.
std::optional<long long> parseInteger(const std::string& text, long long min, long long max) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<TDisplaySettings> readRecordFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only an exact size is accepted, which also means that the copy below fills the record
    // completely and cannot run past it.
    if (bytes.size() != TDisplaySettings::Size) {
        error = path + ": not a settings record (" + std::to_string(bytes.size()) + " bytes, " +
                std::to_string(TDisplaySettings::Size) + " expected)";
        return std::nullopt;
    }
    TDisplaySettings s;
    std::copy(bytes.begin(), bytes.end(), s.bytes().begin());
    return s;
}

// The split is at the first "=", so "A=b=c" gives field A the value "b=c", and "A=" gives it an
// empty value. The name is checked here, the value only in applyFieldChanges.
bool addFieldChange(const std::string& argument, FieldChanges& changes, std::string& error) {
    const auto eq = argument.find('=');
    if (eq == std::string::npos) {
        error = "--set takes NAME=VALUE, not " + argument;
        return false;
    }
    const auto field = findField(argument.substr(0, eq));
    if (!field) {
        error = "unknown field: " + argument.substr(0, eq);
        return false;
    }
    changes.emplace_back(*field, argument.substr(eq + 1));
    return true;
}

// Stops at the first bad value, and changes made before it stay in the record. The callers give up
// the record when this returns false.
bool applyFieldChanges(TDisplaySettings& s, const FieldChanges& changes, std::string& error) {
    for (const auto& [field, value] : changes) {
        if (!setFieldValueText(s, field, value)) {
            error = "bad value for " + field.name + ": " + value;
            return false;
        }
    }
    return true;
}

// The start-up values go in first, so they are what remains when there is no user's settings file
// to load.
TDisplaySettings userSettingsOrStartup() {
    TDisplaySettings s = startupSettings();
    LoadSettings(s);
    return s;
}

// Opening can fail in two ways: by an exception, or by a refusal that reaches the callback and
// leaves FileOpened false. The callback is removed in both cases, because it refers to a local
// string and the reader outlives this call.
bool openReader(TReadTextFile& reader, const std::string& file) {
    std::string refusal;
    reader.OnErrorOpenFile = [&refusal](TReadTextFile&, const std::string& text) {
        refusal = text;
    };
    reader.setFileName(file);
    std::optional<std::string> failure;
    try {
        reader.OpenText();
    } catch (const std::exception& e) {
        failure = e.what(); // a system error's text begins with the file's name
    }
    reader.OnErrorOpenFile = nullptr; // it refers to `refusal`
    if (failure) {
        std::cerr << "tvxtool: " << *failure << "\n";
        return false;
    }
    if (!reader.FileOpened()) {
        std::cerr << "tvxtool: " << file << ": " << refusal << "\n";
        return false;
    }
    return true;
}

bool prepareDocument(const QString& document, bool rightToLeft, TReadTextFile& reader,
                     QString& error) {
    try {
        const intake::IntakeFiles files = intake::IntakeFiles::forCurrentUser();
        // Checked before the document is opened, so that a missing data folder gets its own
        // message.
        if (files.dataFolder.isEmpty()) {
            error = QStringLiteral("prepare: the user has no data folder");
            return false;
        }
        QString readerError;
        reader.OnErrorOpenFile = [&](TReadTextFile&, const std::string& text) {
            readerError = QString::fromStdString(text);
        };
        intake::HeadlessIntakeUi ui;
        intake::IntakeContext context{reader, {}, ui, files, rightToLeft};
        const intake::IntakeOutcome outcome =
            intake::OpenDocument(document, QStringLiteral("p"), context);
        reader.OnErrorOpenFile = nullptr; // it refers to `readerError`
        if (outcome != intake::IntakeOutcome::Opened) {
            error = ui.lastError();
            return false;
        }
        // A second check after the outcome: if the reader has no file open even so, the message
        // comes from its own callback and not from the intake's last error.
        if (!reader.OpenedFile()) {
            error = readerError;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        // The exception's text is read as being in the local 8-bit encoding, unlike the reader's
        // message above, which is taken as UTF-8.
        error = QString::fromLocal8Bit(e.what());
        return false;
    }
}

} // namespace tvx::tool
