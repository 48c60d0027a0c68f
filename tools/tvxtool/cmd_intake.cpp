#include "tools/tvxtool/commands.h"

namespace tvx::tool {
int unicodeCommand(const Args&) { return usageError("unicode: not available in this build yet"); }
int reverseCommand(const Args&) { return usageError("reverse: not available in this build yet"); }
int normalizeCommand(const Args&) { return usageError("normalize: not available in this build yet"); }
int prepareCommand(const Args&) { return usageError("prepare: not available in this build yet"); }
} // namespace tvx::tool
