// Tests of the text file reader: its sentence index, the buffer refills and
// the word and chunk hand-out, moving by sentence, the search, and the ways a
// text can be unfit or change under the reader.

#include "platform/codepage.h"
#include "text/charset_marker.h"
#include "text/read_text_file.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using tvx::TReadTextFile;

namespace {

// Code page 1251 bytes of UTF-8 text.
std::string cp(const std::string& utf8) {
    // Cyrillic letters take one byte each in the result, so offsets can be counted by eye:
    // cp("Раз.") is 4 bytes long, while the UTF-8 literal has 7.
    return tvx::codepage::fromUtf8(utf8, 1251);
}

// Gives each test its own folder and removes it with everything in it at scope end. The tests
// declare it ahead of the reader, so it is destroyed after the reader has gone. The name joins
// suite, test and process id, which keeps test processes running side by side out of each other's
// files.
class TempDir {
public:
    TempDir() {
        // googletest returns a null pointer here outside a running test, so a TempDir has to be
        // made inside a test body and not as a global.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path =
            fs::temp_directory_path() / (std::string("reader_") + info->test_suite_name() + "_" +
                                         info->name() + "_" + std::to_string(::getpid()));
        // Process ids come round again, so a folder left by an aborted run may carry the same
        // name; a leftover index.dat in it would spoil the checks that none was written.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the whole test process.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }
    // Puts the bytes down unchanged and returns the path in the form setFileName takes. The name
    // may hold folders, as in "one/a.txt". An existing file is truncated and rewritten, which lets
    // the loops below reuse one name for many texts.
    std::string write(const std::string& name, const std::string& bytes) const {
        const fs::path p = m_path / name;
        fs::create_directories(p.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement; the
        // reader can open the file as soon as write returns.
        std::ofstream(p, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }

private:
    fs::path m_path;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Decodes the index file as 32-bit little-endian numbers, whatever the byte order of the machine.
// A missing file gives an empty list and passes the length check, so callers compare the values
// themselves.
std::vector<std::int32_t> indexFileValues(const std::string& path) {
    const std::string bytes = readAll(path);
    std::vector<std::int32_t> values;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + i);
        // Bytes E9 03 00 00 give 233 + 3 * 256 = 1001. The top byte is widened to unsigned before
        // its shift, because a value of 128 or more moved up by 24 does not fit in an int.
        values.push_back(static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                                   (static_cast<std::uint32_t>(p[3]) << 24)));
    }
    EXPECT_EQ(bytes.size() % 4, 0u);
    return values;
}

// Copies the index for comparison. It holds one entry more than there are blocks: entry k is where
// block k starts and entry k + 1 where it ends, so {0, 4, 8} describes two blocks and goes with a
// LastIndex of 1.
std::vector<std::int32_t> memoryIndex(const TReadTextFile& r) {
    return {r.textIndex().begin(), r.textIndex().end()};
}

// A reader that records its events as text lines.
struct Recorded {
    // One line per event in order of arrival, so a single vector comparison checks which events
    // came, their arguments and their order.
    std::vector<std::string> events;
    // The handlers capture this, so the recorder has to stay where it is for as long as the reader
    // can raise events. Tests that care only about later events clear the list after opening,
    // which drops the "open" line.
    void attach(TReadTextFile& r) {
        r.OnOpenFile = [this](TReadTextFile&, const std::string& name) {
            events.push_back("open " + name);
        };
        r.OnErrorOpenFile = [this](TReadTextFile&, const std::string& text) {
            events.push_back("error " + text);
        };
        r.OnReadTextFile = [this](TReadTextFile&, bool read, int position, int length) {
            // std::to_string turns the bool into 1 or 0: "fill 1 0 8" is a refill that got data,
            // with position 0 and a text length of 8.
            events.push_back("fill " + std::to_string(read) + " " + std::to_string(position) + " " +
                             std::to_string(length));
        };
        r.OnReadBufer = [this](TReadTextFile&, const std::string& text, int position, int length) {
            events.push_back("piece " + text + " " + std::to_string(position) + " " +
                             std::to_string(length));
        };
        r.OnEndBufer = [this](TReadTextFile&) { events.push_back("end"); };
        r.OnTextIndex = [this](TReadTextFile&, int index, const std::string& text) {
            events.push_back("index " + std::to_string(index) + " " + text);
        };
    }
};

// Sets the name first, since OpenText works on the name stored last. A failed ASSERT leaves only
// this helper; the calling test is marked as failed but runs on.
void openFile(TReadTextFile& r, const std::string& path) {
    r.setFileName(path);
    r.OpenText();
    ASSERT_TRUE(r.FileOpened()) << path;
}

// An indicator group that keeps what the reader tells it.
class RecordingGroup : public tvx::TPanelShowSpeed {
public:
    // Starts at -1, a number no text length has, so a test can tell "never told" from a real 0.
    int max = -1;
    int value = -1;
    bool timer = false;
    QTime start;
    QTime period{0, 0};
    int valueCalls = 0;
    void setIndicatorMax(int v) override { max = v; }
    void setIndicatorValue(int v) override {
        value = v;
        ++valueCalls;
    }
    void setStartTime(QTime t) override { start = t; }
    // Answers from the plain field, which lets a test change the flag behind the reader's back and
    // see whether the reader asks again.
    bool TimerIndicatorEnabled() const override { return timer; }
    void setTimerIndicatorEnabled(bool e) override { timer = e; }
    QTime PeriodTime() const override { return period; }
    void setPeriodTime(QTime p) override { period = p; }
};

// ---- the algorithms byte by byte, as a yardstick for the fast reader ----

bool refPunct(unsigned char c) {
    // A comma, a colon or a line break does not end a sentence; only these three marks do, and
    // only with a blank or zero byte behind them, which the callers check.
    return c == '.' || c == '!' || c == '?';
}

// NextSentence: the block's work area (capacity + 1 bytes) and the new p.
bool refNextSentence(const std::string& file, std::int64_t& p, int capacity,
                     std::vector<unsigned char>& out) {
    // Cuts one block starting at p, moves p to its end and leaves its text in out. For "Раз. Два"
    // the first call stops at offset 4, where a blank follows the full stop. The second finds no
    // further sentence end, runs on to 1001 and is clipped to the length, 8. The capacity must be
    // at least 1001, as out is written up to that offset.
    const auto size = static_cast<std::int64_t>(file.size());
    // A position past the end is pulled back to the length, so callers can compare p with the file
    // size afterwards. An empty file ends here at once with p at 0.
    if (p >= size) {
        p = size;
        return false;
    }
    // One byte more than is ever filled: w[1001] stays zero, so the loop may look at it when a
    // block runs to full length.
    std::vector<unsigned char> w(1002, 0);
    const std::int64_t n = std::min<std::int64_t>(1001, size - p);
    std::copy_n(file.begin() + p, n, w.begin());
    out.assign(static_cast<std::size_t>(capacity) + 1, 0);
    int cut = 0;
    for (int i = 0;; ++i) {
        // Done before the copy, so a line break inside a sentence is a plain space in the block
        // text and a phrase typed with a space matches across it.
        if (w[i] == 13 || w[i] == 10)
            w[i] = 32;
        // A zero byte leaves the zero already in the area. Read as a C string, the block text
        // therefore stops there, though the block itself goes on.
        if (w[i] != 0)
            out[i] = w[i];
        // The zero fill behind the file counts as a blank, so a full stop that is the very last
        // byte still ends its block. The test i > 0 keeps the look-back inside the window; it also
        // means a mark lying just before the block's start cannot end this block.
        if ((i > 0 && refPunct(w[i - 1]) && w[i] <= 32) || i == 1001) {
            cut = i;
            break;
        }
    }
    // The byte at the cut is the first one of the next block, so it is wiped here and only serves
    // as the terminator.
    out[cut] = 0;
    // Shortening does not alter the score, because zeros count in neither of its two sums.
    out.resize(static_cast<std::size_t>(cut) + 1); // the rest is zero fill
    // Without the clip the last block of a text with no final mark would end beyond the file: 4 +
    // 1001 for a length of 8.
    p = std::min(p + cut, size);
    return true;
}

// Keeps a running guess between -50 and 50 on whether the text is in code page 1251. Each block
// moves it by one step at most, so a single odd block cannot turn a firm guess. The answer comes
// from the updated score and not from this block alone.
bool refScore(int& score, const std::vector<unsigned char>& area) {
    int a = 0, b = 0;
    // b counts a subset of a, since a byte of 200 or above is also above 32.
    for (unsigned char c : area) {
        a += c > 32;
        b += c >= 200;
    }
    if (a == 0)
        a = 1;
    // A block without any high byte, such as a Latin sentence, lowers the score until it rests at
    // -50.
    if (b == 0) {
        if (score != -50)
            --score;
    } else if (b >= 1 && b <= 1000 && (10 * b) / a > 3) {
        // Integer division puts the bound at four tenths: 2 high bytes among 5 give 20 / 5 = 4 and
        // raise the score, 1 among 3 gives 10 / 3 = 3 and leaves it. Blocks that fall between the
        // branches change nothing.
        if (score != 50)
            ++score;
    }
    // Zero counts as "not 1251", so a fresh score has to be raised once before the answer turns
    // true.
    return score > 0;
}

// The leading 0 is there before any block is cut, so an empty file still gives one entry. The
// score is carried in and out, because the reader scores the same blocks while it builds its
// index.
std::vector<std::int32_t> refIndex(const std::string& file, int& score) {
    std::vector<std::int32_t> index{0};
    std::int64_t p = 0;
    std::vector<unsigned char> block;
    while (refNextSentence(file, p, 1001, block)) {
        refScore(score, block);
        index.push_back(static_cast<std::int32_t>(p));
    }
    return index;
}

// Finds the last entry below pos. The comparison is strict, as a position stands behind what was
// read: in {0, 4, 9, 13} position 4 belongs to block 0, which ends there, and 5 to block 1.
// Position 0 gives -1.
int refIndexOf(const std::vector<std::int32_t>& index, std::int64_t pos) {
    int k = -1;
    while (k + 1 < static_cast<int>(index.size()) && index[static_cast<std::size_t>(k) + 1] < pos)
        ++k;
    // The last entry is an end and not the start of a block, so positions past it are held at the
    // last block: 14 in {0, 4, 9, 13} gives 2. The one-entry index of an empty text gives -1.
    return std::min(k, static_cast<int>(index.size()) - 2);
}

// Code page 866 read as 1251, byte for byte.
std::string oemToAnsi(const std::string& text) {
    // Built once, on first use, by recoding each of the 256 byte values by itself; after that a
    // conversion is one lookup per byte and keeps the length of the text.
    static const std::string table = [] {
        std::string t(256, '\0');
        for (int c = 0; c < 256; ++c)
            t[static_cast<std::size_t>(c)] =
                tvx::codepage::recode(std::string(1, static_cast<char>(c)), 866, 1251)[0];
        return t;
    }();
    std::string out = text;
    // The cast matters where char is signed: a byte of 128 or more would otherwise index in front
    // of the table.
    for (char& c : out)
        c = table[static_cast<unsigned char>(c)];
    return out;
}

// Model of FindText. It walks the blocks from the top or from the reading position and returns the
// number of the block where it stopped. A miss walks to the end and so gives the last block, with
// newSearch set to make the next press start over.
int refFind(const std::string& file, const std::string& phrase, bool& newSearch,
            std::int64_t position, int& score, const std::vector<std::int32_t>& index) {
    // The flag is used up here and set again below only when the search has reached the end of the
    // text.
    std::int64_t q = newSearch ? 0 : position;
    newSearch = false;
    bool found = false;
    std::vector<unsigned char> block;
    // The larger area does not shift the cuts, since a block still ends after 1001 bytes at the
    // latest. Each block visited moves the score, so the score afterwards shows how many and which
    // blocks were looked at; the tests compare it for that reason.
    while (refNextSentence(file, q, 1005, block)) {
        const bool ansi = refScore(score, block);
        // Built from a char pointer on purpose: the string ends at the first zero byte, so words
        // behind one are not found.
        std::string text(reinterpret_cast<const char*>(block.data()));
        // The phrase comes in code page 1251, so a block taken for 866 is converted before the
        // comparison. Which blocks are converted depends on the score at that moment.
        if (!ansi)
            text = oemToAnsi(text);
        // find would report an empty phrase at offset 0 of every block, hence the separate test.
        if (!phrase.empty() && text.find(phrase) != std::string::npos) {
            found = true;
            break;
        }
    }
    // A hit in the last block sets the flag as well: nothing is left behind it, so the next press
    // begins at the top.
    if (!found || q >= static_cast<std::int64_t>(file.size()))
        newSearch = true;
    // q stays 0 only for an empty file, as each cut moves it by at least one byte. The answer is
    // then 0, not the -1 that the lookup would give.
    return q == 0 ? 0 : refIndexOf(index, q);
}

// What one ReadWord call leaves behind: its result, the word and the position afterwards. A refill
// shows as true with an empty word, the end of the text as false.
struct RefPiece {
    bool ok;
    std::string word;
    std::int64_t position;
};

// ReadWord to the end through FillBuffer, with the cut at 999 for a run
// without blanks.
std::vector<RefPiece> refWords(const std::string& file) {
    std::vector<RefPiece> out;
    std::int64_t pos = 0;
    std::string buf;
    const auto size = static_cast<std::int64_t>(file.size());
    for (;;) {
        // Leading blanks are dropped before the buffer is judged, so one holding nothing but
        // blanks counts as empty and leads to the next refill.
        const std::size_t first = buf.find_first_not_of(' ');
        buf = first == std::string::npos ? std::string() : buf.substr(first);
        if (!buf.empty()) {
            // One blank behind the word goes with it; further ones are stripped on the next turn.
            const std::size_t sp = buf.find(' ');
            std::string word = sp == std::string::npos ? buf : buf.substr(0, sp);
            buf = sp == std::string::npos ? std::string() : buf.substr(sp + 1);
            out.push_back({true, word, pos});
            continue;
        }
        // Reached only with an empty buffer, so the last words are handed out even though the
        // position has already met or passed the length.
        if (pos >= size) {
            out.push_back({false, "", pos});
            return out;
        }
        // The zero fill makes the place behind the text look like blanks, which lets the cut below
        // run past the end of the file.
        std::vector<unsigned char> w(1000, 0);
        std::copy_n(file.begin() + pos, std::min<std::int64_t>(1000, size - pos), w.begin());
        int cut = 0;
        // Takes the last blank within 999 bytes, but stops early at a blank that follows a
        // sentence mark. Starting at 1 leaves the blank kept from the previous cut from producing
        // an empty buffer. For "Раз. Два" the first cut is 4; the second runs through the zero
        // fill to 999 and puts the position at 1003.
        for (int i = 1; i <= 999; ++i) {
            if (w[i] <= 32) {
                cut = i;
                if (refPunct(w[i - 1]))
                    break;
            }
        }
        if (cut == 0)
            cut = 999;
        pos += cut;
        buf.assign(w.begin(), w.begin() + cut);
        // Tabs, line breaks and zero bytes all turn into spaces, so the split above needs to look
        // for one character only. It also means a handed-out word contains no byte of 32 or below.
        for (char& c : buf)
            if (static_cast<unsigned char>(c) < 32)
                c = ' ';
        // The refill is a call of its own with an empty word; the first word of the new buffer
        // comes with the next call.
        out.push_back({true, "", pos});
    }
}

// Random text: Russian words in code page 1251 (or 866), Latin words, every
// kind of blank, sentence ends, zero bytes, stray bytes of every value and
// long runs without a blank.
std::string randomText(std::mt19937& rng, std::size_t size, bool oem) {
    std::string t;
    // Takes the generator's raw output modulo n instead of a standard distribution. The sequence
    // of mt19937 is fixed by the standard and that of the distributions is not, so a seed gives
    // the same text with each library.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::string lowerAnsi = cp("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    const std::string lowerOem = tvx::codepage::recode(lowerAnsi, 1251, 866);
    const std::string& lower = oem ? lowerOem : lowerAnsi;
    while (t.size() < size) {
        // One draw chooses the kind of piece and the bounds add up: 55 in 100 are Russian words,
        // 10 Latin ones, 15 single spaces, 6 sentence ends. Words may follow each other without a
        // blank, which makes some longer than their own draw.
        const int k = pick(100);
        if (k < 55) {
            const int len = 1 + pick(9);
            for (int i = 0; i < len; ++i)
                t += lower[static_cast<std::size_t>(pick(static_cast<int>(lower.size())))];
        } else if (k < 65) {
            const int len = 1 + pick(7);
            for (int i = 0; i < len; ++i)
                t += static_cast<char>('a' + pick(26));
        } else if (k < 80) {
            t += ' ';
        } else if (k < 86) {
            // About a quarter of the sentence ends are followed by a line break instead of a
            // space, so both blanks occur behind a mark.
            t += "!?."[pick(3)];
            t += pick(4) == 0 ? "\r\n" : " ";
        } else if (k < 89) {
            t += "\r\n\t"[pick(3)];
        } else if (k < 91) {
            t += '.'; // a full stop not followed by a blank
        } else if (k < 93) {
            t += static_cast<char>(pick(256));
        } else if (k < 94) {
            t += '\0';
        } else if (k < 95 && pick(20) == 0) {
            // Rare, about once in 2000 draws, with a length from 900 to 1199. That spans both
            // limits, the 999 bytes of a refill and the 1001 of an index block. When the second
            // draw fails, the piece is a comma.
            t += std::string(900 + static_cast<std::size_t>(pick(300)), 'z');
        } else {
            t += ',';
        }
    }
    // The last piece may overshoot, and tests that aim at the edge of a window need the exact
    // size.
    t.resize(size);
    return t;
}

} // namespace

// ---------------------------------------------------------------- opening

TEST(ReadTextFileOpen, EmptyFileHasOneIndexEntryAndEndsAtOnce) {
    TempDir dir;
    const std::string path = dir.write("empty.txt", "");
    TReadTextFile r;
    Recorded rec;
    rec.attach(r);
    openFile(r, path);
    // LastIndex is the number of entries less two, hence -1 for the single entry of an empty text.
    EXPECT_EQ(r.LastIndex(), -1);
    EXPECT_EQ(r.LengthText(), 0);
    EXPECT_EQ(indexFileValues((dir.path() / "index.dat").string()), (std::vector<std::int32_t>{0}));
    rec.events.clear();
    // Filled beforehand to show that ReadWord clears the word at the end of the text and does not
    // leave the previous one standing.
    std::string word = "stale";
    EXPECT_FALSE(r.ReadWord(word));
    EXPECT_EQ(word, "");
    // The refill that finds nothing is reported first, with position and length 0, and the end
    // event follows it.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"fill 0 0 0", "end"}));
    EXPECT_EQ(r.CurrentIndex(), -1);
}

TEST(ReadTextFileOpen, RefusalsGoToTheErrorEventAndLeaveTheReaderClosed) {
    TempDir dir;
    // A folder whose name looks like a text file: the path exists, yet it has to be refused with
    // the same message as a missing one.
    fs::create_directories(dir.path() / "folder.txt");
    struct Case {
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {"", "Не задано имя файла!"},
        {(dir.path() / "missing.txt").string(), "Файл не существует или его нельзя открыть!"},
        {(dir.path() / "folder.txt").string(), "Файл не существует или его нельзя открыть!"},
        {(dir.path() / "nofolder" / "a.txt").string(),
         "Файл не существует или его нельзя открыть!"},
    };
    for (const Case& c : cases) {
        TReadTextFile r;
        Recorded rec;
        rec.attach(r);
        r.setFileName(c.name);
        r.OpenText();
        EXPECT_FALSE(r.FileOpened()) << c.name;
        EXPECT_FALSE(r.OpenedFile()) << c.name;
        // Exact comparison, so a refusal may raise neither an "open" event nor a second error.
        EXPECT_EQ(rec.events, (std::vector<std::string>{"error " + c.message})) << c.name;
        EXPECT_FALSE(fs::exists(dir.path() / "index.dat")) << c.name;
    }
}

TEST(ReadTextFileOpen, TextOfTwoGibibytesIsRefused) {
    TempDir dir;
    const fs::path big = dir.path() / "big.txt";
    // resize_file needs an existing file, so an empty one is made first.
    std::ofstream(big).close();
    std::error_code ec;
    // 2^31 is 2147483648, one more than the largest signed 32-bit number, the type in which the
    // index keeps its positions.
    fs::resize_file(big, std::uintmax_t{1} << 31, ec); // sparse: takes no room
    if (ec)
        GTEST_SKIP() << "cannot make a sparse file here: " << ec.message();
    TReadTextFile r;
    Recorded rec;
    rec.attach(r);
    r.setFileName(big.string());
    r.OpenText();
    EXPECT_FALSE(r.FileOpened());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"error Файл слишком велик для чтения!"}));
    EXPECT_FALSE(fs::exists(dir.path() / "index.dat"));
    std::string word;
    // After a refusal the reader acts as closed, and asking for a word just gives false.
    EXPECT_FALSE(r.ReadWord(word));
}

TEST(ReadTextFileOpen, UnreadableFileThrows) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    TempDir dir;
    const std::string path = dir.write("locked.txt", "Текст.");
    // Taking the file's rights away does not stop the clean-up, since removing a file needs rights
    // on its folder.
    fs::permissions(path, fs::perms::none);
    TReadTextFile r;
    r.setFileName(path);
    // Unlike a missing file, one that exists but may not be read is reported by an exception, and
    // the reader must still count as closed when it arrives.
    EXPECT_THROW(r.OpenText(), std::system_error);
    EXPECT_FALSE(r.FileOpened());
}

TEST(ReadTextFileOpen, OpenAndCloseTwiceDoNothingMore) {
    TempDir dir;
    const std::string a = dir.write("a.txt", cp("Раз. Два."));
    TReadTextFile r;
    Recorded rec;
    rec.attach(r);
    openFile(r, a);
    // The reader is open already, so this call must raise no second "open" event.
    r.OpenText();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"open " + a}));
    std::string word;
    // Two calls are needed: the first fills the buffer and gives an empty word, the second hands
    // out "Раз.".
    ASSERT_TRUE(r.ReadWord(word));
    ASSERT_TRUE(r.ReadWord(word));
    EXPECT_GT(r.PositionText(), 0);
    r.CloseText();
    EXPECT_FALSE(r.FileOpened());
    // Closing resets the position and drops the buffer, so nothing of the old text can be handed
    // out after the next open.
    EXPECT_EQ(r.PositionText(), 0);
    EXPECT_EQ(r.TRBufer(), "");
    r.CloseText();
    EXPECT_FALSE(r.FileOpened());
    // The index stays until the next successful open.
    EXPECT_EQ(r.LastIndex(), 1);
}

TEST(ReadTextFileOpen, FileNameRecordsItsFolder) {
    TReadTextFile r;
    r.setFileName("/data/user/tvx/rbufer.txt");
    // The folder comes without a closing slash, and a bare name gives an empty one. Setting the
    // name opens nothing, so neither path has to exist.
    EXPECT_EQ(r.fileFolder(), "/data/user/tvx");
    r.setFileName("plain.txt");
    EXPECT_EQ(r.fileFolder(), "");
    EXPECT_FALSE(r.FileOpened());
}

// ---------------------------------------------------------------- the index

TEST(ReadTextFileIndex, TwoSentencesAndTheirIndexFile) {
    TempDir dir;
    const std::string path = dir.write("t.txt", cp("Раз. Два"));
    TReadTextFile r;
    openFile(r, path);
    // The full stop at offset 3 and the blank at 4 end the first block. The second has no final
    // mark and ends with the file, at 8.
    EXPECT_EQ(memoryIndex(r), (std::vector<std::int32_t>{0, 4, 8}));
    EXPECT_EQ(indexFileValues((dir.path() / "index.dat").string()),
              (std::vector<std::int32_t>{0, 4, 8}));
    EXPECT_EQ(r.LastIndex(), 1);
    EXPECT_EQ(r.IndexText(0), cp("Раз."));
    // Block 1 is the bytes 4 to 7 and starts with the blank between the sentences; IndexText gives
    // the sentence without it.
    EXPECT_EQ(r.IndexText(1), cp("Два"));
}

TEST(ReadTextFileIndex, IndexFileIsReplacedAtEveryOpen) {
    TempDir dir;
    const std::string a = dir.write("a.txt", cp("Один. Два. Три. Четыре."));
    const std::string b = dir.write("b.txt", cp("Пять."));
    TReadTextFile r;
    openFile(r, a);
    // Four sentences and the leading 0 make five entries.
    EXPECT_EQ(indexFileValues((dir.path() / "index.dat").string()).size(), 5u);
    r.CloseText();
    openFile(r, b);
    // The shorter index must not keep entries of the longer one behind its own, so the whole file
    // is compared and not just its beginning.
    EXPECT_EQ(indexFileValues((dir.path() / "index.dat").string()),
              (std::vector<std::int32_t>{0, 5}));
}

TEST(ReadTextFileIndex, BlockWithoutSentenceEndIsCutAfter1001Bytes) {
    TempDir dir;
    const std::string text = std::string(1500, 'a') + ". " + cp("Конец.");
    const std::string path = dir.write("long.txt", text);
    TReadTextFile r;
    openFile(r, path);
    // Block 0 finds no mark and is cut after 1001 bytes. Block 1 holds the other 499 letters and
    // the full stop and ends at 1501, where a blank follows. The rest is that blank and the 6
    // bytes of "Конец.", up to 1508.
    EXPECT_EQ(memoryIndex(r), (std::vector<std::int32_t>{0, 1001, 1501, 1508}));
    // The text shown for a block of full length has 1000 bytes, one less than the block covers;
    // the index entry is still 1001.
    EXPECT_EQ(r.IndexText(0), std::string(1000, 'a'));
    EXPECT_EQ(r.IndexText(1), std::string(499, 'a') + ".");
    EXPECT_EQ(r.IndexText(2), cp("Конец."));
}

TEST(ReadTextFileIndex, MatchesTheByteWiseAlgorithmOnRandomTexts) {
    TempDir dir;
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(20261221);
    // Sizes around the reader's window of 256 KiB and a short one.
    for (const std::size_t size : {std::size_t{3000}, std::size_t{262143}, std::size_t{700001}}) {
        for (const bool oem : {false, true}) {
            const std::string text = randomText(rng, size, oem);
            const std::string path = dir.write("r.txt", text);
            TReadTextFile r;
            // Starts at 0 like the score of a newly made reader; refIndex then moves it block by
            // block, and the two totals are compared below.
            int score = 0;
            const std::vector<std::int32_t> expected = refIndex(text, score);
            openFile(r, path);
            EXPECT_EQ(memoryIndex(r), expected) << size << " " << oem;
            EXPECT_EQ(indexFileValues((dir.path() / "index.dat").string()), expected);
            EXPECT_EQ(r.AnsiScore(), score) << size << " " << oem;
        }
    }
}

// The reader takes the file 64 KiB at a time and classifies it 64 bytes at a
// time: sentence ends and cuts at those edges, and texts that end there.
TEST(ReadTextFileIndex, MatchesTheByteWiseAlgorithmAtTheEdgesOfItsReads) {
    TempDir dir;
    std::mt19937 rng(7);
    // Six bytes and no sentence mark, so the only sentence ends are those a case puts in, and
    // everything else is cut by length.
    const std::string word = cp("слово ");
    const auto prose = [&](std::size_t size) {
        std::string t;
        while (t.size() < size)
            t += word;
        t.resize(size);
        return t;
    };
    struct Case {
        const char* what;
        std::string text;
    };
    std::vector<Case> cases;
    for (const std::size_t edge : {std::size_t{64}, std::size_t{65536}, std::size_t{131072}}) {
        // ". " with the full stop last before the edge, and with it first after.
        std::string endAtEdge = prose(edge + 300);
        // The mark and the blank that completes it fall into different groups, so the reader has
        // to carry over that the last byte was a mark.
        endAtEdge[edge - 1] = '.';
        endAtEdge[edge] = ' ';
        cases.push_back({"end at the edge", endAtEdge});
        std::string endAfterEdge = prose(edge + 300);
        // Here the mark is the first byte behind the edge, with a line break as its blank; nothing
        // from the group before may be needed to see the end.
        endAfterEdge[edge] = '!';
        endAfterEdge[edge + 1] = '\n';
        cases.push_back({"end after the edge", endAfterEdge});
        // The text ends right at the edge with a full stop (an end at the
        // place just past the text), or in a word.
        std::string lastStop = prose(edge);
        // No byte follows the full stop, yet it ends a sentence, as the place behind the text
        // counts as a blank.
        lastStop.back() = '.';
        cases.push_back({"full stop last", lastStop});
        cases.push_back({"word last", prose(edge - 1) + "x"});
        // A block of 1001 bytes without a sentence end cut right at the edge,
        // where a sentence end falls too (it does not end the next block).
        if (edge > 2000) {
            // Made only for the two large edges: at 64 the offset edge - 1002 would wrap around,
            // being unsigned.
            std::string cutAtEdge = prose(edge + 400);
            // The full stop here closes the block before, so the next one starts at edge - 1001
            // and, having no sentence end inside, is full exactly at the edge. The '?' is its last
            // byte and the blank the first of the following block. An end belongs to the block
            // that holds the mark, so the following block must not stop again on its first byte.
            cutAtEdge[edge - 1002] = '.';
            cutAtEdge[edge - 1001] = ' ';
            std::fill(cutAtEdge.begin() + static_cast<std::ptrdiff_t>(edge - 1000),
                      cutAtEdge.begin() + static_cast<std::ptrdiff_t>(edge - 1), 'z');
            cutAtEdge[edge - 1] = '?';
            cutAtEdge[edge] = ' ';
            cases.push_back({"cut at the edge", cutAtEdge});
            std::string cutNoBlank = prose(edge + 400);
            // The run is 2201 bytes long, more than two full blocks, so two cuts by length fall
            // inside it with no blank to help.
            std::fill(cutNoBlank.begin() + static_cast<std::ptrdiff_t>(edge - 1001),
                      cutNoBlank.begin() + static_cast<std::ptrdiff_t>(edge + 1200), 'z');
            cases.push_back({"two cuts across the edge", cutNoBlank});
        }
    }
    // Sentences of one or two letters: several ends in every group of 64 bytes.
    std::string dense;
    // Both pieces are 3 bytes long, which puts some 21 sentence ends into each group of 64.
    while (dense.size() < 70000)
        dense += rng() % 2 ? "a. " : cp("я! ");
    cases.push_back({"dense ends", dense});
    for (const Case& c : cases) {
        const std::string path = dir.write("e.txt", c.text);
        TReadTextFile r;
        int score = 0;
        const std::vector<std::int32_t> expected = refIndex(c.text, score);
        openFile(r, path);
        EXPECT_EQ(memoryIndex(r), expected) << c.what << " " << c.text.size();
        EXPECT_EQ(indexFileValues((dir.path() / "index.dat").string()), expected) << c.what;
        EXPECT_EQ(r.AnsiScore(), score) << c.what << " " << c.text.size();
    }
}

TEST(ReadTextFileIndex, IndexOfPositionAndCurrentIndex) {
    TempDir dir;
    const std::string path = dir.write("t.txt", cp("Раз. Два. Три"));
    TReadTextFile r;
    // Without an open file any position gives -1.
    EXPECT_EQ(r.IndexOfPosition(5), -1) << "no file open";
    EXPECT_EQ(r.CurrentIndex(), -1);
    openFile(r, path);
    ASSERT_EQ(memoryIndex(r), (std::vector<std::int32_t>{0, 4, 9, 13}));
    // An entry's own position belongs to the block that ends there: 4 gives 0 and 5 gives 1. Zero
    // lies in front of all blocks and gives -1, a negative position gives -2, and whatever is past
    // the end is held at the last block, 2.
    const std::pair<int, int> cases[] = {{-5, -2}, {0, -1}, {1, 0},  {4, 0},  {5, 1},
                                         {9, 1},   {10, 2}, {13, 2}, {14, 2}, {2000, 2}};
    for (const auto& [pos, block] : cases)
        EXPECT_EQ(r.IndexOfPosition(pos), block) << pos;
    // At the tail the position passes the length: the last block.
    std::string word;
    // Reads to the end. The last refill starts at 9 and finds no sentence end, so it runs 999
    // bytes into the zero fill and leaves the position at 1008, while the text has 13 bytes.
    while (r.ReadWord(word)) {
    }
    EXPECT_GT(r.PositionText(), r.LengthText());
    EXPECT_EQ(r.CurrentIndex(), r.LastIndex());
    r.CloseText();
    EXPECT_EQ(r.IndexOfPosition(5), -1);
}

TEST(ReadTextFileIndex, UnwritableIndexFileStillGivesAFreshIndexInMemory) {
    TempDir dir;
    const std::string first = dir.write("one/a.txt", cp("Один. Два. Три. Четыре."));
    const std::string second = dir.write("two/b.txt", cp("Пять. Шесть."));
    // A folder where "index.dat" would go keeps the file from being written.
    fs::create_directories(dir.path() / "two" / "index.dat");
    TReadTextFile r;
    // Leaves an index of four sentences in memory. If the failed write below stopped the
    // rebuilding, these old entries would still be there.
    openFile(r, first);
    ASSERT_EQ(r.LastIndex(), 3);
    r.CloseText();
    openFile(r, second);
    // The two sentences end at 5 and 12: the index in memory comes from the text and not from
    // reading the index file back.
    EXPECT_EQ(memoryIndex(r), (std::vector<std::int32_t>{0, 5, 12}));
    EXPECT_TRUE(fs::is_directory(dir.path() / "two" / "index.dat"));
    Recorded rec;
    rec.attach(r);
    // Moving by sentence uses the index in memory, so it works with no index file on disk.
    r.GoToIndex(1);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"index 1 " + cp("Шесть.")}));
}

// A FIFO in the index file's place does not hold up the opening, and a link
// there is not written through: its target stays as it was.
TEST(ReadTextFileIndex, OnlyARegularIndexFileIsWritten) {
    TempDir dir;
    const std::string text = dir.write("t/a.txt", cp("Один. Два. Три."));
    const std::string target = dir.write("elsewhere", "keep this");
    const fs::path index = dir.path() / "t" / "index.dat";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(index.c_str(), 0600), 0); }},
        {"a link to a file", [&] { fs::create_symlink(target, index); }},
        {"a link to nothing", [&] { fs::create_symlink(dir.path() / "none", index); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link or FIFO itself; for a link the target is left alone, which the check on
        // its content relies on.
        fs::remove(index);
        c.make();
        TReadTextFile r;
        // Runs on a thread of its own, so that a blocked open shows as a timeout and does not
        // stall the whole test run.
        auto opening = std::async(std::launch::async, [&] { openFile(r, text); });
        if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Opening the read end without waiting lets the blocked writer go on. Otherwise the
            // wait for the thread, and the future's destructor after it, would never finish.
            const int reader = ::open(index.c_str(), O_RDONLY | O_NONBLOCK);
            opening.wait();
            ::close(reader);
            FAIL() << "opening blocked";
        }
        // Passes on an exception thrown while opening, which would otherwise be lost with the
        // future.
        opening.get();
        EXPECT_EQ(memoryIndex(r), (std::vector<std::int32_t>{0, 5, 10, 15}));
        EXPECT_EQ(readAll(target), "keep this");
        // Following the dangling link when creating the index file would have made this file.
        EXPECT_FALSE(fs::exists(dir.path() / "none"));
    }
}

TEST(ReadTextFileIndex, TextCalledIndexDatIsNotOverwritten) {
    TempDir dir;
    const std::string text = cp("Первая фраза. Вторая фраза.");
    // The text itself has the name and the folder of the index file, so writing the index would
    // destroy what is being read.
    const std::string path = dir.write("index.dat", text);
    TReadTextFile r;
    openFile(r, path);
    EXPECT_EQ(readAll(path), text);
    EXPECT_EQ(r.LastIndex(), 1);
    std::string word, all;
    // Words come without their blanks, so joining them gives the whole text with the spaces
    // removed; one altered byte would show.
    while (r.ReadWord(word))
        all += word;
    EXPECT_EQ(all, cp("Перваяфраза.Втораяфраза."));
}

// ---------------------------------------------------------------- hand-out

TEST(ReadTextFileWords, TwoSentencesWordByWord) {
    TempDir dir;
    const std::string path = dir.write("t.txt", cp("Раз. Два"));
    TReadTextFile r;
    Recorded rec;
    rec.attach(r);
    openFile(r, path);
    rec.events.clear();
    std::string w;
    // The first call only fills the buffer: it returns true with an empty word and already moves
    // the position to the end of the sentence.
    ASSERT_TRUE(r.ReadWord(w));
    EXPECT_EQ(w, "");
    EXPECT_EQ(r.PositionText(), 4);
    EXPECT_EQ(r.TextBufer(), cp("Раз."));
    ASSERT_TRUE(r.ReadWord(w));
    EXPECT_EQ(w, cp("Раз."));
    ASSERT_TRUE(r.ReadWord(w));
    EXPECT_EQ(w, "");
    // The refill at 4 meets no sentence end and takes 999 bytes, most of them zero fill: 4 + 999 =
    // 1003, well past the length of 8.
    EXPECT_EQ(r.PositionText(), 1003);
    // The 999 bytes are the 4 of " Два" and 995 from the zero fill, which reach the buffer as
    // spaces.
    EXPECT_EQ(r.TextBufer(), cp(" Два") + std::string(995, ' '));
    ASSERT_TRUE(r.ReadWord(w));
    EXPECT_EQ(w, cp("Два"));
    EXPECT_FALSE(r.ReadWord(w));
    // A piece's position is the reading position less what is still in the buffer once the word
    // and one blank are taken. For "Два" 994 blanks remain, so 1003 - 994 = 9. The last lines show
    // the refill that found nothing and then the end.
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"fill 1 0 8", "piece " + cp("Раз.") + " 4 8", "fill 1 4 8",
                                        "piece " + cp("Два") + " 9 8", "fill 0 1003 8", "end"}));
}

TEST(ReadTextFileWords, LongRunWithoutBlankIsHandedOutInPiecesOf999) {
    TempDir dir;
    const std::string path = dir.write("run.txt", std::string(1500, 'a'));
    TReadTextFile r;
    openFile(r, path);
    std::vector<std::string> words;
    std::vector<int> positions;
    std::string w;
    while (r.ReadWord(w)) {
        words.push_back(w);
        positions.push_back(r.PositionText());
    }
    // A refill takes at most 999 bytes, so the run is split there and not at the 1001 of the
    // index. The second piece is the remaining 501, and its refill still moves the position by a
    // full 999.
    EXPECT_EQ(words,
              (std::vector<std::string>{"", std::string(999, 'a'), "", std::string(501, 'a')}));
    EXPECT_EQ(positions, (std::vector<int>{999, 999, 1998, 1998}));
}

TEST(ReadTextFileWords, MatchesTheByteWiseAlgorithmOnRandomTexts) {
    TempDir dir;
    std::mt19937 rng(7);
    for (int round = 0; round < 3; ++round) {
        // The third round uses code page 866 text; the hand-out works on bytes and must not depend
        // on the code page.
        const std::string text = randomText(rng, 40000, round == 2);
        const std::string path = dir.write("w.txt", text);
        TReadTextFile r;
        openFile(r, path);
        std::vector<RefPiece> got;
        std::string w;
        for (;;) {
            const bool ok = r.ReadWord(w);
            // The position is noted after each call, so a refill cut at another place shows even
            // where the words happen to agree.
            got.push_back({ok, w, r.PositionText()});
            for (char c : w)
                ASSERT_GT(static_cast<unsigned char>(c), 32);
            if (!ok)
                break;
        }
        const std::vector<RefPiece> expected = refWords(text);
        // Has to stop the test on a mismatch, as the loop below indexes both lists by the length
        // of one.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].ok, expected[i].ok) << i;
            EXPECT_EQ(got[i].word, expected[i].word) << i;
            EXPECT_EQ(got[i].position, expected[i].position) << i;
        }
    }
}

TEST(ReadTextFileWords, EveryByteValueAndZeroBytes) {
    TempDir dir;
    std::string text;
    // 37 is odd, so b * 37 modulo 256 runs through all 256 values. Each round therefore holds
    // every byte once, in an order that does not simply count up, and the rounds are shifted
    // against each other by one.
    for (int round = 0; round < 8; ++round)
        for (int b = 0; b < 256; ++b)
            text += static_cast<char>((b * 37 + round) & 0xFF);
    // Zero bytes stand both in front of a word and at the very end, where they could be taken for
    // the end of the text.
    text += std::string(5, '\0') + cp("Хвост. ") + '\0';
    const std::string path = dir.write("bytes.txt", text);
    TReadTextFile r;
    openFile(r, path);
    int score = 0;
    EXPECT_EQ(memoryIndex(r), refIndex(text, score));
    std::string w, all;
    int refills = 0;
    while (r.ReadWord(w)) {
        // An empty word with a true result is a refill, so this counts them.
        refills += w.empty();
        for (char c : w)
            ASSERT_GT(static_cast<unsigned char>(c), 32);
        all += w;
    }
    // Exactly the bytes above 32, in their order: a byte lost or doubled where two refills meet
    // would break the comparison.
    std::string expected;
    for (char c : text)
        if (static_cast<unsigned char>(c) > 32)
            expected += c;
    EXPECT_EQ(all, expected);
    // Makes sure that the text really crossed from one buffer into the next.
    EXPECT_GT(refills, 1);
}

TEST(ReadTextFileWords, TailWithoutFinalPunctuation) {
    TempDir dir;
    const std::string text = cp("Первое. Второе без точки");
    const std::string path = dir.write("tail.txt", text);
    TReadTextFile r;
    RecordingGroup group;
    r.setPanelShowSpeed(&group);
    openFile(r, path);
    // Opening tells the group the length as its maximum and starts the value at 0.
    EXPECT_EQ(group.max, r.LengthText());
    EXPECT_EQ(group.value, 0);
    EXPECT_TRUE(group.start.isValid());
    r.setTimerIndicatorEnabled(true);
    std::vector<std::string> words;
    std::string w;
    while (r.ReadWord(w)) {
        if (!w.empty())
            words.push_back(w);
        // Holds at each step and not just at the end, since the reading position itself passes the
        // length in the last buffer.
        EXPECT_LE(group.value, r.LengthText());
    }
    EXPECT_EQ(words,
              (std::vector<std::string>{cp("Первое."), cp("Второе"), cp("без"), cp("точки")}));
    // The last buffer ran into the zero fill: Position passed Length.
    EXPECT_EQ(r.PositionText(), 7 + 999);
    EXPECT_EQ(group.value, r.LengthText()) << "clamped at the tail";
    EXPECT_FALSE(group.timer) << "the end of the text stops the group's timer";
}

TEST(ReadTextFileChunks, MarkersAndCounts) {
    struct Case {
        std::string buffer;
        int count;
        std::string markerBefore;
        std::uint8_t defaultCharset;
        std::string chunk;
        int countAfter;
        std::string bufferAfter;
        std::string markerAfter;
    };
    // The count covers letters and not the marker in front of them. A marker met on the way is
    // taken out and leads the chunk, even when it stood behind the first letter, and of two in a
    // row the last one holds. With none known, the default charset supplies it. When the count
    // reaches the whole buffer, the buffer is returned as it is: "#&003абв" counts 8 bytes and
    // leaves the marker unset.
    const Case cases[] = {
        {cp("#&002абв"), 1, "", 0, cp("#&002а"), 1, cp("бв"), "#&002"},
        {cp("абв"), 5, "#&001", 0, cp("абв"), 3, "", "#&001"},
        {cp("#&003абв"), 9, "", 0, cp("#&003абв"), 8, "", ""},
        {cp("аб#&003вг"), 2, "", 204, cp("#&002аб"), 2, cp("#&003вг"), "#&002"},
        {cp("а#&003вг"), 2, "#&001", 0, cp("#&003ав"), 2, cp("г"), "#&003"},
        {cp("#&001#&002xy"), 1, "", 0, "#&002x", 1, "y", "#&002"},
        {"xyz", 1, "", 100, "x", 1, "yz", ""},
        {"xyz", 1, "", 177, "#&003x", 1, "yz", "#&003"},
        {"#&002", 1, "", 0, "#&002", 1, "", "#&002"},
        {"a#&", 2, "", 0, "#&a", 2, "", "#&"},
    };
    TempDir dir;
    // The content does not matter; the file is there so that the reader is open, and the buffer
    // under test is put in by hand.
    const std::string path = dir.write("c.txt", "x");
    for (const Case& c : cases) {
        TReadTextFile r;
        openFile(r, path);
        // 0 sets the marker "#&001", while 99 is a charset without a marker and leaves it empty;
        // those are the two starting states the cases use.
        r.SetCharset(c.markerBefore == "#&001" ? 0 : 99);
        ASSERT_EQ(r.CharsetMarker(), c.markerBefore);
        // The default charset is held outside the reader, so it is set anew for each case and put
        // back to 0 at the end for the tests that follow.
        tvx::SetDefaultCharset(c.defaultCharset);
        r.setTRBufer(c.buffer);
        std::string chunk;
        int count = c.count;
        EXPECT_TRUE(r.ReadChunk(chunk, count));
        EXPECT_EQ(chunk, c.chunk) << c.buffer;
        EXPECT_EQ(count, c.countAfter) << c.buffer;
        EXPECT_EQ(r.TRBufer(), c.bufferAfter) << c.buffer;
        EXPECT_EQ(r.CharsetMarker(), c.markerAfter) << c.buffer;
    }
    tvx::SetDefaultCharset(0);
}

TEST(ReadTextFileChunks, CharacterByCharacterThroughAFile) {
    TempDir dir;
    const std::string path = dir.write("c.txt", cp("#&002абв"));
    TReadTextFile r;
    Recorded rec;
    rec.attach(r);
    openFile(r, path);
    rec.events.clear();
    std::vector<std::string> chunks;
    std::string chunk;
    int count = 1;
    while (r.ReadChunk(chunk, count)) {
        chunks.push_back(chunk);
        EXPECT_EQ(count, 1);
        // The count is both request and answer, so it has to be set again before each call.
        count = 1;
    }
    // One refill with an empty chunk, three letters, then the blanks of the zero fill: the 999
    // bytes less 5 for the marker and 3 for the letters leave 991.
    ASSERT_EQ(chunks.size(), 1u + 3u + 991u);
    EXPECT_EQ(chunks[0], "");
    EXPECT_EQ(chunks[1], cp("#&002а"));
    // The marker stands in the text once, but each later chunk gets it in front again, so a chunk
    // can be shown without knowing the ones before.
    EXPECT_EQ(chunks[2], cp("#&002б"));
    EXPECT_EQ(chunks[3], cp("#&002в"));
    // Blanks are handed out like letters here, whereas ReadWord skips them.
    EXPECT_EQ(chunks[4], "#&002 ");
    EXPECT_EQ(r.CharsetMarker(), "#&002");
    // In character mode the end-of-buffer event means a refill.
    EXPECT_EQ(rec.events.front(), "fill 1 0 8");
    EXPECT_EQ(rec.events[1], "end");
    // At the end of the text only the failed refill is reported, with no "end" behind it as
    // ReadWord would give.
    EXPECT_EQ(rec.events.back(), "fill 0 999 8");
}

TEST(ReadTextFileChunks, SetCharsetGivesTheMarkerOfThreeCharsets) {
    TReadTextFile r;
    const std::pair<std::uint8_t, std::string> cases[] = {
        {0, "#&001"}, {204, "#&002"}, {177, "#&003"}, {1, ""}, {238, ""}};
    for (const auto& [charset, marker] : cases) {
        // Sets a marker first, so that the empty results for 1 and 238 show that the old marker
        // was cleared and not just never set.
        r.SetCharset(204);
        r.SetCharset(charset);
        EXPECT_EQ(r.CharsetMarker(), marker) << int(charset);
    }
}

// ---------------------------------------------------------------- moving

TEST(ReadTextFileMoving, GoToIndexMovesBehindTheBlockAndReportsIt) {
    TempDir dir;
    const std::string path = dir.write("t.txt", cp("Первое предложение.\r\nВторое! Третье?"));
    TReadTextFile r;
    Recorded rec;
    rec.attach(r);
    openFile(r, path);
    rec.events.clear();
    r.GoToIndex(0);
    EXPECT_EQ(r.SelectedIndex(), 0);
    // The position goes to the end of the chosen block, not its start: the 19 bytes of "Первое
    // предложение.". Reading then goes on with the sentence after it.
    EXPECT_EQ(r.PositionText(), 19);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"index 0 " + cp("Первое предложение.")}));
    std::string w;
    // The refill begins with the line break left at 19; it becomes blanks and is skipped, so the
    // next call gives "Второе!".
    ASSERT_TRUE(r.ReadWord(w));
    ASSERT_TRUE(r.ReadWord(w));
    EXPECT_EQ(w, cp("Второе!"));
    r.GoToIndex(2);
    EXPECT_EQ(r.PositionText(), r.LengthText());
    // The buffer has to be dropped with the move, or words from the old place would still be
    // handed out.
    EXPECT_EQ(r.TRBufer(), "");
    EXPECT_EQ(rec.events.back(), "index 2 " + cp("Третье?"));
    // Asking for a block's text does not move the reading, as the CurrentIndex check after it
    // shows.
    EXPECT_EQ(r.IndexText(1), cp("Второе!"));
    EXPECT_EQ(r.CurrentIndex(), 2);
}

TEST(ReadTextFileMoving, OutsideTheIndexNothingHappens) {
    TempDir dir;
    const std::string path = dir.write("t.txt", cp("Раз. Два."));
    const std::string empty = dir.write("e.txt", "");
    TReadTextFile r;
    Recorded rec;
    rec.attach(r);
    r.GoToIndex(0); // no file open
    EXPECT_EQ(r.IndexText(0), "");
    openFile(r, path);
    r.GoToIndex(1);
    std::string w;
    ASSERT_FALSE(r.ReadWord(w));
    const int position = r.PositionText();
    rec.events.clear();
    // Just below the first block, just above the last one, and far outside.
    for (const int k : {-1, 2, 1000}) {
        r.GoToIndex(k);
        EXPECT_EQ(r.IndexText(k), "") << k;
    }
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(r.SelectedIndex(), 1);
    EXPECT_EQ(r.PositionText(), position);
    r.CloseText();
    openFile(r, empty);
    rec.events.clear();
    r.GoToIndex(0); // what the search dialog may ask of an empty text
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(r.IndexText(0), "");
    // The failed move on the empty text neither sets nor clears the selection.
    EXPECT_EQ(r.SelectedIndex(), 1) << "kept from the other file";
}

TEST(ReadTextFileMoving, SelectedIndexSurvivesOpeningAnotherFile) {
    TempDir dir;
    const std::string a = dir.write("a.txt", cp("Один. Два. Три."));
    const std::string b = dir.write("b.txt", cp("Четыре."));
    TReadTextFile r;
    openFile(r, a);
    r.GoToIndex(2);
    r.CloseText();
    openFile(r, b);
    EXPECT_EQ(r.SelectedIndex(), 2);
    // Only the position starts anew. The kept selection, 2, even lies outside the new text, which
    // has a single block.
    EXPECT_EQ(r.PositionText(), 0);
}

TEST(ReadTextFileMoving, FileRemovedWhileOpen) {
    TempDir dir;
    const std::string path = dir.write("t.txt", cp("Раз два. Три четыре. Пять."));
    TReadTextFile r;
    Recorded rec;
    rec.attach(r);
    openFile(r, path);
    // On POSIX systems the data stays readable through a file that is already open, although its
    // name is gone.
    fs::remove(path);
    // Reading goes on from the open file.
    std::string w;
    ASSERT_TRUE(r.ReadWord(w));
    ASSERT_TRUE(r.ReadWord(w));
    EXPECT_EQ(w, cp("Раз"));
    // The block text and the search need the file by name.
    rec.events.clear();
    r.GoToIndex(1);
    // The move still happens, as its target comes from the index in memory: block 1 ends at 8 + 12
    // = 20. Only the text of the block is empty.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"index 1 "}));
    EXPECT_EQ(r.PositionText(), 20);
    // Both starting values are tried, to show that a search that cannot open the file leaves the
    // flag as it was.
    for (const bool start : {false, true}) {
        bool newSearch = start;
        EXPECT_EQ(r.FindText(cp("Пять"), newSearch), -1);
        EXPECT_EQ(newSearch, start);
    }
    std::vector<std::string> words;
    while (r.ReadWord(w))
        if (!w.empty())
            words.push_back(w);
    EXPECT_EQ(words, (std::vector<std::string>{cp("Пять.")}));
}

TEST(ReadTextFileMoving, FileShortenedWhileOpenEndsTheReading) {
    TempDir dir;
    const std::string path = dir.write("t.txt", cp("Раз два. Три четыре. Пять."));
    TReadTextFile r;
    openFile(r, path);
    std::string w;
    // This call already took "Раз два." into the buffer, so both words still come after the file
    // is cut to 3 bytes; only the next refill meets the new end.
    ASSERT_TRUE(r.ReadWord(w));
    fs::resize_file(path, 3);
    std::vector<std::string> words;
    while (r.ReadWord(w))
        if (!w.empty())
            words.push_back(w);
    EXPECT_EQ(words, (std::vector<std::string>{cp("Раз"), cp("два.")}));
    EXPECT_EQ(r.IndexText(1), "") << "the block lies past the end now";
}

// At the end the reader does not ask the file for its size again: text added
// after the end was met is read only once the position moves.
TEST(ReadTextFileMoving, EndOnceMetIsReportedAgainWithoutLookingAtTheFile) {
    TempDir dir;
    const std::string path = dir.write("t.txt", cp("Раз два. Три."));
    TReadTextFile r;
    Recorded rec;
    rec.attach(r);
    openFile(r, path);
    std::string w;
    while (r.ReadWord(w)) {
    }
    std::ofstream(path, std::ios::binary | std::ios::app) << cp(" Четыре.");
    rec.events.clear();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(r.ReadWord(w));
        // Both ways of reading are asked, three times each, which gives the six refill reports
        // checked below.
        int count = 1;
        EXPECT_FALSE(r.ReadChunk(w, count));
    }
    // Every call reports the end, with the size the file had then.
    const std::string text = cp("Раз два. Три.");
    std::vector<std::string> fills;
    for (const std::string& e : rec.events)
        if (e.rfind("fill", 0) == 0)
            fills.push_back(e.substr(0, 7) + e.substr(e.rfind(' ')));
    EXPECT_EQ(fills, std::vector<std::string>(6, "fill 0  " + std::to_string(text.size())));
    // The place is the same as before, 13, but a move makes the reader look at the file again, so
    // the appended sentence is now read.
    r.GoToIndex(r.LastIndex()); // behind the last block of the index: where the end was
    std::vector<std::string> words;
    while (r.ReadWord(w))
        if (!w.empty())
            words.push_back(w);
    EXPECT_EQ(words, (std::vector<std::string>{cp("Четыре.")}));
}

// ---------------------------------------------------------------- search

TEST(ReadTextFileFind, PhraseInTheThirdInTheLastAndNowhere) {
    TempDir dir;
    const std::string path = dir.write(
        "t.txt", cp("Первое. Второе предложение. Третье с\nфразой. Четвёртое. Последнее слово."));
    TReadTextFile r;
    openFile(r, path);
    struct Case {
        std::string phrase;
        int block;
        bool newSearchAfter;
    };
    const Case cases[] = {
        {cp("с фразой"), 2, false},                  // the line break reads as a space
        {cp("слово"), 4, true},                      // found in the last block
        {cp("нет такого"), 4, true},                 // not found
        {"", 4, true},                               // an empty phrase never matches
        {cp("Второе предложение. Третье"), 4, true}, // across two blocks
        {cp("первое"), 4, true},                     // case-sensitive
    };
    for (const Case& c : cases) {
        // Each phrase starts from the top. A miss and a hit in the last block give the same
        // answer, 4 with the flag set, so these cases show the block reached rather than whether
        // the phrase was there.
        bool newSearch = true;
        EXPECT_EQ(r.FindText(c.phrase, newSearch), c.block) << c.phrase;
        EXPECT_EQ(newSearch, c.newSearchAfter) << c.phrase;
        EXPECT_EQ(r.PositionText(), 0) << "the search does not move the reading";
    }
}

TEST(ReadTextFileFind, PressesGoOnFromTheReadingPosition) {
    TempDir dir;
    const std::string path =
        dir.write("t.txt", cp("Кот спит. Пёс лает. Кот ест. Птица поёт. Конец."));
    TReadTextFile r;
    openFile(r, path);
    bool newSearch = true;
    std::vector<std::pair<int, bool>> got;
    for (int press = 0; press < 4; ++press) {
        const int n = r.FindText(cp("Кот"), newSearch);
        got.emplace_back(n, newSearch);
        // The search itself does not move, so it is this step that lets the next press start
        // behind the block found. The third press finds nothing more and sets the flag, which
        // sends the fourth back to block 0.
        r.GoToIndex(n);
    }
    EXPECT_EQ(got,
              (std::vector<std::pair<int, bool>>{{0, false}, {2, false}, {4, true}, {0, false}}));
    // Reading moves the start of the next search: after the refill that
    // read "Пёс лает." the search begins behind it.
    r.GoToIndex(0);
    std::string w;
    // This refill puts the position behind "Пёс лает.", though only its first word is handed out
    // afterwards. The search starts at the position and not at the word, so "лает" is missed and
    // the last block, 4, is returned.
    ASSERT_TRUE(r.ReadWord(w));
    ASSERT_TRUE(r.ReadWord(w));
    ASSERT_EQ(w, cp("Пёс"));
    newSearch = false;
    EXPECT_EQ(r.FindText(cp("лает"), newSearch), 4);
    EXPECT_TRUE(newSearch);
}

TEST(ReadTextFileFind, ZeroByteEndsTheBlockText) {
    TempDir dir;
    const std::string text = cp("Начало текста. До нуля") + '\0' + cp(" после нуля. Конец.");
    const std::string path = dir.write("z.txt", text);
    TReadTextFile r;
    openFile(r, path);
    bool newSearch = true;
    EXPECT_EQ(r.FindText(cp("До нуля"), newSearch), 1);
    EXPECT_FALSE(newSearch);
    newSearch = true;
    // The zero byte has no mark before it, so it does not end the block; it only ends the text
    // that is searched. "после" lies behind it and is missed, and the search stops at the last
    // block, 2.
    EXPECT_EQ(r.FindText(cp("после"), newSearch), 2);
    EXPECT_TRUE(newSearch);
    newSearch = true;
    // Given with its length, so the phrase really is one zero byte and not an empty string.
    EXPECT_EQ(r.FindText(std::string("\0", 1), newSearch), 2);
    EXPECT_TRUE(newSearch);
}

TEST(ReadTextFileFind, OemTextIsFoundWithWindowsLetters) {
    TempDir dir;
    // Russian in code page 866 with Latin sentences: its blocks do not look
    // like code page 1251, so the search reads them as 866.
    const std::string oem = tvx::codepage::fromUtf8(
        "Hello there. Это проверка поиска. Another line. Ещё одна строка текста.", 866);
    const std::string path = dir.write("dos.txt", oem);
    TReadTextFile r;
    openFile(r, path);
    // The Latin sentences lower the score by one each. In "Это проверка поиска." only 4 of 18
    // bytes reach 200, and 40 / 18 = 2 leaves it; in the last sentence 8 of 20 do, which raises it
    // by one. Opening thus ends at -1.
    EXPECT_LE(r.AnsiScore(), 0);
    bool newSearch = true;
    EXPECT_EQ(r.FindText(cp("проверка поиска"), newSearch), 1);
    EXPECT_FALSE(newSearch);
    newSearch = true;
    EXPECT_EQ(r.FindText(cp("одна строка"), newSearch), 3);
    EXPECT_TRUE(newSearch);
}

TEST(ReadTextFileFind, AnsiScoreCarriesOverFromFileToFile) {
    TempDir dir;
    std::string ansi = cp("Съешь же ещё этих мягких французских булок.");
    // 60 sentences, each raising the score by one, are enough to reach the ceiling of 50 from 0.
    for (int i = 1; i < 60; ++i)
        ansi += cp(" Съешь же ещё этих мягких французских булок.");
    const std::string windows = dir.write("win.txt", ansi);
    const std::string dos =
        dir.write("dos.txt", tvx::codepage::fromUtf8("Это проверка поиска.", 866));
    TReadTextFile r;
    openFile(r, windows);
    EXPECT_EQ(r.AnsiScore(), 50);
    r.CloseText();
    openFile(r, dos);
    // The score belongs to the reader and not to the file: opening another text goes on from the
    // old value.
    EXPECT_EQ(r.AnsiScore(), 50) << "one block of 866 text leaves the score";
    bool newSearch = true;
    // 0 is also the last block here, the text having just one, so it is the flag that shows the
    // miss.
    EXPECT_EQ(r.FindText(cp("проверка"), newSearch), 0);
    EXPECT_TRUE(newSearch) << "not converted, so not found";
}

TEST(ReadTextFileFind, LooksLikeAnsiScores) {
    struct Case {
        std::string block;
        int before;
        int after;
    };
    const std::string ru = cp("абвгд");
    const Case cases[] = {
        {"hello", 0, -1},                  // no byte of 200 or above
        {"hello", -50, -50},               // floor
        {ru, 50, 50},                      // ceiling
        {ru, 3, 4},                        // 10*5/5 > 3
        {cp("ж") + "abcdefghi", 0, 0},     // 10*1/10 = 1: left
        {cp("жж") + "abc", 0, 1},          // 10*2/5 = 4
        {cp("ж") + "ab", 0, 0},            // 10*1/3 = 3: left
        {std::string(1001, '\xE0'), 7, 7}, // more than 1000: left
        {std::string(1000, '\xE0'), 7, 8},
        {"", 2, 1}, // nothing above 32
    };
    for (const Case& c : cases) {
        // A new reader for each case, as the score can only be moved by scoring blocks.
        TReadTextFile r;
        // Bring the score to `before` with blocks of known effect.
        while (r.AnsiScore() < c.before)
            r.LooksLikeAnsi(ru);
        while (r.AnsiScore() > c.before)
            r.LooksLikeAnsi("x");
        // The answer follows the score after the step: from 0 the block "жж" + "abc" gives true,
        // and from 0 "hello" gives false.
        EXPECT_EQ(r.LooksLikeAnsi(c.block), c.after > 0) << c.before;
        EXPECT_EQ(r.AnsiScore(), c.after) << c.before;
    }
}

TEST(ReadTextFileFind, MatchesTheByteWiseAlgorithmOnRandomTexts) {
    TempDir dir;
    std::mt19937 rng(99);
    for (const bool oem : {false, true}) {
        // Latin stretches first bring the score down, so 866 blocks get converted.
        std::string text = oem ? std::string(60000, 'a') : std::string();
        for (std::size_t i = 0; i < text.size(); i += 50)
            text[i] = '.', text[i + 1] = ' ';
        // Ahead of it, 866 text gets 1200 Latin sentences of 50 bytes, far more than the 50 needed
        // to reach the floor.
        text += randomText(rng, 300000, oem);
        const std::string path = dir.write("f.txt", text);
        TReadTextFile r;
        openFile(r, path);
        // Opening has scored all blocks already, so the model continues from the reader's value
        // and not from 0.
        int score = r.AnsiScore();
        const std::vector<std::int32_t> index = memoryIndex(r);
        std::vector<std::string> phrases = {"", cp("нет такой фразы"), "a", "zzzz", ". ", "  "};
        for (int i = 0; i < 8; ++i) {
            // Stopping 20 bytes short of the end leaves room for the longest phrase, 7 bytes.
            const std::size_t at = rng() % (text.size() - 20);
            std::string phrase = text.substr(at, 2 + rng() % 6);
            // FindText takes its phrase in code page 1251 and compares it with converted blocks,
            // so a piece of 866 text has to be recoded first.
            if (oem)
                phrase = tvx::codepage::recode(phrase, 866, 1251);
            phrases.push_back(phrase);
        }
        std::int64_t position = 0;
        // The two flags are kept apart and carried from press to press, as are the position and
        // the score. A difference would therefore grow from step to step, which is why the checks
        // below stop at the first one.
        bool newSearch = false;
        bool refNewSearch = false;
        int found = 0;
        for (const std::string& phrase : phrases) {
            for (int press = 0; press < 3; ++press) {
                const int expected = refFind(text, phrase, refNewSearch, position, score, index);
                const int got = r.FindText(phrase, newSearch);
                ASSERT_EQ(got, expected) << oem << " " << phrase;
                ASSERT_EQ(newSearch, refNewSearch);
                ASSERT_EQ(r.AnsiScore(), score);
                // A cleared flag means a hit that was not in the last block.
                found += !newSearch;
                r.GoToIndex(got);
                position = r.PositionText();
            }
        }
        EXPECT_GT(found, 0) << "phrases taken from the text are found";
    }
}

// Text whose sentence ends are far apart in places: there the index cuts
// blocks of 1001 bytes and the reading position stops inside them.
std::string textWithLongSentences(std::mt19937& rng, bool oem) {
    const std::string lowerAnsi = cp("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    const std::string lower = oem ? tvx::codepage::recode(lowerAnsi, 1251, 866) : lowerAnsi;
    // Latin stretches first bring the score down, so 866 blocks get converted.
    std::string text = oem ? std::string(60000, 'a') : std::string();
    for (std::size_t i = 0; i < text.size(); i += 50)
        text[i] = '.', text[i + 1] = ' ';
    for (int part = 0; part < 4; ++part) {
        text += randomText(rng, 150000, oem);
        // At least 12000 bytes without a sentence mark fill some eleven blocks that are cut by
        // length alone.
        std::string run; // words and blanks, no sentence end
        while (run.size() < 12000) {
            // Now and then a word so long that a refill stops well before it.
            const int letters = rng() % 30 == 0 ? 600 + static_cast<int>(rng() % 390)
                                                : 1 + static_cast<int>(rng() % 8);
            for (int i = letters; i > 0; --i)
                run += lower[rng() % lower.size()];
            // A word of up to 989 letters still fits into one refill, so the refill before it
            // stops at the blank in front, far from its limit of 999.
            run += rng() % 9 == 0 ? "\r\n" : " ";
        }
        text += run;
    }
    return text;
}

TEST(ReadTextFileFind, SearchFromReadingPositionsMatchesTheByteWiseAlgorithm) {
    // The search reuses the blocks the index cut at open; from a position
    // inside a block it cuts blocks itself until it meets an index entry.
    TempDir dir;
    std::mt19937 rng(4242);
    int found = 0;
    for (const bool oem : {false, true}) {
        const std::string text = textWithLongSentences(rng, oem);
        const std::string path = dir.write("f.txt", text);
        TReadTextFile r;
        openFile(r, path);
        int score = r.AnsiScore();
        const std::vector<std::int32_t> index = memoryIndex(r);
        std::vector<std::size_t> longBlocks; // cut at 1001 bytes, as the next one is
        // Two full blocks in a row are wanted: the position behind the first is the start of the
        // second, and a refill takes at most 999 of its 1001 bytes, so it must stop inside. The
        // bound k + 2 keeps the look ahead within the index.
        for (std::size_t k = 0; k + 2 < index.size(); ++k)
            if (index[k + 1] - index[k] == 1001 && index[k + 2] - index[k + 1] == 1001)
                longBlocks.push_back(k);
        ASSERT_FALSE(longBlocks.empty());
        // Line breaks are spaces in the block text, so a phrase with a carriage return cannot
        // match.
        std::vector<std::string> phrases = {cp("нет такой фразы"), "", "a\rb"};
        for (int i = 0; i < 10; ++i) {
            std::string phrase = text.substr(rng() % (text.size() - 20), 3 + rng() % 5);
            if (oem)
                phrase = tvx::codepage::recode(phrase, 866, 1251);
            phrases.push_back(phrase);
        }
        int inside = 0;
        for (int round = 0; round < 30; ++round) {
            // Behind a block (a long one every other round), then one refill on.
            const std::size_t k = round % 2 ? longBlocks[rng() % longBlocks.size()]
                                            : rng() % static_cast<std::size_t>(r.LastIndex() + 1);
            r.GoToIndex(static_cast<int>(k));
            std::string w;
            // Every fourth round skips the refill and searches from an index entry itself, so both
            // kinds of start are covered.
            if (round % 4 != 0)
                r.ReadWord(w);
            const std::int64_t position = r.PositionText();
            // Counts the starts that are no index entry. Without them the test would pass while
            // only ever reusing the index's blocks.
            inside += !std::binary_search(index.begin(), index.end(), position);
            // Every other phrase from just ahead, where the search leaves its own blocks.
            std::string phrase = phrases[static_cast<std::size_t>(round) % phrases.size()];
            // 1 to 2500 bytes ahead covers the block the position is in and the next few, about
            // where the cuts meet the index again.
            const auto ahead = static_cast<std::size_t>(position) + 1 + rng() % 2500;
            if (round % 2 && ahead + 8 < text.size()) {
                phrase = text.substr(ahead, 5);
                if (oem)
                    phrase = tvx::codepage::recode(phrase, 866, 1251);
            }
            bool newSearch = false;
            bool refNewSearch = false;
            // The model changes its own score and flag, so it runs once per call of FindText to
            // keep the two in step.
            const int expected = refFind(text, phrase, refNewSearch, position, score, index);
            ASSERT_EQ(r.FindText(phrase, newSearch), expected) << oem << " " << position;
            ASSERT_EQ(newSearch, refNewSearch) << oem << " " << position;
            ASSERT_EQ(r.AnsiScore(), score) << oem << " " << position;
            found += !newSearch;
        }
        EXPECT_GT(inside, 5) << "positions inside blocks were searched from";
    }
    EXPECT_GT(found, 0);
}

TEST(ReadTextFileFind, FileChangedSinceOpenIsSearchedAsItIsNow) {
    // The index's blocks hold only for the file as it was opened: a changed
    // file is cut into blocks again.
    TempDir dir;
    std::mt19937 rng(77);
    const std::string before = randomText(rng, 300000, false);
    std::string after = randomText(rng, 300000, false);
    // A phrase only the new text holds, near its end.
    const std::string fresh = cp("свежая фраза");
    // Replaced by the same number of bytes, so the text keeps its size and the first cases differ
    // from the old file in content only.
    after.replace(after.size() - 500, fresh.size(), fresh);
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> change;
        std::string now;
    };
    const Case cases[] = {
        {"rewritten, same size, later time",
         [&](const std::string& path) {
             const auto time = fs::last_write_time(path);
             // Opened for reading and writing, so the file is overwritten in place and neither
             // truncated nor exchanged.
             std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)
                 .write(after.data(), static_cast<std::streamsize>(after.size()));
             // The time is set a full second later, so the change shows even where the file system
             // keeps times coarsely.
             fs::last_write_time(path, time + std::chrono::seconds(1));
         },
         after},
        {"replaced by another file of the same size and time",
         [&](const std::string& path) {
             const auto time = fs::last_write_time(path);
             const std::string other = dir.write("other.txt", after);
             // Copied before the rename, so that size, time and name all agree and only the
             // identity of the file tells that it is another one.
             fs::last_write_time(other, time);
             fs::rename(other, path);
         },
         after},
        {"shortened", [&](const std::string& path) { fs::resize_file(path, 123457); },
         before.substr(0, 123457)},
        {"emptied", [&](const std::string& path) { fs::resize_file(path, 0); }, ""},
        {"grown",
         [&](const std::string& path) {
             std::ofstream(path, std::ios::app | std::ios::binary) << after;
         },
         before + after},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write("t.txt", before);
        TReadTextFile r;
        openFile(r, path);
        // Taken before the change: the block numbers returned still refer to the index made at
        // opening, although the blocks searched are cut from the new content.
        const std::vector<std::int32_t> index = memoryIndex(r);
        r.GoToIndex(r.LastIndex() / 3);
        const std::int64_t position = r.PositionText();
        c.change(path);
        int score = r.AnsiScore();
        // One phrase from the new text, one meant to miss, and one from the old text at 200000, a
        // place that the shortened file no longer has.
        for (const std::string& phrase : {fresh, cp("нет такой фразы"), before.substr(200000, 6)}) {
            for (const bool start : {true, false}) {
                bool newSearch = start;
                bool refNewSearch = start;
                const int expected = refFind(c.now, phrase, refNewSearch, position, score, index);
                EXPECT_EQ(r.FindText(phrase, newSearch), expected) << c.name;
                EXPECT_EQ(newSearch, refNewSearch) << c.name;
                EXPECT_EQ(r.AnsiScore(), score) << c.name;
            }
        }
    }
}

TEST(ReadTextFileFind, SearchOnAClosedReaderTouchesNothing) {
    TempDir dir;
    TReadTextFile r;
    bool newSearch = true;
    EXPECT_EQ(r.FindText("x", newSearch), -1);
    EXPECT_TRUE(newSearch);
    // A name alone does not open anything, so the search still answers -1 and leaves the flag
    // alone, this time starting from false.
    r.setFileName((dir.path() / "missing.txt").string());
    newSearch = false;
    EXPECT_EQ(r.FindText("x", newSearch), -1);
    EXPECT_FALSE(newSearch);
}

// ---------------------------------------------------------------- indicators

TEST(ReadTextFileIndicators, TimerFlagAndPeriodWithAndWithoutAGroup) {
    TempDir dir;
    const std::string path = dir.write("t.txt", cp("Раз. Два."));
    TReadTextFile r;
    EXPECT_EQ(r.PanelShowSpeed(), nullptr);
    r.setTimerIndicatorEnabled(true); // no file open: ignored
    EXPECT_FALSE(r.TimerIndicatorEnabled());
    r.setPeriodTime(QTime(0, 5));
    // Without a group the period has no place to be kept, so the value just set is gone and zero
    // is read.
    EXPECT_EQ(r.PeriodTime(), QTime(0, 0));
    openFile(r, path);
    r.setTimerIndicatorEnabled(true);
    // With a file open but no group, the reader keeps the flag itself.
    EXPECT_TRUE(r.TimerIndicatorEnabled());

    RecordingGroup group;
    r.setPanelShowSpeed(&group);
    // Once a group is attached its answer takes the place of the flag the reader held.
    EXPECT_FALSE(r.TimerIndicatorEnabled()) << "the group's value is read";
    r.setTimerIndicatorEnabled(true);
    EXPECT_TRUE(group.timer);
    r.setPeriodTime(QTime(0, 7));
    EXPECT_EQ(group.period, QTime(0, 7));
    EXPECT_EQ(r.PeriodTime(), QTime(0, 7));
    // Changed directly in the group; the next read must ask the group and see it, and that answer
    // is what the reader keeps after the group is taken away.
    group.timer = false;
    EXPECT_FALSE(r.TimerIndicatorEnabled());
    r.setPanelShowSpeed(nullptr);
    EXPECT_FALSE(r.TimerIndicatorEnabled()) << "stored when last read from the group";
    r.setPanelShowSpeed(&group);
    std::string w;
    ASSERT_TRUE(r.ReadWord(w));
    ASSERT_TRUE(r.ReadWord(w));
    EXPECT_EQ(group.max, r.LengthText());
    // The refill put the position at 4 with all 4 bytes of "Раз." still in the buffer: 4 - 4 = 0.
    // The value thus trails by one word.
    EXPECT_EQ(group.value, 0) << "Position - the rest of the buffer, before the word was taken";
    ASSERT_TRUE(r.ReadWord(w));
    // With the buffer used up the value catches up to 4, the end of the first sentence.
    EXPECT_EQ(group.value, 4);
}
