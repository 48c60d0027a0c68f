#pragma once
// TReadTextFile: the only source of text to present. Opens one plain 8-bit
// text file at a time, hands it out word by word or in runs of characters,
// keeps a sentence index of the whole file (also written to "index.dat"
// beside the text) and searches through it. Never loads the file whole: one
// buffer of at most 999 bytes while reading, a window of a few hundred KiB
// while indexing or searching, and under 2.5 bytes of index per sentence.
//
// Offsets are 32-bit: a text of 2 GiB or more is refused when opened.
// Strings are bytes (code page 1251 unless a charset marker says otherwise).
// User-interface thread only.
//
// Its parts: sentence_scan.h cuts the blocks, phrase_search.h finds a phrase
// in bytes, indexed_search.h searches an unchanged file through its index,
// index_file.h writes "index.dat".

#include "platform/unique_fd.h"
#include "text/sentence_index.h"

#include <QTime>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tvx {

class TReadTextFile;

// The optional indicator group (speed, progress and time indicators) that a
// reader may be linked to. No window of the program links one; every call
// on it is skipped while none is linked.
class TPanelShowSpeed {
public:
    virtual ~TPanelShowSpeed() = default;
    virtual void setIndicatorMax(int value) = 0;
    virtual void setIndicatorValue(int value) = 0;
    virtual void setStartTime(QTime timeOfDay) = 0;
    virtual bool TimerIndicatorEnabled() const = 0;
    virtual void setTimerIndicatorEnabled(bool enabled) = 0;
    virtual QTime PeriodTime() const = 0;
    virtual void setPeriodTime(QTime period) = 0;
};

// Events; the first argument is the sender.
using TOnOpenFile = std::function<void(TReadTextFile& sender, const std::string& fileName)>;
using TOnErrorOpenFile = std::function<void(TReadTextFile& sender, const std::string& text)>;
// read: the buffer is about to be filled (true) or the end was met (false).
using TOnReadTextFile =
    std::function<void(TReadTextFile& sender, bool read, int position, int lengthFile)>;
using TOnReadBufer = std::function<void(TReadTextFile& sender, const std::string& text,
                                        int position, int lengthFile)>;
using TOnEndBufer = std::function<void(TReadTextFile& sender)>;
using TOnTextIndex = std::function<void(TReadTextFile& sender, int index, const std::string& text)>;

class TReadTextFile {
public:
    // Longest text accepted (bytes): offsets are 32-bit.
    static constexpr std::int64_t MaxLength = 0x7FFFFFFF;

    TReadTextFile() = default;
    TReadTextFile(const TReadTextFile&) = delete;
    TReadTextFile& operator=(const TReadTextFile&) = delete;

    // Properties.
    const std::string& FileName() const { return m_fileName; }
    // Also records the folder that receives "index.dat". Opens nothing.
    void setFileName(const std::string& fileName);
    const std::string& fileFolder() const { return m_folder; }
    bool OpenedFile() const { return m_file.valid(); }
    bool FileOpened() const { return m_file.valid(); }
    int LengthText() const;
    int PositionText() const;
    const std::string& TRBufer() const { return m_trBufer; }
    void setTRBufer(const std::string& text) { m_trBufer = text; }
    const std::string& TextBufer() const { return m_textBufer; }
    void setTextBufer(const std::string& text) { m_textBufer = text; }
    const std::string& FileNameDoc() const { return m_fileNameDoc; }
    void setFileNameDoc(const std::string& name) { m_fileNameDoc = name; }
    // Reading-is-running flag; writing it while no file is open is ignored.
    bool TimerIndicatorEnabled();
    void setTimerIndicatorEnabled(bool enabled);
    // The linked group's period; 0:00 when none is linked.
    QTime PeriodTime() const;
    void setPeriodTime(QTime period);
    // Not owned; null when none is linked (the default).
    TPanelShowSpeed* PanelShowSpeed() const { return m_panelShowSpeed; }
    void setPanelShowSpeed(TPanelShowSpeed* group) { m_panelShowSpeed = group; }
    // The marker ReadChunk puts before its runs; kept across files.
    const std::string& CharsetMarker() const { return m_charsetMarker; }
    // -50..50: above 0 when the blocks seen lately look like code page 1251
    // rather than 866. Kept for the reader's whole life.
    int AnsiScore() const { return m_ansiScore; }
    // The sentence index I[0..N]: I[0] = 0, I[k+1] the end of block k, I[N] = Length.
    const SentenceIndex& textIndex() const { return m_index; }

    TOnOpenFile OnOpenFile;
    TOnErrorOpenFile OnErrorOpenFile;
    TOnReadTextFile OnReadTextFile;
    TOnReadBufer OnReadBufer;
    TOnEndBufer OnEndBufer;
    TOnTextIndex OnTextIndex;

    // Opens FileName and builds the sentence index. Refusals (no name, no
    // such file, too long) go to OnErrorOpenFile; an error opening an existing
    // file throws std::system_error. Does nothing when a file is open.
    void OpenText();
    // Closes the file if open; Position := 0; TRBufer := empty.
    void CloseText();

    // Refills the buffer from Position: up to the first sentence end or the
    // last blank within 999 bytes. False at the end of the text.
    bool FillBuffer();
    // The next word; true with an empty word when the buffer was just
    // refilled; false at the end of the text.
    bool ReadWord(std::string& word);
    // The next `count` characters preceded by the charset marker that applies
    // to them; a shorter rest is handed out whole and `count` becomes its
    // length. True with an empty chunk after a refill; false at the end.
    bool ReadChunk(std::string& chunk, int& count);
    // CharsetMarker := the marker of charset 0, 204 or 177; empty for any other.
    void SetCharset(std::uint8_t charset);

    // Moves reading behind block `index` and reports its text through
    // OnTextIndex. Nothing happens with no file open or outside 0..LastIndex.
    void GoToIndex(int index);
    // The text of block `index` trimmed of blanks (at most 1000 bytes); empty
    // with no file open, the file gone or the index out of range.
    std::string IndexText(int index);
    // Searches for `phrase` (bytes, case-sensitive) sentence by sentence from
    // Position, or from the start when newSearch is true. Gives the block
    // where it was found, or the last block examined; newSearch becomes true
    // when nothing was found or the find was in the last block, else false.
    // -1 (newSearch untouched) when the text file cannot be read.
    int FindText(const std::string& phrase, bool& newSearch);

    // The block holding the byte just before `position`: -1 for 0, -2 for a
    // negative position, LastIndex beyond the text; -1 with no file open.
    int IndexOfPosition(int position) const;
    int CurrentIndex() const { return IndexOfPosition(PositionText()); }
    int LastIndex() const { return static_cast<int>(m_index.size()) - 2; }
    int SelectedIndex() const { return m_selectedIndex; }

    // Counts the block's bytes above 32 (a) and of 200 and above (b) and moves
    // AnsiScore: down with b = 0, up when 10 * b / a > 3. True when AnsiScore > 0.
    bool LooksLikeAnsi(std::string_view block);

private:
    // What identifies the text file's content as it was indexed: the same
    // file (device, inode), size and times of change.
    struct FileStamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = -1;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(int fd);

    static SentenceIndex initialIndex();
    bool updateAnsiScore(std::int64_t above32, std::int64_t from200);
    void buildIndex();
    void indicatorUpdate();
    int lengthOrZero() const;

    std::string m_fileName;
    std::string m_folder;
    std::string m_fileNameDoc;
    UniqueFd m_file;
    std::int64_t m_length = 0;
    // 64-bit inside: at the tail of a text the position passes the length by
    // up to 999 bytes.
    std::int64_t m_position = 0;
    // The file's size when the end was met at m_position; -1 until then and
    // after the position moves.
    std::int64_t m_endSize = -1;
    std::string m_trBufer;
    std::string m_textBufer;
    // With what each block does to AnsiScore; the search reuses those while
    // the file they were taken from (m_indexStamp) is unchanged instead of
    // cutting the blocks again.
    SentenceIndex m_index = initialIndex();
    FileStamp m_indexStamp;
    bool m_indexComplete = false; // the index reached the end of the file
    int m_selectedIndex = 0;
    std::string m_charsetMarker;
    int m_ansiScore = 0;
    bool m_timerIndicatorEnabled = false;
    TPanelShowSpeed* m_panelShowSpeed = nullptr;
};

} // namespace tvx
