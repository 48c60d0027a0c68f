// tvxtool settings: dump and edit a settings record by field name.

#include "settings/display_settings.h"
#include "tools/tvxtool/commands.h"
#include "tools/tvxtool/record_options.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

namespace tvx::tool {
namespace {

bool writeRecord(const std::string& path, const TDisplaySettings& s) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(s.data()), TDisplaySettings::Size);
    out.close();
    return static_cast<bool>(out);
}

} // namespace

// Without FILE the record comes from this function: the user's settings file
// when there is one, else the start-up values.
TDisplaySettings userSettingsOrStartup();

int settingsCommand(const Args& args) {
    std::optional<std::string> file;
    std::optional<std::string> outPath;
    FieldChanges changes;
    std::string error;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--set" || a == "--out") {
            if (i + 1 >= args.size())
                return usageError(a + " needs a value");
            const std::string& v = args[++i];
            if (a == "--out") {
                outPath = v;
                continue;
            }
            if (!addFieldChange(v, changes, error))
                return usageError(error);
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option: " + a);
        } else if (file) {
            return usageError("more than one FILE");
        } else {
            file = a;
        }
    }
    TDisplaySettings s;
    if (file) {
        auto loaded = readRecordFile(*file, error);
        if (!loaded) {
            std::cerr << "tvxtool: " << error << "\n";
            return 1;
        }
        s = *loaded;
    } else {
        s = userSettingsOrStartup();
    }
    if (!applyFieldChanges(s, changes, error))
        return usageError(error);
    for (const FieldInfo& f : AllFields())
        std::cout << f.name << '=' << FieldValueText(s, f) << '\n';
    if (outPath && !writeRecord(*outPath, s)) {
        std::cerr << "tvxtool: cannot write " << *outPath << "\n";
        return 1;
    }
    return 0;
}

} // namespace tvx::tool
