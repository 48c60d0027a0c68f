#include "tools/tvxtool/commands.h"

namespace tvx::tool {
int keyCommand(const Args&) { return usageError("key: not available in this build yet"); }
} // namespace tvx::tool
