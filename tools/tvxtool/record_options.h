#pragma once
// What the settings and simulate commands share: a settings record read from
// a file, and the --set NAME=VALUE changes applied to one.

#include "settings/display_settings.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tvx::tool {

// The record in `path`; nothing, with the message in `error`, when the file
// cannot be read or is not exactly one record long.
std::optional<TDisplaySettings> readRecordFile(const std::string& path, std::string& error);

using FieldChanges = std::vector<std::pair<FieldInfo, std::string>>;

// Adds the change of one --set argument; false, with the message in `error`,
// when it is not NAME=VALUE with a known NAME.
bool addFieldChange(const std::string& argument, FieldChanges& changes, std::string& error);

// Applies the changes in order; false, with the message in `error`, at the
// first value that does not parse.
bool applyFieldChanges(TDisplaySettings& s, const FieldChanges& changes, std::string& error);

} // namespace tvx::tool
