/*
 * Reads a text file by words or chunks, jumps to its sentences and searches it for phrases.
 * OpenText records the size and builds m_index; ReadWord and ReadChunk use up m_trBufer, and
 * FillBuffer refills it from m_position once it is empty. m_position thus marks the end of what
 * was buffered, and the place reached is m_position less what m_trBufer still holds. FindText
 * opens the file anew by name, uses the index while the file is still the one indexed, and returns
 * an index for GoToIndex without moving m_position itself. m_ansiScore carries over from indexing
 * to the searches.
 */
#include "text/read_text_file.h"

#include "platform/mapped_file.h"
#include "text/charset_marker.h"
#include "text/index_file.h"
#include "text/indexed_search.h"
#include "text/phrase_search.h"
#include "text/sentence_scan.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tvx {

namespace {

using scan::ansiScoreStep;
using scan::findPhraseBest;
using scan::forEachBlock;
using scan::foundInOemBlock;
using scan::isBlank;
using scan::isSentencePunct;
using scan::SentenceWindow;

// Bytes FillBuffer reads, and the last position it scans for a cut.
constexpr int FillArea = 1000;
// The last valid place in an area of FillArea bytes; the scan in FillBuffer includes it.
constexpr int FillLimit = 999;
// IndexText hands out at most this many bytes of a block.
constexpr int IndexTextLimit = 1000;

constexpr const char* NoFileNameMessage = "Не задано имя файла!";
constexpr const char* NoFileMessage = "Файл не существует или его нельзя открыть!";
constexpr const char* TooLongMessage = "Файл слишком велик для чтения!";

// Positions are kept in 64 bits but handed out as int: 3000000000 comes out as 2147483647 instead
// of wrapping to a negative number.
int saturate(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// stat follows symbolic links, so a link to a regular file passes, while a directory or a FIFO
// does not.
bool isRegularFile(const std::string& name) {
    struct stat st {};
    return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

UniqueFd openForReading(const std::string& name) {
    return UniqueFd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
}

} // namespace

// ---------------------------------------------------------------- properties

void TReadTextFile::setFileName(const std::string& fileName) {
    // A file already open is left as it is; the new name counts from the next OpenText, IndexText
    // or FindText. "/a/b.txt" gives the folder "/a", and a name without a slash gives none.
    m_fileName = fileName;
    const std::size_t slash = fileName.rfind('/');
    m_folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash);
}

int TReadTextFile::LengthText() const {
    return saturate(m_length);
}
int TReadTextFile::PositionText() const {
    return saturate(m_position);
}

bool TReadTextFile::TimerIndicatorEnabled() {
    // The panel's answer is copied into the member, so the last one known remains when there is no
    // panel.
    if (m_panelShowSpeed)
        m_timerIndicatorEnabled = m_panelShowSpeed->TimerIndicatorEnabled();
    return m_timerIndicatorEnabled;
}

void TReadTextFile::setTimerIndicatorEnabled(bool enabled) {
    if (!FileOpened())
        return;
    m_timerIndicatorEnabled = enabled;
    if (m_panelShowSpeed)
        m_panelShowSpeed->setTimerIndicatorEnabled(enabled);
}

QTime TReadTextFile::PeriodTime() const {
    return m_panelShowSpeed ? m_panelShowSpeed->PeriodTime() : QTime(0, 0);
}

void TReadTextFile::setPeriodTime(QTime period) {
    if (m_panelShowSpeed)
        m_panelShowSpeed->setPeriodTime(period);
}

// ---------------------------------------------------------------- open, close

void TReadTextFile::OpenText() {
    // Opening twice does nothing; another file needs CloseText first. A missing name, no regular
    // file or too great a size is reported through OnErrorOpenFile, whereas a failing system call
    // throws.
    if (FileOpened())
        return;
    if (m_fileName.empty()) {
        if (OnErrorOpenFile)
            OnErrorOpenFile(*this, NoFileNameMessage);
        return;
    }
    if (!isRegularFile(m_fileName)) {
        if (OnErrorOpenFile)
            OnErrorOpenFile(*this, NoFileMessage);
        return;
    }
    UniqueFd file = openForReading(m_fileName);
    if (!file.valid())
        throw std::system_error(errno, std::generic_category(), m_fileName);
    const std::int64_t size = file.size();
    if (size < 0)
        throw std::system_error(errno, std::generic_category(), m_fileName);
    if (size > MaxLength) {
        if (OnErrorOpenFile)
            OnErrorOpenFile(*this, TooLongMessage);
        return;
    }
    // No member has changed up to here, so every failure above leaves the object as it was.
    // buildIndex reads m_file and m_length, which is why they are set before it.
    m_file = std::move(file);
    m_length = size;
    m_position = 0;
    m_endSize = -1;
    buildIndex();
    if (OnOpenFile)
        OnOpenFile(*this, m_fileName);
    if (m_panelShowSpeed) {
        m_panelShowSpeed->setIndicatorMax(LengthText());
        m_panelShowSpeed->setIndicatorValue(0);
        m_panelShowSpeed->setStartTime(QTime::currentTime());
    }
    m_trBufer.clear();
}

void TReadTextFile::CloseText() {
    if (!FileOpened())
        return;
    // m_length and m_index keep their values, so LengthText still gives the last size; the index
    // methods check FileOpened() before they use the entries.
    m_file.close();
    m_position = 0;
    m_endSize = -1;
    m_trBufer.clear();
}

TReadTextFile::FileStamp TReadTextFile::stampOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    constexpr std::int64_t Ns = 1000000000;
    // Device and inode tell which file it is, the rest whether it changed. The change time also
    // moves when a program sets the modification time back. Times are in nanoseconds: 2 s and 5 ns
    // make 2000000005.
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * Ns + st.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(st.st_ctim.tv_sec) * Ns + st.st_ctim.tv_nsec};
}

SentenceIndex TReadTextFile::initialIndex() {
    SentenceIndex index;
    // The entry 0 is the start of the text, so back() has something to give even with nothing
    // indexed.
    index.push_back(0, 0);
    return index;
}

void TReadTextFile::buildIndex() {
    // The index in memory is rebuilt even when "index.dat" cannot be written.
    m_index.clear();
    // Taken before the text is read: a change made during indexing then shows as a different stamp
    // later, and FindText does not rely on the index.
    m_indexStamp = stampOf(m_file.get());
    const std::string path = indexFilePath(m_fileName);
    // Never truncate the text itself when it is the one called "index.dat".
    struct stat indexStat {};
    // Compares device and inode rather than names, so a symbolic or hard link to the text is
    // recognised as well.
    const bool indexIsText = ::stat(path.c_str(), &indexStat) == 0 &&
                             static_cast<std::uint64_t>(indexStat.st_dev) == m_indexStamp.device &&
                             static_cast<std::uint64_t>(indexStat.st_ino) == m_indexStamp.inode;
    IndexFileWriter out(indexIsText ? std::string() : path);
    // The entries go to the index and its file batch by batch.
    struct ToIndexAndFile final : scan::IndexSink {
        SentenceIndex& index;
        IndexFileWriter& file;
        ToIndexAndFile(SentenceIndex& i, IndexFileWriter& f) : index(i), file(f) {}
        void put(const std::int32_t* ends, const std::uint8_t* kinds, std::size_t count) override {
            file.put(ends, count);
            index.append(ends, kinds, count);
        }
    } sink(m_index, out);
    int score = m_ansiScore;
    const bool complete = scan::indexFile(m_file, m_length, sink, score);
    m_ansiScore = score;
    // FindText may use the index only if the scan finished, the size stayed as measured in
    // OpenText and the last entry reaches the end. A file growing from 5000 to 5200 bytes between
    // measuring and stamping fails this.
    m_indexComplete = complete && m_indexStamp.size == m_length && m_index.back() == m_length;
}

// ---------------------------------------------------------------- reading

bool TReadTextFile::FillBuffer() {
    // Called again at the end it does not look at the file again.
    const std::int64_t fileSize =
        m_endSize >= 0 ? m_endSize : std::max<std::int64_t>(0, m_file.size());
    const std::int64_t p = m_position;
    if (p >= fileSize) {
        // From now on this size stands, and text appended later goes unseen until GoToIndex or a
        // new opening sets m_endSize back to -1.
        m_endSize = fileSize;
        if (OnReadTextFile)
            OnReadTextFile(*this, false, saturate(p), saturate(fileSize));
        return false;
    }
    if (OnReadTextFile)
        OnReadTextFile(*this, true, saturate(p), saturate(fileSize));
    // Zeroed because the scan below may look as far as FillLimit even when fewer bytes were left
    // to read.
    std::array<unsigned char, FillArea> area{};
    m_file.readAt(area.data(), std::min<std::int64_t>(FillArea, fileSize - p), p);
    int cut = 0;
    // Ends at the first blank after sentence punctuation, else keeps the last blank seen. In "He
    // ran. She" the blank at 2 is noted, then the one at 7 follows the full stop and ends the
    // scan, giving "He ran.". Starting at 1 keeps the cut above 0, so each call moves on.
    for (int i = 1; i <= FillLimit; ++i) {
        if (isBlank(area[static_cast<std::size_t>(i)])) {
            cut = i;
            if (isSentencePunct(area[static_cast<std::size_t>(i - 1)]))
                break;
        }
    }
    if (cut == 0)
        cut = FillLimit; // a run without a blank goes out as one word
    // The blank at the cut is not skipped; it opens the next buffer. For a last run without a
    // blank this can go past the file's end, which indicatorUpdate allows for.
    m_position = p + cut;
    std::string buffer(reinterpret_cast<const char*>(area.data()), static_cast<std::size_t>(cut));
    // ReadWord splits at the space character alone, so tabs and line ends must become spaces.
    // Replacing one byte by one keeps the buffer's length in step with file positions.
    for (char& c : buffer) {
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    }
    // m_trBufer is used up by the readers, while m_textBufer keeps the whole piece.
    m_trBufer = buffer;
    m_textBufer = std::move(buffer);
    return true;
}

void TReadTextFile::indicatorUpdate() {
    if (!m_panelShowSpeed)
        return;
    m_panelShowSpeed->setIndicatorMax(LengthText());
    // Shows the place reached, not the place buffered: m_position 1200 with 50 bytes unread gives
    // 1150.
    m_panelShowSpeed->setIndicatorValue(
        m_position > m_length ? LengthText()
                              : saturate(m_position - static_cast<std::int64_t>(m_trBufer.size())));
}

bool TReadTextFile::ReadWord(std::string& word) {
    indicatorUpdate();
    std::string rest;
    // A buffer holding only blanks becomes empty here and so leads to a refill instead of an empty
    // word.
    TrimLeadingBlanks(m_trBufer, rest);
    m_trBufer = std::move(rest);
    if (!m_trBufer.empty()) {
        // "cat sat" gives "cat" and leaves "sat", the space between them being dropped. Without a
        // space the remainder is the last word of this buffer.
        const std::size_t space = m_trBufer.find(' ');
        if (space == std::string::npos) {
            word = std::move(m_trBufer);
            m_trBufer.clear();
        } else {
            word = m_trBufer.substr(0, space);
            m_trBufer.erase(0, space + 1);
        }
        if (OnReadBufer)
            OnReadBufer(*this, word,
                        saturate(m_position - static_cast<std::int64_t>(m_trBufer.size())),
                        LengthText());
        return true;
    }
    word.clear();
    // A refill gives true with an empty word; the first word of the new buffer comes with the next
    // call. Callers must go by the result, not by an empty word, to see the end.
    if (FillBuffer())
        return true;
    if (OnEndBufer)
        OnEndBufer(*this);
    if (m_panelShowSpeed)
        m_panelShowSpeed->setTimerIndicatorEnabled(false);
    return false;
}

bool TReadTextFile::ReadChunk(std::string& chunk, int& count) {
    indicatorUpdate();
    if (!m_trBufer.empty()) {
        // A count below 1 takes nothing (and so hands out the marker alone).
        const std::size_t take = count > 0 ? static_cast<std::size_t>(count) : 0;
        // A remainder shorter than asked goes out whole, without a marker in front, and count is
        // lowered to its size. In the other branch count stays as it was.
        if (m_trBufer.size() < take) {
            chunk = std::move(m_trBufer);
            m_trBufer.clear();
            count = static_cast<int>(chunk.size());
        } else {
            for (;;) {
                // Takes out each marker that begins within the first take bytes and keeps the
                // last. With take 10, one at 9 is taken (11 is not above 11), one at 10 waits for
                // a later chunk. Removing it draws further text into range, hence the loop.
                const std::size_t marker = m_trBufer.find("#&");
                if (marker == std::string::npos || marker + 2 > take + 1)
                    break;
                m_charsetMarker = m_trBufer.substr(marker, 5);
                m_trBufer.erase(marker, 5);
            }
            // Used only while neither the text nor SetCharset has given a marker; it then stays in
            // front of later chunks too.
            if (m_charsetMarker.empty())
                MarkerOfCharset(GetDefaultCharset(), m_charsetMarker);
            chunk = m_charsetMarker + m_trBufer.substr(0, take);
            // The markers taken out may have left fewer than take bytes.
            m_trBufer.erase(0, std::min(take, m_trBufer.size()));
        }
        if (OnReadBufer)
            OnReadBufer(*this, chunk,
                        saturate(m_position - static_cast<std::int64_t>(m_trBufer.size())),
                        LengthText());
        return true;
    }
    chunk.clear();
    // As in ReadWord, a refill gives true with nothing in chunk. Here OnEndBufer is called at each
    // refill, in ReadWord at the end of the text.
    if (FillBuffer()) {
        if (OnEndBufer)
            OnEndBufer(*this);
        return true;
    }
    return false;
}

// The marker holds for the chunks that follow until ReadChunk meets another one in the text.
void TReadTextFile::SetCharset(std::uint8_t charset) {
    m_charsetMarker.clear();
    MarkerOfCharset(charset, m_charsetMarker);
}

// ---------------------------------------------------------------- the index

void TReadTextFile::GoToIndex(int index) {
    if (!FileOpened() || index < 0 || index > LastIndex())
        return;
    m_selectedIndex = index;
    // Reading goes on after the chosen sentence, not at its start. With the entries 0, 40 and 95,
    // GoToIndex(0) reports the text from 0 to 39 and sets the position to 40. LastIndex() must
    // leave room for this index + 1.
    m_position = m_index[static_cast<std::size_t>(index) + 1];
    // Makes FillBuffer ask for the size again, so that reading resumes after a jump back from the
    // end. The buffered text belongs to the old place and has to go as well.
    m_endSize = -1;
    m_trBufer.clear();
    if (OnTextIndex)
        OnTextIndex(*this, index, IndexText(index));
}

std::string TReadTextFile::IndexText(int index) {
    if (!FileOpened() || index < 0 || index > LastIndex() || !isRegularFile(m_fileName))
        return {};
    const UniqueFd file = openForReading(m_fileName);
    if (!file.valid())
        return {};
    const std::int64_t from = m_index[static_cast<std::size_t>(index)];
    const std::int64_t length =
        std::min<std::int64_t>(m_index[static_cast<std::size_t>(index) + 1] - from, IndexTextLimit);
    std::string text(static_cast<std::size_t>(length), '\0');
    const std::int64_t got = file.readAt(text.data(), length, from);
    // A short read gives a shorter text and a failed one an empty text, with no zero bytes left at
    // the end.
    text.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    std::string trimmed;
    TrimBlanks(text, trimmed);
    return trimmed;
}

int TReadTextFile::IndexOfPosition(int position) const {
    if (!FileOpened())
        return -1;
    if (position < 0)
        return -2;
    // An entry's own position counts to the sentence that ends there: with 0, 40 and 95, position
    // 40 gives 0 and 41 gives 1. This undoes GoToIndex, which sets 40 for index 0. Position 0
    // gives -1.
    const auto it = std::lower_bound(m_index.begin(), m_index.end(), position);
    if (it == m_index.end())
        return LastIndex();
    return static_cast<int>(it - m_index.begin()) - 1;
}

// ---------------------------------------------------------------- search

bool TReadTextFile::updateAnsiScore(std::int64_t above32, std::int64_t from200) {
    return ansiScoreStep(m_ansiScore, above32, from200);
}

bool TReadTextFile::LooksLikeAnsi(std::string_view block) {
    std::int64_t a = 0;
    std::int64_t b = 0;
    for (const char ch : block) {
        const auto c = static_cast<unsigned char>(ch);
        // In code page 1251 "Да" is 196 and 224, so a becomes 2 and b becomes 1. The verdict also
        // depends on m_ansiScore, that is on earlier blocks.
        a += c > 32;
        b += c >= 200;
    }
    return updateAnsiScore(a, b);
}

int TReadTextFile::FindText(const std::string& phrase, bool& newSearch) {
    if (!isRegularFile(m_fileName))
        return -1;
    const UniqueFd file = openForReading(m_fileName);
    const FileStamp stamp = stampOf(file.get());
    const std::int64_t size = stamp.size;
    if (!file.valid() || size < 0)
        return -1;
    // Goes on from m_position, which this method never moves; to get past a hit the caller has to
    // move it, as GoToIndex does with the index returned.
    std::int64_t q = newSearch ? 0 : m_position;
    newSearch = false;
    if (q > size)
        q = size;

    // Blocks hold no CR, LF or zero byte (as strings), so a phrase with one is never found.
    const bool canMatch =
        !phrase.empty() && phrase.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos;
    const auto* needle = reinterpret_cast<const unsigned char*>(phrase.data());
    const std::size_t needleLength = phrase.size();

    MappedFile map(file.get(), size, scan::PassWindow, true);
    FileBytes bytes(file, map);
    // The file indexed at open and unchanged since: its blocks are those of
    // the index from any entry of it on.
    const bool indexed = FileOpened() && m_indexComplete && stamp == m_indexStamp;
    constexpr std::size_t NoEntry = std::numeric_limits<std::size_t>::max();
    std::size_t entry = NoEntry; // the index entry at q, once q has met one
    std::size_t nextEntry = 0;   // the first index entry not before q
    if (indexed) {
        // Always finds an entry: an index in use ends exactly at size, and q was limited to size
        // above.
        nextEntry = static_cast<std::size_t>(std::lower_bound(m_index.begin(), m_index.end(), q) -
                                             m_index.begin());
        if (m_index[nextEntry] == q)
            entry = nextEntry;
    }

    bool found = false;
    int score = m_ansiScore;
    if (q < size && entry == NoEntry) {
        // Cut the blocks from q: up to the first block end the index shares
        // when it applies, else to the end.
        SentenceWindow window(file, &map, q, size);
        // The first place of the phrase in the window at or after the start
        // of the block at hand, NoMatch when there is none up to the window's end.
        constexpr std::int64_t NoMatch = std::numeric_limits<std::int64_t>::max() / 2;
        std::uint64_t matchGeneration = 0;
        std::int64_t match = NoMatch;
        // One search covers the window from the given place to its end and so serves many blocks;
        // match stays valid until a block reaches it.
        const auto findFrom = [&](std::int64_t from) {
            const unsigned char* hit =
                findPhraseBest(window.at(from), static_cast<std::size_t>(window.dataEnd() - from),
                               needle, needleLength);
            match = hit ? from + (hit - window.at(from)) : NoMatch;
            matchGeneration = window.generation();
        };
        const auto length = static_cast<std::int64_t>(needleLength);
        std::vector<unsigned char> converted;
        forEachBlock(window, q, size, [&](std::int64_t start, const auto& block) TVX_INLINE {
            // Done for every block, even if the phrase cannot match, because the score each block
            // leaves behind decides how the next one is read.
            const bool ansi = ansiScoreStep(score, block.above32, block.from200);
            const std::int64_t dataEnd = std::min(block.end, size);
            if (canMatch) {
                // The window holds other bytes now, and the old search knew only those before.
                if (window.generation() != matchGeneration) [[unlikely]]
                    findFrom(start);
                // Without high bytes the block reads the same in both code pages, so the raw bytes
                // can be compared.
                if (ansi || !window.anyHigh(start, dataEnd)) {
                    if (match < dataEnd) [[unlikely]] {
                        // In the block, and no zero byte ends its text before the phrase.
                        found =
                            match + length <= dataEnd && window.firstZero(start, match) == match;
                        // Going on at dataEnd loses nothing: a later place in this block would
                        // also cross its end or lie behind the same zero byte. For a block from
                        // 100 to 150, an 8-byte phrase at 145 ends at 153 and does not count.
                        if (!found)
                            findFrom(dataEnd);
                    }
                } else {
                    found =
                        foundInOemBlock(window.at(start), static_cast<std::size_t>(dataEnd - start),
                                        needle, needleLength, converted);
                    // The raw hit means nothing in a converted block, but match must not lie
                    // before the next block, which may be compared raw.
                    if (!found && match < dataEnd)
                        findFrom(dataEnd);
                }
                if (found)
                    return false;
            }
            if (indexed) {
                // Block ends only grow, so nextEntry never has to go back.
                while (nextEntry < m_index.size() && m_index[nextEntry] < dataEnd)
                    ++nextEntry;
                if (nextEntry < m_index.size() && m_index[nextEntry] == dataEnd) {
                    // From this shared boundary on the blocks are those of the index; stopping
                    // here leaves the rest to IndexedSearch.
                    entry = nextEntry;
                    return false;
                }
            }
            return true;
        });
    }
    if (!found && q < size && entry != NoEntry) {
        IndexedSearch search(m_index, bytes, needle, needleLength, canMatch);
        found = search.run(entry, score, q);
    }
    m_ansiScore = score;
    // With nothing found, or the end reached, the next call starts from the beginning of the file.
    if (!found || q >= size)
        newSearch = true;
    // The lookup below would turn 0 into -1, which stands for failure.
    if (q == 0)
        return 0;
    if (!FileOpened())
        return -1;
    // The same mapping as in IndexOfPosition: with 0, 40 and 95, a q of 95 gives index 1.
    const auto it = std::lower_bound(m_index.begin(), m_index.end(), q);
    return it == m_index.end() ? LastIndex() : static_cast<int>(it - m_index.begin()) - 1;
}

} // namespace tvx
