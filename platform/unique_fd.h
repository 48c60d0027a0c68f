#pragma once
// An owned POSIX file descriptor, closed when its owner goes.

#include <cstdint>
#include <unistd.h>
#include <utility>

namespace tvx {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Gives the descriptor up to the caller, who closes it.
    int release() { return std::exchange(m_fd, -1); }
    // Closes and reports whether the close succeeded (a write may fail only there).
    bool close() {
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }

    // The file's current size in bytes, or -1.
    std::int64_t size() const;
    // Reads up to n bytes at offset (retrying interrupted reads); gives the
    // count read (short at the end of the file), or -1 on an error.
    std::int64_t readAt(void* buffer, std::int64_t n, std::int64_t offset) const;

private:
    int m_fd;
};

} // namespace tvx
