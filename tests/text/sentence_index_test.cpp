// The sentence index's compact storage against a plain list of the same
// entries: values, kinds and the standard algorithms across groups and
// chunks, entries pushed one by one and in batches; refusals.

#include "text/sentence_index.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace tvx {
namespace {

struct Entries {
    std::vector<std::int32_t> values;
    std::vector<std::uint8_t> kinds;
};

// Rising entries with steps of 0 to 1001 bytes (the longest block), long
// runs of the longest among them, over several chunks.
Entries makeEntries(std::size_t count) {
    Entries e;
    unsigned state = 7;
    std::int32_t v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1103515245U + 12345U;
        const unsigned r = (state >> 16) & 0x7FFF;
        e.values.push_back(v);
        e.kinds.push_back(i == 0 ? 0 : static_cast<std::uint8_t>(r % 3));
        v += (i / 5000) % 2 == 1 ? 1001 : static_cast<std::int32_t>(r % 1002);
    }
    return e;
}

TEST(SentenceIndex, HoldsWhatAListHolds) {
    const Entries e = makeEntries(3 * SentenceIndex::ChunkEntries + 77);
    SentenceIndex one;
    SentenceIndex batched;
    for (std::size_t i = 0; i < e.values.size(); ++i)
        one.push_back(e.values[i], e.kinds[i]);
    // Batches of uneven sizes, starting anywhere in a group.
    for (std::size_t i = 0; i < e.values.size();) {
        const std::size_t n = std::min<std::size_t>(1 + i % 37, e.values.size() - i);
        batched.append(e.values.data() + i, e.kinds.data() + i, n);
        i += n;
    }
    for (const SentenceIndex* index : {&one, &batched}) {
        ASSERT_EQ(index->size(), e.values.size());
        EXPECT_EQ(std::vector<std::int32_t>(index->begin(), index->end()), e.values);
        EXPECT_EQ(index->front(), 0);
        EXPECT_EQ(index->back(), e.values.back());
        for (std::size_t b = 0; b + 1 < e.values.size(); ++b)
            ASSERT_EQ(index->kindOfBlock(b), e.kinds[b + 1]) << b;
        for (const std::int32_t at :
             {0, 1, 5000, e.values[9000], e.values.back(), e.values.back() + 1})
            EXPECT_EQ(std::lower_bound(index->begin(), index->end(), at) - index->begin(),
                      std::lower_bound(e.values.begin(), e.values.end(), at) - e.values.begin());
        // A group's kinds at once.
        for (std::size_t b = SentenceIndex::GroupEntries - 1;
             b + SentenceIndex::GroupEntries < e.values.size();
             b += 5 * SentenceIndex::GroupEntries) {
            int raising = -1;
            const bool none = index->noneLowers(b, raising);
            const auto first = e.kinds.begin() + static_cast<std::ptrdiff_t>(b + 1);
            const auto last = first + SentenceIndex::GroupEntries;
            EXPECT_EQ(none, std::count(first, last, 1) == 0) << b;
            EXPECT_EQ(raising, std::count(first, last, 2)) << b;
        }
    }
    one.clear();
    EXPECT_TRUE(one.empty());
    one.push_back(5, 0);
    EXPECT_EQ(one[0], 5);
}

TEST(SentenceIndex, RefusesEntriesItCannotHold) {
    SentenceIndex index;
    index.push_back(100, 0);
    EXPECT_THROW(index.push_back(99, 0), std::length_error); // backwards
    EXPECT_THROW(index.push_back(100 + SentenceIndex::MaxRise + 1, 0), std::length_error);
    const std::int32_t far[] = {200, 100 + SentenceIndex::MaxRise + 1};
    const std::uint8_t kinds[] = {0, 0};
    EXPECT_THROW(index.append(far, kinds, 2), std::length_error);
    // What was refused is not held; the index goes on from its last entry.
    EXPECT_EQ(index.size(), 1U);
    index.push_back(100 + SentenceIndex::MaxRise, 2);
    EXPECT_EQ(index[1], 100 + SentenceIndex::MaxRise);
    EXPECT_EQ(index.kindOfBlock(0), 2U);
}

// Whole groups given at once are checked as one: a refused group, wherever
// its fault, leaves nothing behind, also at the start of a chunk.
TEST(SentenceIndex, RefusedGroupLeavesTheIndexAsItWas) {
    constexpr std::size_t G = SentenceIndex::GroupEntries;
    const Entries e = makeEntries(SentenceIndex::ChunkEntries + 2 * G);
    struct Fault {
        const char* what;
        std::size_t at;
        std::int32_t value;
    };
    const std::int32_t last = e.values[SentenceIndex::ChunkEntries - 1];
    for (const Fault& f :
         {Fault{"first below the last held", 0, last - 1}, Fault{"one below the one before", 7, -1},
          Fault{"too far above the group's first", G - 1, -2}}) {
        SentenceIndex index;
        index.append(e.values.data(), e.kinds.data(), SentenceIndex::ChunkEntries);
        std::vector<std::int32_t> group(e.values.begin() + SentenceIndex::ChunkEntries,
                                        e.values.begin() + SentenceIndex::ChunkEntries + G);
        if (f.value == -1)
            group[f.at] = group[f.at - 1] - 1;
        else if (f.value == -2)
            group[f.at] = group[0] + SentenceIndex::MaxRise + 1;
        else
            group[f.at] = f.value;
        EXPECT_THROW(index.append(group.data(), e.kinds.data(), G), std::length_error) << f.what;
        EXPECT_EQ(index.size(), SentenceIndex::ChunkEntries) << f.what;
        index.append(e.values.data() + SentenceIndex::ChunkEntries,
                     e.kinds.data() + SentenceIndex::ChunkEntries, 2 * G);
        EXPECT_EQ(std::vector<std::int32_t>(index.begin(), index.end()), e.values) << f.what;
    }
}

} // namespace
} // namespace tvx
