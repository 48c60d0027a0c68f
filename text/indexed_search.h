#pragma once
// The text file reader's search over an index it built and a file that has
// not changed since: the blocks and what each does to the 1251-or-866 score
// come from the index, so only the phrase is looked for, in the file's bytes.

#include "platform/mapped_file.h"
#include "platform/unique_fd.h"
#include "text/sentence_index.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvx {

// Ranges of a file's bytes: in place in its mapping when it has one, else
// read into a buffer.
class FileBytes {
public:
    FileBytes(const UniqueFd& file, MappedFile& map) : m_file(file), m_map(map) {}

    // The longest range view() gives: in a mapping, a window less the most a
    // range's start may lie into its first page (pages of up to 64 KiB), so
    // that ranges taken one after another move the window on by nearly all
    // of it and few pages are mapped twice.
    std::int64_t maxRange() const {
        return m_map.isMapped() ? m_map.windowSize() - std::int64_t{64} * 1024 : ReadSize;
    }
    // Bytes [from, to) (at most maxRange()); null on a read error or a file
    // shorter than it was.
    const unsigned char* view(std::int64_t from, std::int64_t to) {
        if (m_map.isMapped())
            return m_map.view(from, to);
        m_buffer.resize(static_cast<std::size_t>(to - from));
        return m_file.readAt(m_buffer.data(), to - from, from) == to - from ? m_buffer.data()
                                                                            : nullptr;
    }

private:
    static constexpr std::int64_t ReadSize = std::int64_t{64} * 1024;
    const UniqueFd& m_file;
    MappedFile& m_map;
    std::vector<unsigned char> m_buffer;
};

// The search through the blocks of an indexed file that has not changed
// since, from block `from` on: the blocks and their score kinds come from
// the index, so the score is only replayed and the phrase is looked for in
// the file's bytes a stretch of blocks read as code page 1251 at a time.
// Gives the same as cutting the blocks again.
class IndexedSearch {
public:
    IndexedSearch(const SentenceIndex& index, FileBytes& map, const unsigned char* needle,
                  std::size_t length, bool canMatch)
        : m_index(index), m_map(map), m_needle(needle), m_length(length), m_canMatch(canMatch) {}

    // From block `from` with the score at `score`: true when found; q ends
    // behind the block that holds the phrase, at the end of the text, or
    // before the first block that could not be read.
    bool run(std::size_t from, int& score, std::int64_t& q);

private:
    unsigned kindOf(std::size_t block) const { return m_index.kindOfBlock(block); }

    // Steps the score over blocks [b, limit) while each leaves it above 0;
    // gives the first block that would not (its step not taken), or limit.
    std::size_t stepWhileAnsi(std::size_t b, std::size_t limit, int& score) const;

    // The score over blocks [b, to), all read as code page 1251.
    void replay(std::size_t b, std::size_t to, int& score) const;

    // The first of blocks [b, to) that holds the phrase in its bytes (text:
    // those of the blocks), or `to`.
    std::size_t findInAnsiBlocks(std::size_t b, std::size_t to, const unsigned char* text) const;

    const SentenceIndex& m_index;
    FileBytes& m_map;
    const unsigned char* m_needle;
    std::size_t m_length;
    bool m_canMatch;
    std::vector<unsigned char> m_converted;
};

} // namespace tvx
