#pragma once
// A text terminal for full-screen drawing with ANSI sequences: keys as they
// are pressed (no echo, no line editing), the alternate screen and a hidden
// cursor. What the terminal was is put back when the screen goes, when a
// terminating signal arrives (the owner sees it and ends), before the process
// stops for Ctrl+Z (and taken up again when it continues), and before the
// process dies of a fault. One screen at a time per process; main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

// The keys a full-screen program reads.
enum class TerminalKey {
    Space,
    Left,  // ←, ",", Page Up
    Right, // →, ".", Page Down
    Home,
    Plus,  // "+", "="
    Minus, // "-", "_"
    Quit,  // "q", "Q", and the same key in the Russian layout
    Escape,
    FocusIn, // the terminal's focus reports
    FocusOut,
};

// Turns the bytes read from a terminal into keys. A sequence cut between two
// reads is kept for the next; bytes of no known key are dropped.
class TerminalKeyDecoder {
public:
    std::vector<TerminalKey> feed(std::string_view bytes);
    // A lone Escape waits for what follows; with nothing following it is the
    // Escape key (call when the input has been quiet for a moment).
    std::vector<TerminalKey> flush();

private:
    std::string m_pending;
};

struct TerminalSize {
    int columns = 80;
    int rows = 24;
};

// What arrived since the last look: a request to end (SIGTERM, SIGINT,
// SIGHUP, SIGQUIT: the first one's number), a new size, a continue after a
// stop (the screen must be drawn again).
struct TerminalSignals {
    int quitSignal = 0;
    bool resized = false;
    bool continued = false;
};

class TerminalScreen {
public:
    // The screen over `inFd` (keys) and `outFd` (drawing); null, with the
    // reason in `error`, when either is not a terminal or cannot be set up.
    static std::unique_ptr<TerminalScreen> open(int inFd, int outFd, std::string& error);
    ~TerminalScreen(); // the terminal as it was, the signals as they were
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    TerminalSize size() const;
    // Writes all of `bytes` (retrying short writes); false when the terminal
    // is gone.
    bool write(std::string_view bytes) const;
    int inputFd() const { return m_in; }
    // Readable when a signal arrived; takeSignals() then tells which.
    int signalFd() const;
    TerminalSignals takeSignals();

private:
    TerminalScreen(int inFd, int outFd) : m_in(inFd), m_out(outFd) {}
    int m_in;
    int m_out;
};

} // namespace tvx
