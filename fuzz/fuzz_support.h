#pragma once
// What every fuzz target shares: a private folder for the files it writes and
// an environment that keeps the code under test out of the user's own files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvx::fuzz {

// Makes the private folder (removed when the process exits normally) and
// points HOME, the XDG folders and TMPDIR into it; no display, no session
// bus, Qt's offscreen platform. Call once from LLVMFuzzerInitialize.
void isolate();

// The private folder (isolate() must have run).
const std::string& privateFolder();

// Writes `bytes` to `name` in the private folder, replacing it; the path.
std::string writeFile(const std::string& name, std::string_view bytes);

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Checks text as the intake's normalisation leaves it: lines that are not
// empty, each ending in CR LF, no run of spaces.
void checkNormalizedText(std::string_view text);

// Reports a finding that is no crash by itself (a broken invariant, a step
// over its time budget) and aborts, so libFuzzer keeps the input.
[[noreturn]] void fail(const std::string& message);

} // namespace tvx::fuzz
