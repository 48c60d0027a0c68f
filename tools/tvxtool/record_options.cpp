/*
 * Reads a settings record from raw bytes and edits it with NAME=VALUE texts. A change passes two
 * stages: addFieldChange resolves the name and keeps the value as text, then applyFieldChanges
 * parses that text into the record. The functions write to error only when they fail.
 */
#include "tools/tvxtool/record_options.h"

#include <fstream>
#include <iterator>

namespace tvx::tool {

std::optional<TDisplaySettings> readRecordFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Must precede the copy below, which writes as many bytes as were read and has no bound of its
    // own.
    if (bytes.size() != TDisplaySettings::Size) {
        error = path + ": not a settings record (" + std::to_string(bytes.size()) + " bytes, " +
                std::to_string(TDisplaySettings::Size) + " expected)";
        return std::nullopt;
    }
    TDisplaySettings s;
    std::copy(bytes.begin(), bytes.end(), s.bytes().begin());
    return s;
}

bool addFieldChange(const std::string& argument, FieldChanges& changes, std::string& error) {
    // Splits at the first '=', so A=b=c gives field A and value b=c.
    const auto eq = argument.find('=');
    if (eq == std::string::npos) {
        error = "--set takes NAME=VALUE, not " + argument;
        return false;
    }
    const auto field = FindField(argument.substr(0, eq));
    if (!field) {
        error = "unknown field: " + argument.substr(0, eq);
        return false;
    }
    changes.emplace_back(*field, argument.substr(eq + 1));
    return true;
}

bool applyFieldChanges(TDisplaySettings& s, const FieldChanges& changes, std::string& error) {
    for (const auto& [field, value] : changes) {
        // Changes applied before a failing one stay in s.
        if (!SetFieldValueText(s, field, value)) {
            error = "bad value for " + field.name + ": " + value;
            return false;
        }
    }
    return true;
}

} // namespace tvx::tool
