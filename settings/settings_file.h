#pragma once
// The settings file "ssread.dat" in the data folder: the 56712 bytes of
// TDisplaySettings, raw, with no header. A file is accepted only when its
// size is exactly 56712 bytes.

#include "settings/display_settings.h"

#include <QString>

namespace tvx {

// The data folder (made when missing) + "/ssread.dat"; empty when there is
// no data folder.
QString SettingsFileName();

// Fills the record from the settings file; true when the file was read. A
// missing file, any other size, something else than a regular file in its
// place (a folder, a FIFO, a device; a link counts as what it points to), or
// an error (the data folder's included) gives false and leaves the record as
// it was.
bool LoadSettings(TDisplaySettings& settings);

// Writes the snapshot to the settings file: to a temporary file in the same
// folder, flushed to disk, then renamed over "ssread.dat", so the previous
// file stays whole until the new one is complete. A symbolic link in its
// place is replaced by the file; what it points to is left alone. Errors are
// swallowed.
void SaveSettings(TDisplaySettings settings);

} // namespace tvx
