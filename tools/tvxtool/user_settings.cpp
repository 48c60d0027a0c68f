#include "settings/display_settings.h"

namespace tvx::tool {

TDisplaySettings userSettingsOrStartup() { return StartupSettings(); }

} // namespace tvx::tool
