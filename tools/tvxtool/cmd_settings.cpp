// tvxtool settings: dump and edit a settings record by field name.

#include "settings/display_settings.h"
#include "tools/tvxtool/commands.h"
#include "tools/tvxtool/options.h"

#include <fstream>
#include <iostream>
#include <optional>

namespace tvx::tool {
namespace {

// The record is written as its raw bytes, the same fixed size that readRecordFile demands. Closing
// before the stream is tested matters: a failure to flush the last bytes shows up only then.
bool writeRecord(const std::string& path, const TDisplaySettings& s) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(s.data()), TDisplaySettings::Size);
    out.close();
    return static_cast<bool>(out);
}

} // namespace

int settingsCommand(const Args& args) {
    const ParsedArgs p = parseArguments(args, OptionForm::Dash, {"--set", "--out"});
    std::optional<std::string> file;
    std::optional<std::string> outPath;
    FieldChanges changes;
    std::string error;
    // Changes are only collected here and applied once the record is loaded, so --set may stand
    // before FILE. A second FILE is refused, whereas a repeated --out replaces the earlier path.
    for (const Argument& a : p.arguments) {
        if (a.positional()) {
            if (file)
                return usageError("more than one FILE");
            file = a.value;
        } else if (a.option == "--out") {
            outPath = a.value;
        } else if (!addFieldChange(a.value, changes, error)) {
            return usageError(error);
        }
    }
    if (!p.error.empty())
        return usageError(p.error);
    TDisplaySettings s;
    if (file) {
        auto loaded = readRecordFile(*file, error);
        if (!loaded) {
            std::cerr << "tvxtool: " << error << "\n";
            return 1;
        }
        s = *loaded;
    } else {
        s = userSettingsOrStartup(); // the user's settings file, else the start-up values
    }
    // Changes are applied in the order given, so a later --set of the same field wins. A bad value
    // ends the command before anything is printed or written.
    if (!applyFieldChanges(s, changes, error))
        return usageError(error);
    for (const FieldInfo& f : allFields())
        std::cout << f.name << '=' << fieldValueText(s, f) << '\n';
    // The fields are already on stdout when the write is tried, so a failed write still leaves the
    // listing and gives status 1. Without --out the edits are not saved.
    if (outPath && !writeRecord(*outPath, s)) {
        std::cerr << "tvxtool: cannot write " << *outPath << "\n";
        return 1;
    }
    return 0;
}

} // namespace tvx::tool
