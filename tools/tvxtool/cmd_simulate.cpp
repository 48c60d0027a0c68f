#include "tools/tvxtool/commands.h"

namespace tvx::tool {
int simulateCommand(const Args&) { return usageError("simulate: not available in this build yet"); }
} // namespace tvx::tool
