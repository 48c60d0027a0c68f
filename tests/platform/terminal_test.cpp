// The terminal's key decoding: the forms terminals send, sequences cut
// between reads, and bytes of no key. The screen itself is tested in a
// pseudo-terminal (tests/tools/read_terminal_test.py).

#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tvx {
namespace {

using K = TerminalKey;

TEST(TerminalKeyDecoder, KeysInTheFormsTerminalsSend) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<K> keys;
    };
    const std::vector<Case> cases = {
        {"space and quit", " q", {K::Space, K::Quit}},
        {"capital and Russian-layout quit", "Q\xD0\xB9\xD0\x99", {K::Quit, K::Quit, K::Quit}},
        {"arrows, normal and application mode",
         "\x1b[D\x1b[C\x1bOD\x1bOC",
         {K::Left, K::Right, K::Left, K::Right}},
        {"comma, full stop, page up and down",
         ",.\x1b[5~\x1b[6~",
         {K::Left, K::Right, K::Left, K::Right}},
        {"plus, equals, minus, underscore, keypad",
         "+=-_\x1bOk\x1bOm",
         {K::Plus, K::Plus, K::Minus, K::Minus, K::Plus, K::Minus}},
        {"home in three forms", "\x1b[H\x1bOH\x1b[1~", {K::Home, K::Home, K::Home}},
        {"focus reports", "\x1b[O\x1b[I", {K::FocusOut, K::FocusIn}},
        {"unknown sequences and letters dropped", "x\x1b[15~\x1b[1;5Cz\xD0\xB0", {}},
        {"escape before a letter", "\x1bq", {K::Escape, K::Quit}},
    };
    for (const Case& c : cases) {
        TerminalKeyDecoder decoder;
        EXPECT_EQ(decoder.feed(c.bytes), c.keys) << c.name;
    }
}

TEST(TerminalKeyDecoder, SequenceCutBetweenReadsIsJoined) {
    const std::string all = "\x1b[6~ \x1bOD\xD0\xB9";
    const std::vector<K> expected = {K::Right, K::Space, K::Left, K::Quit};
    // Every cut point of the input: the keys come out the same.
    for (std::size_t cut = 0; cut <= all.size(); ++cut) {
        TerminalKeyDecoder decoder;
        std::vector<K> keys = decoder.feed(all.substr(0, cut));
        const std::vector<K> rest = decoder.feed(all.substr(cut));
        keys.insert(keys.end(), rest.begin(), rest.end());
        EXPECT_EQ(keys, expected) << "cut at " << cut;
    }
}

TEST(TerminalKeyDecoder, LoneEscapeWaitsThenFlushes) {
    TerminalKeyDecoder decoder;
    EXPECT_TRUE(decoder.feed("\x1b").empty());
    EXPECT_EQ(decoder.flush(), std::vector<K>{K::Escape});
    EXPECT_TRUE(decoder.flush().empty());
    EXPECT_EQ(decoder.feed(" "), std::vector<K>{K::Space});
}

TEST(TerminalScreen, RefusesWhatIsNotATerminal) {
    std::string error;
    // The tests run with no terminal: /dev/null stands for a pipe or file.
    EXPECT_EQ(TerminalScreen::open(-1, -1, error), nullptr);
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace tvx
