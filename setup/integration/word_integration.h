#pragma once
// The word-processor half of the desktop integration: the add-in key of the
// user's key store and the add-in library's own registration entries.
//
// Key: Software\Microsoft\Office\Word\Addins\TvxWord.TTvxWord with
// "FriendlyName" "Load Tavrinex" and "LoadBehavior" 3 (a 32-bit number).
// The library "TvxWord.so" in a given folder has the C entries
// "DllRegisterServer" and "DllUnregisterServer", each of the shape
// `extern "C" std::int32_t Entry(void)` (their results are not examined),
// which install and remove the add-in for the user.
// Every operation gives true when it ran without an error; nothing is shown.

#include <QString>

namespace tvx::integration {

inline constexpr char WordAddinKey[] =
    "Software\\Microsoft\\Office\\Word\\Addins\\TvxWord.TTvxWord";
inline constexpr char WordAddinLibrary[] = "TvxWord.so";

bool RegisterWordAddin();
bool UnregisterWordAddin();

// Loads folder + "/TvxWord.so", calls its "DllRegisterServer" and unloads it.
// False when the library or the entry is missing.
bool RegisterWordAddinServer(const QString& folder);
// Loads folder + "/TvxWord.so" (false when it cannot be loaded), calls its
// "DllUnregisterServer" when it has one, and unloads it.
bool UnregisterWordAddinServer(const QString& folder);

// Whether the user's LibreOffice is running: an add-in installed meanwhile
// shows its button after LibreOffice was restarted.
bool wordProcessorRunning();

} // namespace tvx::integration
