/*
 * Queries a held descriptor's size and reads from it at explicit offsets, leaving the descriptor's
 * own file position unmoved.
 */
#include "platform/unique_fd.h"

#include <cerrno>
#include <sys/stat.h>

namespace tvx {

std::int64_t UniqueFd::size() const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t UniqueFd::readAt(void* buffer, std::int64_t n, std::int64_t offset) const {
    if (m_fd < 0)
        return -1;
    auto* out = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < n) {
        // After 4 of 10 bytes, the next pass asks for 6 at offset + 4.
        const ssize_t got = ::pread(m_fd, out + done, static_cast<std::size_t>(n - done),
                                    static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // Zero means end of file; without this break the loop would never finish.
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace tvx
