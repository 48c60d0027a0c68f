// The terminal's key decoder on arbitrary input: the first byte chooses
// where the input is cut into two reads; the keys must not depend on the cut
// (a sequence cut between reads is joined), and nothing may crash.

#include "platform/terminal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = input.empty() ? 0 : data[0] % (input.size() + 1);

    tvx::TerminalKeyDecoder whole;
    std::vector<tvx::TerminalKey> once = whole.feed(input);
    const std::vector<tvx::TerminalKey> onceRest = whole.flush();
    once.insert(once.end(), onceRest.begin(), onceRest.end());

    tvx::TerminalKeyDecoder split;
    std::vector<tvx::TerminalKey> twice = split.feed(input.substr(0, cut));
    const std::vector<tvx::TerminalKey> second = split.feed(input.substr(cut));
    twice.insert(twice.end(), second.begin(), second.end());
    const std::vector<tvx::TerminalKey> twiceRest = split.flush();
    twice.insert(twice.end(), twiceRest.begin(), twiceRest.end());

    // A lone Escape at the cut waits for the next read, so both see the same.
    if (once != twice)
        std::abort();
    return 0;
}
