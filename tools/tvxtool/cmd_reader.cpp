#include "tools/tvxtool/commands.h"

namespace tvx::tool {
int indexCommand(const Args&) { return usageError("index: not available in this build yet"); }
int wordsCommand(const Args&) { return usageError("words: not available in this build yet"); }
int chunksCommand(const Args&) { return usageError("chunks: not available in this build yet"); }
int findCommand(const Args&) { return usageError("find: not available in this build yet"); }
} // namespace tvx::tool
