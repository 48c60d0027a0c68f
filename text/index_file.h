#pragma once
// "index.dat": 32-bit little-endian offsets. The old file is written over
// and cut to the new length when done, rather than emptied first: its pages
// and blocks are reused, where emptying a file and writing it anew makes the
// file system allocate and flush it all again. A file that cannot be
// created or written is quietly left as far as it got; anything but a
// regular file in its place (a FIFO, a device, a symbolic link) is not
// written at all.

#include "platform/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvx {

// The "index.dat" beside the text `fileName` (in the current folder for a
// name without a folder).
std::string indexFilePath(const std::string& fileName);

// Writes "index.dat" from its start: the entries in order, batch by batch.
class IndexFileWriter {
public:
    // An empty path writes nothing.
    explicit IndexFileWriter(const std::string& path);
    IndexFileWriter(const IndexFileWriter&) = delete;
    IndexFileWriter& operator=(const IndexFileWriter&) = delete;
    // Cuts the file to what was written.
    ~IndexFileWriter();

    // Appends `count` entries; after a failed write nothing more is written.
    void put(const std::int32_t* values, std::size_t count);

private:
    UniqueFd m_file;
    std::int64_t m_written = 0;
    bool m_failed = false;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace tvx
