#pragma once
// The text file reader's sentence index in memory: the entries I[0..N]
// (byte offsets that rise, each at most BlockLimit above the one before) and,
// with every entry after the first, the 1251-or-866 score kind of the block
// it ends (sentence_scan.h). 2.25 bytes an entry: every 16 entries share a
// 32-bit base and each keeps 14 bits above it and its kind in 2 more
// (15 blocks of at most 1001 bytes stay below 16384). Kept in chunks of a
// fixed size, so it grows without copying what it holds.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace tvx {

class SentenceIndex {
public:
    // Entries of one chunk, and of one group sharing a base.
    static constexpr std::size_t ChunkEntries = 8192;
    static constexpr std::size_t GroupEntries = 16;
    // The largest rise within a group.
    static constexpr std::int32_t MaxRise = 0x3FFF;

    // The entries by value, in order (for the standard algorithms).
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::int32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::int32_t;

        const_iterator() = default;
        const_iterator(const SentenceIndex* index, std::size_t at) : m_index(index), m_at(at) {}
        std::int32_t operator*() const { return (*m_index)[m_at]; }
        std::int32_t operator[](difference_type n) const {
            return (*m_index)[static_cast<std::size_t>(static_cast<difference_type>(m_at) + n)];
        }
        const_iterator& operator++() {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++m_at;
            return was;
        }
        const_iterator& operator--() {
            --m_at;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator was = *this;
            --m_at;
            return was;
        }
        const_iterator& operator+=(difference_type n) {
            m_at = static_cast<std::size_t>(static_cast<difference_type>(m_at) + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.m_at) - static_cast<difference_type>(b.m_at);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.m_at == b.m_at;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.m_at <=> b.m_at;
        }

    private:
        const SentenceIndex* m_index = nullptr;
        std::size_t m_at = 0;
    };

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::int32_t operator[](std::size_t e) const {
        const Chunk& c = *m_chunks[e / ChunkEntries];
        const std::size_t i = e % ChunkEntries;
        return c.bases[i / GroupEntries] + (c.cells[i] & MaxRise);
    }
    std::int32_t front() const { return (*this)[0]; }
    std::int32_t back() const { return (*this)[m_size - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

    // The score kind of block b (the one entry b + 1 ends).
    unsigned kindOfBlock(std::size_t b) const {
        const std::size_t e = b + 1;
        return m_chunks[e / ChunkEntries]->cells[e % ChunkEntries] >> 14;
    }

    // For the GroupEntries blocks from b, b + 1 a multiple of GroupEntries
    // (so that their entries share a group) and all in the index: true when
    // none of them is of kind 1 (lowers the score); `raising` := how many
    // are of kind 2.
    bool noneLowers(std::size_t b, int& raising) const {
        const std::size_t e = b + 1;
        const std::uint16_t* cells = &m_chunks[e / ChunkEntries]->cells[e % ChunkEntries];
        std::uint64_t lowers = 0;
        int raises = 0;
        for (std::size_t k = 0; k < GroupEntries; k += 4) {
            std::uint64_t word = 0;
            std::memcpy(&word, cells + k, sizeof word);
            lowers |= word & 0x4000400040004000ULL;
            // The four kind-2 bits summed in the top 16 bits (no popcount
            // call in a build for the baseline processor).
            raises += static_cast<int>(
                ((word >> 15) & 0x0001000100010001ULL) * 0x0001000100010001ULL >> 48);
        }
        raising = raises;
        return lowers == 0;
    }

    // Appends an entry and the kind of the block it ends (0 for the first
    // entry). Throws std::length_error when the entry lies below the one
    // before or too far above its group's first.
    void push_back(std::int32_t value, unsigned kind);
    // push_back of values[0..count) with kinds[0..count), in order.
    void append(const std::int32_t* values, const std::uint8_t* kinds, std::size_t count);
    void clear();

private:
    struct Chunk {
        std::array<std::uint16_t, ChunkEntries> cells;
        std::array<std::int32_t, ChunkEntries / GroupEntries> bases;
    };

    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::size_t m_size = 0;
    std::int32_t m_last = 0;
};

} // namespace tvx
