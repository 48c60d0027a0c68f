/*
 * Gives a fuzzing process its own temporary directory and environment, plus helpers that write
 * files there and check text. The directory's path sits in one shared string, empty until
 * isolate() fills it; writeFile(), privateFolder() and the exit handler all read it. Failures,
 * even of the setup, go through fail(), whose abort skips exit handlers, so the directory then
 * stays on disk.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tvx::fuzz {
namespace {

std::string& folder() {
    static std::string path; // module-level: one private folder per process
    return path;
}

void removeFolder() {
    std::error_code ignored;
    if (!folder().empty())
        std::filesystem::remove_all(folder(), ignored);
}

} // namespace

void isolate() {
    if (!folder().empty())
        return;
    // Read before the loop below points TMPDIR into the new folder.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tvxfuzz.XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data()))
        fail("cannot make a private folder under " + pattern);
    folder() = pattern;
    // The string was constructed by the first folder() call above, so this handler runs before its
    // destruction.
    std::atexit(removeFolder);
    const std::pair<const char*, const char*> places[] = {
        {"HOME", "/home"},
        {"XDG_CONFIG_HOME", "/config"},
        {"XDG_DATA_HOME", "/data"},
        {"XDG_CACHE_HOME", "/cache"},
        {"XDG_RUNTIME_DIR", "/runtime"},
        {"TMPDIR", "/tmp"},
    };
    for (const auto& [variable, sub] : places) {
        const std::string path = folder() + sub;
        ::mkdir(path.c_str(), 0700);
        ::setenv(variable, path.c_str(), 1);
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

const std::string& privateFolder() {
    return folder();
}

std::string writeFile(const std::string& name, std::string_view bytes) {
    const std::string path = folder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check below also catches late write errors.
    out.close();
    if (!out)
        fail("cannot write " + path);
    return path;
}

void checkNormalizedText(std::string_view text) {
    if (text.find("  ") != std::string_view::npos)
        fail("normalised text holds a run of spaces");
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t cr = text.find('\r', start);
        const std::size_t lf = text.find('\n', start);
        // For "ab\r\ncd\r\n" the first pass finds cr 2 and lf 3, and the next starts at 4. A bare
        // LF earlier in the line fails too, as lf then precedes cr.
        if (cr == std::string_view::npos || lf != cr + 1)
            fail("a normalised line does not end in CR LF, at byte " + std::to_string(start));
        if (cr == start)
            fail("normalised text holds an empty line, at byte " + std::to_string(start));
        start = lf + 1;
    }
}

void fail(const std::string& message) {
    std::fprintf(stderr, "==fuzz finding== %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace tvx::fuzz
