#include "platform/mapped_file.h"

#include <algorithm>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tvx {

MappedFile::MappedFile(int fd, std::int64_t length)
    : m_fd(fd), m_length(std::max<std::int64_t>(length, 0)) {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0)
        m_page = page;
    if (fd >= 0 && m_length > 0)
        mapAt(0);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_length(std::exchange(other.m_length, 0)),
      m_page(other.m_page), m_window(std::exchange(other.m_window, nullptr)),
      m_windowStart(std::exchange(other.m_windowStart, 0)),
      m_windowEnd(std::exchange(other.m_windowEnd, 0)),
      m_mappedLength(std::exchange(other.m_mappedLength, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        unmap();
        m_fd = std::exchange(other.m_fd, -1);
        m_length = std::exchange(other.m_length, 0);
        m_page = other.m_page;
        m_window = std::exchange(other.m_window, nullptr);
        m_windowStart = std::exchange(other.m_windowStart, 0);
        m_windowEnd = std::exchange(other.m_windowEnd, 0);
        m_mappedLength = std::exchange(other.m_mappedLength, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    unmap();
}

void MappedFile::unmap() {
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
        {m_length, static_cast<std::int64_t>(st.st_size), start + WindowSize});
    if (end <= start)
        return false;
    const std::int64_t mapped = (end - start + m_page - 1) / m_page * m_page;
    void* data = ::mmap(nullptr, static_cast<std::size_t>(mapped), PROT_READ, MAP_PRIVATE, m_fd,
                        static_cast<off_t>(start));
    if (data == MAP_FAILED)
        return false;
    m_window = static_cast<unsigned char*>(data);
    m_windowStart = start;
    m_windowEnd = end;
    m_mappedLength = mapped;
    return true;
}

const unsigned char* MappedFile::moveWindow(std::int64_t from, std::int64_t to) {
    if (m_fd < 0 || from < 0 || from > to || to > m_length)
        return nullptr;
    const std::int64_t start = from / m_page * m_page;
    if (to - start > WindowSize || !mapAt(start) || to > m_windowEnd)
        return nullptr;
    return m_window + (from - m_windowStart);
}

} // namespace tvx
