/*
 * Builds the settings record a command runs with: the base passed in, replaced whole by the record
 * file if a path is given, then edited by the field changes. On failure the message is already
 * printed and status is 1 for the file or 2 for a bad value; on success status is left alone.
 */
#include "tools/tvxtool/commands.h"
#include "tools/tvxtool/options.h"

#include <iostream>

namespace tvx::tool {

std::optional<TDisplaySettings> commandSettings(TDisplaySettings base,
                                                const std::optional<std::string>& settingsPath,
                                                const FieldChanges& changes, int& status) {
    std::string error;
    if (settingsPath) {
        auto loaded = readRecordFile(*settingsPath, error);
        if (!loaded) {
            std::cerr << "tvxtool: " << error << "\n";
            status = 1;
            return std::nullopt;
        }
        base = *loaded;
    }
    if (!applyFieldChanges(base, changes, error)) {
        status = usageError(error);
        return std::nullopt;
    }
    return base;
}

} // namespace tvx::tool
