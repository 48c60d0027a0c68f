#include "settings/display_settings.h"
#include "settings/settings_file.h"

namespace tvx::tool {

// As the reader starts: the start-up values, replaced by the user's settings
// file when it is accepted.
TDisplaySettings userSettingsOrStartup() {
    TDisplaySettings s = StartupSettings();
    LoadSettings(s);
    return s;
}

} // namespace tvx::tool
