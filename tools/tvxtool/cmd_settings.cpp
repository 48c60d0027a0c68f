// tvxtool settings: dump and edit a settings record by field name.

#include "settings/display_settings.h"
#include "tools/tvxtool/commands.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

namespace tvx::tool {
namespace {

std::optional<TDisplaySettings> readRecord(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != TDisplaySettings::Size) {
        error = path + ": not a settings record (" + std::to_string(bytes.size()) + " bytes, " +
                std::to_string(TDisplaySettings::Size) + " expected)";
        return std::nullopt;
    }
    TDisplaySettings s;
    std::copy(bytes.begin(), bytes.end(), s.bytes().begin());
    return s;
}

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
    std::vector<std::pair<FieldInfo, std::string>> changes;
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
            const auto eq = v.find('=');
            if (eq == std::string::npos)
                return usageError("--set takes NAME=VALUE, not " + v);
            const auto field = FindField(v.substr(0, eq));
            if (!field)
                return usageError("unknown field: " + v.substr(0, eq));
            changes.emplace_back(*field, v.substr(eq + 1));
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
        std::string error;
        auto loaded = readRecord(*file, error);
        if (!loaded) {
            std::cerr << "tvxtool: " << error << "\n";
            return 1;
        }
        s = *loaded;
    } else {
        s = userSettingsOrStartup();
    }
    for (const auto& [field, value] : changes)
        if (!SetFieldValueText(s, field, value))
            return usageError("bad value for " + field.name + ": " + value);
    for (const FieldInfo& f : AllFields())
        std::cout << f.name << '=' << FieldValueText(s, f) << '\n';
    if (outPath && !writeRecord(*outPath, s)) {
        std::cerr << "tvxtool: cannot write " << *outPath << "\n";
        return 1;
    }
    return 0;
}

} // namespace tvx::tool
