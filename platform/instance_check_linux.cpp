#include "platform/instance_check.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tvx {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Symbolic links resolved as far as the path exists: a program file removed
// since its process started still names that process.
std::string canonicalPath(const std::string& path) {
    if (path.empty())
        return {};
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    if (ec || !resolved.is_absolute())
        return {};
    return resolved.string();
}

bool allDigits(std::string_view name) {
    if (name.empty())
        return false;
    for (char c : name)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The executable of process `pid`, empty when it cannot be read (zombie,
// kernel thread, another user's process, already gone).
std::string executableOf(const std::string& procEntry) {
    const std::string link = procEntry + "/exe";
    char target[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return {};
    std::string exe(target, static_cast<std::size_t>(n));
    // The kernel marks an executable removed or replaced since the start.
    constexpr std::string_view deleted = " (deleted)";
    if (exe.size() > deleted.size() &&
        std::string_view(exe).substr(exe.size() - deleted.size()) == deleted)
        exe.resize(exe.size() - deleted.size());
    return exe;
}

} // namespace

bool isProgramRunning(const std::string& programPath) {
    const std::string wanted = canonicalPath(programPath);
    if (wanted.empty())
        return false;
    std::unique_ptr<DIR, DirCloser> proc(opendir("/proc"));
    if (!proc)
        return false;
    const uid_t me = getuid();
    while (const dirent* entry = readdir(proc.get())) {
        if (!allDigits(entry->d_name))
            continue;
        const std::string procEntry = std::string("/proc/") + entry->d_name;
        struct stat st {};
        if (stat(procEntry.c_str(), &st) != 0 || st.st_uid != me)
            continue;
        if (executableOf(procEntry) == wanted)
            return true;
    }
    return false;
}

bool isProcessRunningProgram(long pid, const std::string& programPath) {
    const std::string wanted = canonicalPath(programPath);
    if (pid <= 0 || wanted.empty())
        return false;
    const std::string procEntry = "/proc/" + std::to_string(pid);
    struct stat st {};
    if (stat(procEntry.c_str(), &st) != 0 || st.st_uid != getuid())
        return false;
    return executableOf(procEntry) == wanted;
}

} // namespace tvx
