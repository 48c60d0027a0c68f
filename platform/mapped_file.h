#pragma once
// A read-only window mapped over an open file and moved forward on demand:
// the file's bytes are read in place (no copy into a buffer), and only the
// window's pages count towards the process's memory however long the file is.
//
// A window is only ever mapped over bytes the file held when its size was
// asked just before. When another process shortens the file while a window
// is being read, the lost pages read as zeros instead of killing the process
// with SIGBUS (a process-wide handler, installed with the first window,
// stands in for them), the window is marked damaged() and view() gives null
// from then on: callers check damaged() after reading a view and treat it as
// a read error.
//
// Threads: any thread may map and read windows of its own. The handler's
// table is lock-free, and a SIGBUS is delivered to the thread whose read
// faulted, so the handler repairs that thread's window. One MappedFile is not
// shared between threads without a lock of the caller's. At most 32 windows
// are mapped at once in the whole process; beyond that a new MappedFile is
// not mapped (isMapped() false: the caller reads the file) and a window that
// has to move then gives null from view(). The handler is installed once and stays
// for the life of the process: a SIGBUS handler installed before it still
// gets the faults outside the windows; one installed after it would replace it.

#include <cstdint>

namespace tvx {

class MappedFile {
public:
    // The window's size unless another is asked for: the longest range view()
    // can give.
    static constexpr std::int64_t WindowSize = std::int64_t{1024} * 1024;

    MappedFile() = default;
    // A window over the first `length` bytes of the open file `fd` (not
    // owned; it must stay open while this lives), mapped at the start.
    // isMapped() is false when the system refuses (the caller then reads the
    // file instead) and for length 0. windowSize: a multiple of 64 KiB.
    // populate: every page of a window is mapped as the window is (one call
    // for them all instead of a fault every few pages, for a caller who reads
    // the window through; a window of 2 MiB on such a boundary of the file
    // can then take the file's large pages whole).
    MappedFile(int fd, std::int64_t length, std::int64_t windowSize = WindowSize,
               bool populate = false);
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    bool isMapped() const { return m_window != nullptr; }
    std::int64_t windowSize() const { return m_windowSize; }
    // Some bytes of a view were lost to a shortened file and read as zeros.
    bool damaged() const;
    std::int64_t length() const { return m_length; }

    // Bytes [from, to) of the file, valid until the next view() or the end of
    // this object; moves the window when they lie outside it. Null when they
    // lie outside the first `length` bytes, are longer than a window, the file
    // has become shorter than `to`, or the window cannot be moved.
    const unsigned char* view(std::int64_t from, std::int64_t to) {
        if (from >= m_windowStart && to <= m_windowEnd && from <= to && !damaged())
            return m_window + (from - m_windowStart);
        return moveWindow(from, to);
    }

private:
    const unsigned char* moveWindow(std::int64_t from, std::int64_t to);
    bool mapAt(std::int64_t start);
    void unmap();

    int m_fd = -1;
    std::int64_t m_length = 0;
    std::int64_t m_page = 4096;
    std::int64_t m_windowSize = WindowSize;
    bool m_populate = false;
    unsigned char* m_window = nullptr;
    std::int64_t m_windowStart = 0;
    std::int64_t m_windowEnd = 0;    // file bytes the window holds end here
    std::int64_t m_mappedLength = 0; // whole pages
    void* m_guard = nullptr;         // this window's slot in the SIGBUS handler's table
    bool m_damaged = false;
};

} // namespace tvx
