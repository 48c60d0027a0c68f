/*
 * Takes the work files' folder from GetDataFolder, without changing it.
 */
#include "text/intake/intake_files.h"

#include "common/data_folders.h"

namespace tvx::intake {

IntakeFiles IntakeFiles::forCurrentUser() {
    return {GetDataFolder()};
}

} // namespace tvx::intake
