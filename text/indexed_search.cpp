/*
 * Looks for a phrase block by block in a file whose block limits and score kinds are already in an
 * index. run() takes a stretch of blocks that fits one view, lets stepWhileAnsi() move the score
 * over it, and has findInAnsiBlocks() search those bytes as code page 1251. A block that would
 * bring the score to 0 or below ends the stretch and is searched alone as code page 866. Since the
 * score runs ahead of the search, a hit or a failed view sets it back, and replay() brings it up
 * to the block that was hit.
 */
#include "text/indexed_search.h"

#include "text/phrase_search.h"
#include "text/sentence_scan.h"

#include <algorithm>
#include <cstring>

namespace tvx {

using scan::BlockLimit;
using scan::findPhraseBest;
using scan::foundInOemBlock;
using scan::scoreAfter;

bool IndexedSearch::run(std::size_t from, int& score, std::int64_t& q) {
    // The index has one entry more than there are blocks: block b is the bytes from m_index[b] up
    // to m_index[b + 1].
    const std::size_t blocks = m_index.size() - 1;
    std::size_t b = from;
    while (b < blocks) {
        const std::int64_t start = m_index[b];
        // Blocks [b, limit): as many as one view holds, at least one.
        std::size_t limit = static_cast<std::size_t>(
            std::upper_bound(m_index.begin() + static_cast<std::ptrdiff_t>(b) + 1, m_index.end(),
                             start + m_map.maxRange() - BlockLimit) -
            m_index.begin() - 1);
        // With entries 0, 40, 90, 130 and room up to offset 100, the search from block 0 stops at
        // entry 130 and gives limit 2: blocks 0 and 1, ending at 90. When not even block b fits,
        // the result is b itself, and the clamp raises it so that the loop still moves on.
        limit = std::clamp(limit, b + 1, blocks);
        const int scoreBefore = score;
        const std::size_t oem = stepWhileAnsi(b, limit, score);
        if (m_canMatch && oem > b) {
            const unsigned char* text = m_map.view(start, m_index[oem]);
            if (!text) {
                // The score goes back together with q, so both describe the place before block b.
                score = scoreBefore;
                q = start;
                return false;
            }
            const std::size_t hit = findInAnsiBlocks(b, oem, text);
            if (hit < oem) {
                score = scoreBefore;
                // The score had already run past the hit, so it is stepped again, up to and
                // including the block that holds the phrase.
                replay(b, hit + 1, score);
                q = m_index[hit + 1];
                return true;
            }
        }
        if (oem == limit) {
            b = limit;
            continue;
        }
        // Block `oem` reads as code page 866.
        const std::int64_t oemStart = m_index[oem];
        const std::int64_t oemEnd = m_index[oem + 1];
        if (m_canMatch) {
            const unsigned char* text = m_map.view(oemStart, oemEnd);
            if (!text) {
                q = oemStart;
                return false;
            }
            // Stepped only once the bytes are there: after a failed view the score still stands
            // before this block, as q does.
            score = scoreAfter(score, kindOf(oem));
            if (foundInOemBlock(text, static_cast<std::size_t>(oemEnd - oemStart), m_needle,
                                m_length, m_converted)) {
                q = oemEnd;
                return true;
            }
        } else {
            // With no match possible the bytes are not read, but the score must still come out
            // right for the end of the text.
            score = scoreAfter(score, kindOf(oem));
        }
        b = oem + 1;
    }
    q = m_index[blocks];
    return false;
}

std::size_t IndexedSearch::stepWhileAnsi(std::size_t b, std::size_t limit, int& score) const {
    constexpr std::size_t Group = SentenceIndex::GroupEntries;
    while (b < limit) {
        // A group's blocks at once when none lowers the score.
        if ((b + 1) % Group == 0 && b + Group <= limit && score > 0) {
            int raising = 0;
            if (m_index.noneLowers(b, raising)) {
                // Capping once is enough when no step lowers the score: 45 with 8 to add gives 50,
                // just as single steps would.
                score = std::min(50, score + raising);
                b += Group;
                continue;
            }
        }
        const int next = scoreAfter(score, kindOf(b));
        // The step is left to run(), which takes it when it handles this block as code page 866.
        if (next <= 0)
            return b;
        score = next;
        ++b;
    }
    return limit;
}

void IndexedSearch::replay(std::size_t b, std::size_t to, int& score) const {
    for (; b < to; ++b)
        score = scoreAfter(score, kindOf(b));
}

std::size_t IndexedSearch::findInAnsiBlocks(std::size_t b, std::size_t to,
                                            const unsigned char* text) const {
    const std::int64_t base = m_index[b];
    const std::int64_t end = m_index[to];
    std::int64_t from = base;
    while (from < end) {
        const unsigned char* hit = findPhraseBest(
            text + (from - base), static_cast<std::size_t>(end - from), m_needle, m_length);
        if (!hit)
            return to;
        const std::int64_t at = base + (hit - text);
        // The block that holds the place: m_index[k] <= at < m_index[k + 1].
        const auto k = static_cast<std::size_t>(
            std::upper_bound(m_index.begin() + static_cast<std::ptrdiff_t>(b),
                             m_index.begin() + static_cast<std::ptrdiff_t>(to) + 1, at) -
            m_index.begin() - 1);
        const std::int64_t blockStart = m_index[k];
        // The view runs across block limits, so a hit may too: in a block from 40 to 90, five
        // bytes found at 87 end at 92 and do not count.
        const std::int64_t blockEnd = m_index[k + 1];
        // Inside the block, and no zero byte ends its text before the phrase.
        if (at + static_cast<std::int64_t>(m_length) <= blockEnd &&
            !std::memchr(text + (blockStart - base), 0, static_cast<std::size_t>(at - blockStart)))
            return k;
        from = blockEnd; // no later place in this block can do better
    }
    return to;
}

} // namespace tvx
