#include "platform/mapped_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tvx {

namespace {

// Windows being read, for the SIGBUS handler: a page that a file shortened by
// another process has lost is replaced by a page of zeros and the window is
// marked damaged, instead of the process being killed. Module-level because
// a signal handler can reach nothing else; lock-free so the handler may read it.
struct GuardSlot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> damaged{false};
};
constexpr int GuardSlots = 32;
std::array<GuardSlot, GuardSlots> g_guards;
struct sigaction g_previousBusAction {};
std::once_flag g_busHandlerInstalled;

void onBusError(int sig, siginfo_t* info, void* context) {
    const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardSlot& g : g_guards) {
        const std::uintptr_t b = g.begin.load(std::memory_order_acquire);
        if (b != 0 && addr >= b && addr < g.end.load(std::memory_order_acquire)) {
            const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the faulting address, rounded to its page
            void* at = reinterpret_cast<void*>(addr / page * page);
            if (::mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
                MAP_FAILED) {
                g.damaged.store(true, std::memory_order_release);
                return; // the read is repeated and finds zeros
            }
        }
    }
    // Not ours: what would have happened without this handler.
    if (g_previousBusAction.sa_flags & SA_SIGINFO) {
        if (g_previousBusAction.sa_sigaction) {
            g_previousBusAction.sa_sigaction(sig, info, context);
            return;
        }
    } else if (g_previousBusAction.sa_handler != SIG_DFL &&
               g_previousBusAction.sa_handler != SIG_IGN) {
        g_previousBusAction.sa_handler(sig);
        return;
    }
    ::signal(SIGBUS, SIG_DFL);
    ::raise(SIGBUS);
}

void installBusHandler() {
    std::call_once(g_busHandlerInstalled, [] {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousBusAction);
    });
}

GuardSlot* claimGuard(std::uintptr_t begin, std::uintptr_t end) {
    // A slot is taken with a placeholder start of 1 while its end is still 0,
    // so the handler matches nothing in it until both are in place.
    for (GuardSlot& g : g_guards) {
        std::uintptr_t expected = 0;
        if (g.begin.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
            g.damaged.store(false, std::memory_order_release);
            g.end.store(end, std::memory_order_release);
            g.begin.store(begin, std::memory_order_release);
            return &g;
        }
    }
    return nullptr;
}

} // namespace

MappedFile::MappedFile(int fd, std::int64_t length, std::int64_t windowSize, bool populate)
    : m_fd(fd), m_length(std::max<std::int64_t>(length, 0)), m_windowSize(windowSize),
      m_populate(populate) {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0)
        m_page = page;
    if (fd >= 0 && m_length > 0)
        mapAt(0);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_length(std::exchange(other.m_length, 0)),
      m_page(other.m_page), m_windowSize(other.m_windowSize), m_populate(other.m_populate),
      m_window(std::exchange(other.m_window, nullptr)),
      m_windowStart(std::exchange(other.m_windowStart, 0)),
      m_windowEnd(std::exchange(other.m_windowEnd, 0)),
      m_mappedLength(std::exchange(other.m_mappedLength, 0)),
      m_guard(std::exchange(other.m_guard, nullptr)),
      m_damaged(std::exchange(other.m_damaged, false)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        unmap();
        m_fd = std::exchange(other.m_fd, -1);
        m_length = std::exchange(other.m_length, 0);
        m_page = other.m_page;
        m_windowSize = other.m_windowSize;
        m_populate = other.m_populate;
        m_window = std::exchange(other.m_window, nullptr);
        m_windowStart = std::exchange(other.m_windowStart, 0);
        m_windowEnd = std::exchange(other.m_windowEnd, 0);
        m_mappedLength = std::exchange(other.m_mappedLength, 0);
        m_guard = std::exchange(other.m_guard, nullptr);
        m_damaged = std::exchange(other.m_damaged, false);
    }
    return *this;
}

MappedFile::~MappedFile() {
    unmap();
}

bool MappedFile::damaged() const {
    return m_damaged || (m_guard && static_cast<GuardSlot*>(m_guard)->damaged.load());
}

void MappedFile::unmap() {
    if (m_guard) {
        auto* g = static_cast<GuardSlot*>(m_guard);
        m_damaged = m_damaged || g->damaged.load();
        g->end.store(0, std::memory_order_release);
        g->begin.store(0, std::memory_order_release);
        m_guard = nullptr;
    }
    if (m_window)
        ::munmap(m_window, static_cast<std::size_t>(m_mappedLength));
    m_window = nullptr;
    m_windowStart = 0;
    m_windowEnd = 0;
    m_mappedLength = 0;
}

bool MappedFile::mapAt(std::int64_t start) {
    unmap();
    // Only over what the file holds now: its lost pages would be fatal.
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return false;
    const std::int64_t end = std::min<std::int64_t>(
        {m_length, static_cast<std::int64_t>(st.st_size), start + m_windowSize});
    if (end <= start)
        return false;
    const std::int64_t mapped = (end - start + m_page - 1) / m_page * m_page;
    void* data =
        ::mmap(nullptr, static_cast<std::size_t>(mapped), PROT_READ,
               MAP_PRIVATE | (m_populate ? MAP_POPULATE : 0), m_fd, static_cast<off_t>(start));
    if (data == MAP_FAILED)
        return false;
    installBusHandler();
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    m_guard = claimGuard(begin, begin + static_cast<std::uintptr_t>(mapped));
    if (!m_guard) { // every slot taken: read the file instead
        ::munmap(data, static_cast<std::size_t>(mapped));
        return false;
    }
    m_window = static_cast<unsigned char*>(data);
    m_windowStart = start;
    m_windowEnd = end;
    m_mappedLength = mapped;
    return true;
}

const unsigned char* MappedFile::moveWindow(std::int64_t from, std::int64_t to) {
    if (damaged())
        return nullptr;
    if (m_fd < 0 || from < 0 || from > to || to > m_length)
        return nullptr;
    const std::int64_t start = from / m_page * m_page;
    if (to - start > m_windowSize || !mapAt(start) || to > m_windowEnd)
        return nullptr;
    return m_window + (from - m_windowStart);
}

} // namespace tvx
