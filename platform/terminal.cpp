/*
 * Decodes terminal input bytes into keys, and keeps a terminal in full-screen mode while signal
 * handlers stand ready to put it back. The decoder works alone on its own buffer. The screen
 * shares one file-level state object with the handlers: open() fills it, installs the handlers and
 * only then switches the terminal over. The quit, resize and continue handlers set flags and write
 * a byte to a pipe; the owner waits on signalFd() and collects the flags with takeSignals(). The
 * destructor undoes these steps, after which open() can be called again.
 */
#include "platform/terminal.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tvx {

// --- Keys ------------------------------------------------------------------

namespace {

// The Russian layout's letter on the key of "q": "й" and "Й" in UTF-8.
constexpr std::string_view RussianQLower = "\xD0\xB9";
constexpr std::string_view RussianQUpper = "\xD0\x99";

struct Sequence {
    std::string_view bytes;
    TerminalKey key;
};

// Escape sequences of the keys, in the forms xterm-like terminals send.
constexpr std::array EscapeSequences = {
    Sequence{"\x1b[D", TerminalKey::Left},    Sequence{"\x1bOD", TerminalKey::Left},
    Sequence{"\x1b[C", TerminalKey::Right},   Sequence{"\x1bOC", TerminalKey::Right},
    Sequence{"\x1b[5~", TerminalKey::Left},   Sequence{"\x1b[6~", TerminalKey::Right},
    Sequence{"\x1b[H", TerminalKey::Home},    Sequence{"\x1bOH", TerminalKey::Home},
    Sequence{"\x1b[1~", TerminalKey::Home},   Sequence{"\x1b[7~", TerminalKey::Home},
    Sequence{"\x1b[I", TerminalKey::FocusIn}, Sequence{"\x1b[O", TerminalKey::FocusOut},
    Sequence{"\x1bOk", TerminalKey::Plus},    Sequence{"\x1bOm", TerminalKey::Minus},
};

// A CSI sequence ends at a byte from '@' to '~'. Digits and ';' lie below that range, so in
// "\x1b[5~" the scan passes '5' and stops at '~'.
bool isFinalByte(char c) {
    return c >= 0x40 && c <= 0x7e;
}

} // namespace

// New bytes join what the last call left over, and `i` marks the first byte not yet used. Leaving
// the loop early keeps the tail from `i` on: "\x1b[" gives no key, and a following "C" completes
// it to Right.
std::vector<TerminalKey> TerminalKeyDecoder::feed(std::string_view bytes) {
    m_pending.append(bytes);
    std::vector<TerminalKey> keys;
    std::size_t i = 0;
    const std::string& p = m_pending;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\x1b') {
            if (i + 1 >= p.size())
                break; // Escape alone so far: wait for what follows
            const char introducer = p[i + 1];
            // Only the Escape byte is used up here; the byte after it is decoded afresh, so
            // "\x1bq" gives Escape and then Quit.
            if (introducer != '[' && introducer != 'O') {
                keys.push_back(TerminalKey::Escape);
                ++i;
                continue;
            }
            // CSI: parameters and intermediates up to a final byte; SS3: one byte.
            std::size_t end = i + 2;
            if (introducer == '[') {
                while (end < p.size() && !isFinalByte(p[end]))
                    ++end;
            }
            if (end >= p.size())
                break; // cut: the rest comes with the next read
            const std::string_view sequence(p.data() + i, end - i + 1);
            for (const Sequence& s : EscapeSequences) {
                if (s.bytes == sequence) {
                    keys.push_back(s.key);
                    break;
                }
            }
            // An unknown sequence is skipped whole as well, otherwise its parameter and final
            // bytes would be read as typed characters.
            i = end + 1;
            continue;
        }
        const std::string_view rest(p.data() + i, p.size() - i);
        if (rest.starts_with(RussianQLower) || rest.starts_with(RussianQUpper)) {
            keys.push_back(TerminalKey::Quit);
            i += 2;
            continue;
        }
        if (static_cast<unsigned char>(c) == 0xD0 && rest.size() == 1)
            break; // the first byte of a letter; the second comes next
        switch (c) {
        case ' ':
            keys.push_back(TerminalKey::Space);
            break;
        case ',':
            keys.push_back(TerminalKey::Left);
            break;
        case '.':
            keys.push_back(TerminalKey::Right);
            break;
        case '+':
        case '=':
            keys.push_back(TerminalKey::Plus);
            break;
        case '-':
        case '_':
            keys.push_back(TerminalKey::Minus);
            break;
        case 'q':
        case 'Q':
            keys.push_back(TerminalKey::Quit);
            break;
        default:
            break;
        }
        ++i;
    }
    m_pending.erase(0, i);
    return keys;
}

std::vector<TerminalKey> TerminalKeyDecoder::flush() {
    std::vector<TerminalKey> keys;
    // Only a lone Escape becomes a key. Any other leftover, such as a cut sequence or half a
    // letter, is dropped so that it cannot join up with later input.
    if (m_pending == "\x1b")
        keys.push_back(TerminalKey::Escape);
    m_pending.clear();
    return keys;
}

// --- The screen ------------------------------------------------------------

namespace {

constexpr std::string_view EnterSequence = "\x1b[?1049h\x1b[?25l\x1b[?1004h\x1b[2J";
// Undoes the modes of EnterSequence in reverse order. Text attributes are reset too, so that
// drawing colours do not carry over to the normal screen.
constexpr std::string_view LeaveSequence = "\x1b[?1004l\x1b[0m\x1b[?25h\x1b[?1049l";

constexpr std::array QuitSignals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr std::array FaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Module-level state: the one screen's terminal as it was and as we set it,
// and the pipe the signal handlers report through. Signal handlers read it,
// so it is plain data written before they are installed.
struct ScreenState {
    int in = -1;
    int out = -1;
    termios saved{};
    termios raw{};
    int pipe[2] = {-1, -1};
    // Indexed by signal number; install() fills an entry and restoreSignal() reads it back.
    struct sigaction previous[NSIG] {};
    volatile sig_atomic_t quitSignal = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;
    bool active = false;
};
ScreenState state;

// Errors end the loop silently, since a signal handler has nobody to report them to.
void writeAll(int fd, std::string_view bytes) {
    // Async-signal-safe: only write(2).
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Wakes whoever waits on the pipe's read end. The write end does not block, so a full pipe cannot
// hang a handler, and a byte lost that way does not matter because a full pipe is readable
// already. errno is put back because the interrupted code may be about to check it.
void notify() {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(state.pipe[1], &byte, 1);
    errno = saved;
}

// The terminal as it was: async-signal-safe.
void leaveTerminal() {
    // The sequence goes out first: TCSAFLUSH waits until written output has been sent, then
    // changes the settings and discards unread input.
    writeAll(state.out, LeaveSequence);
    ::tcsetattr(state.in, TCSAFLUSH, &state.saved);
}

void enterTerminal() {
    ::tcsetattr(state.in, TCSAFLUSH, &state.raw);
    writeAll(state.out, EnterSequence);
}

// Keeps the first signal's number; later ones still wake the owner but do not replace it. Ending
// the program is left to the owner.
void onQuitSignal(int signal) {
    if (state.quitSignal == 0)
        state.quitSignal = signal;
    notify();
}

void onResize(int) {
    state.resized = 1;
    notify();
}

void onStop(int) {
    const int saved = errno;
    leaveTerminal();
    // Stop for real; the handler goes on here when the process continues.
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    // Keeps our handler while the default action is in place, so that the next Ctrl+Z comes
    // through here again.
    struct sigaction ours {};
    ::sigaction(SIGTSTP, &stop, &ours);
    // SIGTSTP is blocked while its own handler runs, so without unblocking it the raise below
    // would stay pending and the process would not stop at this point.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &ours, nullptr);
    // Repeats the same settings if onContinue has already run for this SIGCONT.
    enterTerminal();
    state.continued = 1;
    notify();
    errno = saved;
}

void onContinue(int) {
    // Continued after a stop that did not come through onStop (SIGSTOP):
    // the terminal may have been changed meanwhile.
    const int saved = errno;
    enterTerminal();
    state.continued = 1;
    notify();
    errno = saved;
}

// Gives the terminal back before the process dies, and lets it still die of the signal it
// received, so its parent sees the real cause.
void onFault(int signal) {
    leaveTerminal();
    // SA_RESETHAND made the action the default: the fault happens again.
    ::raise(signal);
}

// Installs a handler and saves the one it displaces. Each signal may be installed once per screen:
// a second call would save our own handler as the previous one.
void install(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(signal, &action, &state.previous[signal]);
}

void restoreSignal(int signal) {
    ::sigaction(signal, &state.previous[signal], nullptr);
}

} // namespace

// The failing checks come before any handler or terminal mode is changed, so an error leaves
// nothing to undo. Handlers go in before enterTerminal(), so a signal that arrives just after the
// switch already finds a way back.
std::unique_ptr<TerminalScreen> TerminalScreen::open(int inFd, int outFd, std::string& error) {
    if (state.active) {
        error = "a terminal screen is already open";
        return nullptr;
    }
    if (!::isatty(inFd) || !::isatty(outFd)) {
        error = "not a terminal";
        return nullptr;
    }
    if (::tcgetattr(inFd, &state.saved) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // Both ends are non-blocking: the write end for notify(), the read end so that the draining
    // loop in takeSignals() stops once the pipe is empty.
    if (::pipe2(state.pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    state.in = inFd;
    state.out = outFd;
    state.raw = state.saved;
    // Keys one by one without echo; Ctrl+C and Ctrl+Z still give signals.
    state.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    // With IXON off, Ctrl+S and Ctrl+Q arrive as bytes instead of pausing output. ISTRIP would cut
    // the eighth bit, which the decoder needs for UTF-8 letters.
    state.raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INPCK | ISTRIP);
    // A read waits for at least one byte and has no timeout.
    state.raw.c_cc[VMIN] = 1;
    state.raw.c_cc[VTIME] = 0;
    state.quitSignal = 0;
    state.resized = 0;
    state.continued = 0;
    for (const int s : QuitSignals)
        install(s, onQuitSignal, SA_RESTART);
    install(SIGWINCH, onResize, SA_RESTART);
    install(SIGTSTP, onStop, SA_RESTART);
    install(SIGCONT, onContinue, SA_RESTART);
    for (const int s : FaultSignals)
        install(s, onFault, SA_RESETHAND);
    install(SIGTTOU, SIG_IGN, 0); // tcsetattr from the background must not stop us
    state.active = true;
    enterTerminal();
    return std::unique_ptr<TerminalScreen>(new TerminalScreen(inFd, outFd));
}

// The terminal is restored while SIGTTOU is still ignored, so doing this from the background does
// not stop the process. The pipe is closed last, because the handlers write to it until they are
// removed.
TerminalScreen::~TerminalScreen() {
    leaveTerminal();
    for (const int s : FaultSignals)
        restoreSignal(s);
    restoreSignal(SIGTSTP);
    restoreSignal(SIGCONT);
    restoreSignal(SIGWINCH);
    restoreSignal(SIGTTOU);
    for (const int s : QuitSignals)
        restoreSignal(s);
    ::close(state.pipe[0]);
    ::close(state.pipe[1]);
    state.pipe[0] = state.pipe[1] = -1;
    state.active = false;
}

TerminalSize TerminalScreen::size() const {
    winsize w{};
    TerminalSize s;
    // Some terminals report zero columns or rows; then, as when the call fails, the 80 by 24
    // default stays.
    if (::ioctl(m_out, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 && w.ws_row > 0) {
        s.columns = w.ws_col;
        s.rows = w.ws_row;
    }
    return s;
}

bool TerminalScreen::write(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_out, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int TerminalScreen::signalFd() const {
    return state.pipe[0];
}

TerminalSignals TerminalScreen::takeSignals() {
    std::array<char, 64> drain{};
    // Emptying the pipe keeps signalFd() from staying readable for signals already seen.
    while (::read(state.pipe[0], drain.data(), drain.size()) > 0) {
    }
    TerminalSignals s;
    // Unlike the two flags below, the quit signal is not cleared, so later calls report it again
    // until a new open() resets it.
    s.quitSignal = state.quitSignal;
    s.resized = state.resized != 0;
    s.continued = state.continued != 0;
    state.resized = 0;
    state.continued = 0;
    return s;
}

} // namespace tvx
