#include "text/index_file.h"

#include "platform/little_endian.h"

#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvx {

std::string indexFilePath(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return "index.dat"; // a name without a folder lies in the current one
    return fileName.substr(0, slash) + "/index.dat";
}

namespace {

// Only a regular file is written: opening a FIFO does not wait for a reader,
// and a link is not followed (its target would be written over and cut).
int openIndexFile(const std::string& path) {
    if (path.empty())
        return -1;
    UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0666));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd.release();
}

} // namespace

IndexFileWriter::IndexFileWriter(const std::string& path) : m_file(openIndexFile(path)) {}

IndexFileWriter::~IndexFileWriter() {
    // A cut that fails leaves the old file's tail; there is no one left to
    // tell, and the entries written are whole.
    if (m_file.valid()) {
        [[maybe_unused]] const int cut = ::ftruncate(m_file.get(), static_cast<off_t>(m_written));
    }
}

void IndexFileWriter::put(const std::int32_t* values, std::size_t count) {
    if (!m_file.valid() || m_failed)
        return;
    const std::uint8_t* bytes = nullptr;
    if constexpr (std::endian::native == std::endian::little) {
        bytes = reinterpret_cast<const std::uint8_t*>(values); // already as the file holds them
    } else {
        m_bytes.resize(count * 4);
        for (std::size_t i = 0; i < count; ++i)
            writeI32(m_bytes.data() + 4 * i, values[i]);
        bytes = m_bytes.data();
    }
    const std::size_t size = count * 4;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_file.get(), bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_failed = true; // a write failed: stop writing
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    m_written += static_cast<std::int64_t>(done);
}

} // namespace tvx
