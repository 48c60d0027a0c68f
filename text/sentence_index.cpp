#include "text/sentence_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace tvx {

namespace {

// The cells of a whole group from its entries and kinds (v[0] its base);
// false when an entry lies below the one before (or v[0] below `last`) or
// too far above the base. Loops of fixed length over buffers that do not
// overlap, which the compiler runs many entries a step.
[[gnu::noinline]] bool packGroup(const std::int32_t* __restrict v,
                                 const std::uint8_t* __restrict kinds,
                                 std::uint16_t* __restrict cells, std::int32_t last) {
    constexpr std::size_t N = SentenceIndex::GroupEntries;
    const std::int32_t base = v[0];
    std::uint32_t bad = base < last ? 1U : 0U;
    for (std::size_t t = 0; t < N; ++t) {
        const auto rise = static_cast<std::uint32_t>(v[t] - base);
        bad |= rise > static_cast<std::uint32_t>(SentenceIndex::MaxRise) ? 1U : 0U;
        cells[t] = static_cast<std::uint16_t>(rise | (kinds[t] & 3U) << 14);
    }
    for (std::size_t t = 1; t < N; ++t)
        bad |= v[t] < v[t - 1] ? 1U : 0U;
    return bad == 0;
}

} // namespace

void SentenceIndex::push_back(std::int32_t value, unsigned kind) {
    const std::size_t i = m_size % ChunkEntries;
    const bool groupStart = i % GroupEntries == 0;
    const std::int64_t rise =
        groupStart ? 0 : std::int64_t{value} - m_chunks.back()->bases[i / GroupEntries];
    if ((m_size > 0 && value < m_last) || rise > MaxRise)
        throw std::length_error("sentence index: an entry out of order or too far on");
    if (i == 0)
        m_chunks.push_back(std::make_unique_for_overwrite<Chunk>());
    Chunk& c = *m_chunks.back();
    if (groupStart)
        c.bases[i / GroupEntries] = value;
    c.cells[i] = static_cast<std::uint16_t>(rise | (kind & 3U) << 14);
    m_last = value;
    ++m_size;
}

void SentenceIndex::append(const std::int32_t* values, const std::uint8_t* kinds,
                           std::size_t count) {
    std::size_t k = 0;
    while (k < count) {
        // The rest of the group at hand, or a group's first entry.
        const std::size_t i = m_size % ChunkEntries;
        if (i % GroupEntries == 0 && count - k >= GroupEntries) {
            // Packed aside first: a refused group leaves the index as it was.
            std::array<std::uint16_t, GroupEntries> cells{};
            if (!packGroup(values + k, kinds + k, cells.data(), m_size > 0 ? m_last : values[k]))
                throw std::length_error("sentence index: an entry out of order or too far on");
            if (i == 0)
                m_chunks.push_back(std::make_unique_for_overwrite<Chunk>());
            Chunk& c = *m_chunks.back();
            std::memcpy(&c.cells[i], cells.data(), sizeof cells);
            c.bases[i / GroupEntries] = values[k];
            m_last = values[k + GroupEntries - 1];
            m_size += GroupEntries;
            k += GroupEntries;
            continue;
        }
        if (i % GroupEntries == 0) {
            push_back(values[k], kinds[k]);
            ++k;
            continue;
        }
        Chunk& c = *m_chunks.back();
        const std::int32_t base = c.bases[i / GroupEntries];
        const std::size_t take = std::min(count - k, GroupEntries - i % GroupEntries);
        std::int32_t last = m_last;
        bool ordered = true;
        for (std::size_t t = 0; t < take; ++t) {
            const std::int32_t v = values[k + t];
            const std::int64_t rise = std::int64_t{v} - base;
            ordered = ordered && v >= last && rise <= MaxRise;
            c.cells[i + t] = static_cast<std::uint16_t>(rise | (kinds[k + t] & 3U) << 14);
            last = v;
        }
        if (!ordered)
            throw std::length_error("sentence index: an entry out of order or too far on");
        m_last = last;
        m_size += take;
        k += take;
    }
}

void SentenceIndex::clear() {
    m_chunks.clear();
    m_size = 0;
    m_last = 0;
}

} // namespace tvx
