#pragma once
// Starting another program: detached, with an argument list, never through a
// shell, so no character of an argument is interpreted.

#include <string>
#include <vector>

namespace tvx {

// What the started program gets as standard input, output and error.
enum class ChildChannels {
    Inherited, // this process's own
    // /dev/null: for a starter whose own channels are pipes of another
    // program (a browser), which the child must neither hold open nor write into.
    Null,
};

// Starts `program` (a path; a bare name is looked up in PATH) with `arguments`
// in the folder `workingFolder` (the current folder when empty), detached
// from this process. False when it could not be started.
bool startProgramDetached(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder = {},
                          ChildChannels channels = ChildChannels::Inherited);

} // namespace tvx
