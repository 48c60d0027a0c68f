#pragma once
// The tvxtool commands. Each takes the arguments after the command name and
// gives the exit status: 0 success, 1 the operation failed, 2 bad usage.

#include <string>
#include <vector>

namespace tvx::tool {

using Args = std::vector<std::string>;

int settingsCommand(const Args& args);
int keyCommand(const Args& args);
int indexCommand(const Args& args);
int wordsCommand(const Args& args);
int chunksCommand(const Args& args);
int findCommand(const Args& args);
int simulateCommand(const Args& args);
int unicodeCommand(const Args& args);
int reverseCommand(const Args& args);
int normalizeCommand(const Args& args);
int prepareCommand(const Args& args);
int bookmarksCommand(const Args& args);
int readCommand(const Args& args);

// Prints "tvxtool: MESSAGE" on stderr and gives 2.
int usageError(const std::string& message);

} // namespace tvx::tool
