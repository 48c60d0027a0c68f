// Tests of the mapped window over a file: its bytes wherever the window has
// to move, and no access to bytes a shortened file has lost.

#include "platform/mapped_file.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using tvx::MappedFile;

namespace {

// Checks MappedFile by comparing the bytes it shows with the text that was written to a real file.
// TempFile writes the text, keeps a read-only descriptor for the map and gives out the path,
// through which a test shortens the file behind the map's back. pattern supplies the text and
// bytesOf turns a view into a string, so that a refused view fails a comparison instead of
// crashing it. Two tests repeat their steps for both window kinds.
class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        m_path = fs::temp_directory_path() /
                 ("mapped_file_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::ofstream(m_path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The stream above is a temporary that is destroyed at the end of its statement, so its
        // bytes are already flushed when the file is opened here.
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~TempFile() {
        ::close(m_fd);
        // With an error code, remove reports a failure without throwing, which a destructor must
        // not do.
        std::error_code ec;
        fs::remove(m_path, ec);
    }
    int fd() const { return m_fd; }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
    int m_fd = -1;
};

std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    // The term i / 4096 shifts each block of 4096 bytes by one against the block before: byte 0 is
    // 0 and byte 4096 is 1. Without it the blocks would be identical, since 4096 * 131 is a
    // multiple of 256, and a window placed one block off would go unnoticed.
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    return s;
}

// The pointer stands for the byte at `from`, not for the start of the window. The bytes are copied
// at once, so the result does not depend on later moves of the window. An empty range that is
// granted gives an empty string, which differs from the "<null>" of a refusal.
std::string bytesOf(MappedFile& map, std::int64_t from, std::int64_t to) {
    const unsigned char* p = map.view(from, to);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(to - from))
             : std::string("<null>");
}

} // namespace

// The usual window, and a larger one whose pages are all mapped at once.
struct WindowKind {
    const char* what;
    std::int64_t size;
    bool populate;
};
const WindowKind windowKinds[] = {{"usual", MappedFile::WindowSize, false},
                                  {"2 MiB populated", std::int64_t{2} * 1024 * 1024, true}};

TEST(MappedFile, GivesTheFileBytesWhereverTheWindowMoves) {
    for (const WindowKind& kind : windowKinds) {
        const std::int64_t w = kind.size;
        // The extra 1234 bytes make the last window a partial one whose end is not on a page
        // boundary.
        const std::string text = pattern(static_cast<std::size_t>(3 * w + 1234));
        TempFile file(text);
        MappedFile map(file.fd(), static_cast<std::int64_t>(text.size()), kind.size, kind.populate);
        ASSERT_TRUE(map.isMapped()) << kind.what;
        EXPECT_EQ(map.windowSize(), w);
        // The order matters, because each range starts from the window the previous one left: up
        // to a window's end, across the border at w, far forward, back to the start, into the
        // short tail, an empty range at the very end of the file, and back to the middle.
        const std::pair<std::int64_t, std::int64_t> ranges[] = {{0, 10},
                                                                {5, w},
                                                                {w - 100, w + 100},
                                                                {2 * w + 7, 3 * w},
                                                                {100, 200},
                                                                {3 * w, 3 * w + 1234},
                                                                {3 * w + 1234, 3 * w + 1234},
                                                                {w + 1, 2 * w}};
        for (const auto& [from, to] : ranges)
            EXPECT_EQ(bytesOf(map, from, to), text.substr(static_cast<std::size_t>(from),
                                                          static_cast<std::size_t>(to - from)))
                << kind.what << " " << from << ".." << to;
        // Outside the mapped length, reversed, or longer than a window.
        EXPECT_EQ(map.view(3 * w + 1000, 3 * w + 1235), nullptr);
        EXPECT_EQ(map.view(-1, 5), nullptr);
        EXPECT_EQ(map.view(20, 10), nullptr);
        // The range is w + 4096 bytes long and lies inside the file, so its length alone is the
        // reason for the refusal.
        EXPECT_EQ(map.view(1, w + 4097), nullptr);
        MappedFile moved = std::move(map);
        EXPECT_FALSE(map.isMapped()); // NOLINT(bugprone-use-after-move): the moved-from state
        EXPECT_EQ(moved.windowSize(), w);
        EXPECT_EQ(bytesOf(moved, 42, 50), text.substr(42, 8));
        // Needs a window at another place than the read before it, so the moved-to object must be
        // able to map again and not merely keep the old mapping.
        EXPECT_EQ(bytesOf(moved, 2 * w, 3 * w),
                  text.substr(static_cast<std::size_t>(2 * w), static_cast<std::size_t>(w)));
    }
}

TEST(MappedFile, BytesAShortenedFileLostAreRefused) {
    const std::int64_t w = MappedFile::WindowSize;
    const std::string text = pattern(static_cast<std::size_t>(4 * w));
    TempFile file(text);
    MappedFile map(file.fd(), 4 * w);
    // Uses the map while the file is still whole, so the cut below happens behind a working
    // window.
    ASSERT_EQ(bytesOf(map, 0, 16), text.substr(0, 16));
    // Leaves one and a half windows, while the map was told four. The refusals below therefore
    // have to rest on the file's present size.
    fs::resize_file(file.path(), static_cast<std::uintmax_t>(w + w / 2));
    // Reading these through a mapping would be fatal (SIGBUS).
    EXPECT_EQ(map.view(2 * w, 2 * w + 10), nullptr);
    // Asks for one byte more than the file still has; the next check stops exactly at the new end
    // and must succeed.
    EXPECT_EQ(map.view(w, w + w / 2 + 1), nullptr);
    EXPECT_EQ(bytesOf(map, w, w + w / 2),
              text.substr(static_cast<std::size_t>(w), static_cast<std::size_t>(w / 2)));
}

TEST(MappedFile, NothingToMap) {
    TempFile empty("");
    EXPECT_FALSE(MappedFile(empty.fd(), 0).isMapped());
    EXPECT_FALSE(MappedFile(-1, 100).isMapped());
    MappedFile none(-1, 100);
    // An object that maps nothing can still be asked for a view and answers with null.
    EXPECT_EQ(none.view(0, 10), nullptr);
}

// Another process shortening the file while a view is being read: the lost
// pages read as zeros, the window is marked damaged, and no view follows.
TEST(MappedFile, AViewWhoseFileIsCutWhileReadIsDamagedNotFatal) {
    for (const WindowKind& kind : windowKinds) {
        const std::int64_t w = kind.size;
        const std::string text = pattern(static_cast<std::size_t>(2 * w));
        TempFile file(text);
        MappedFile map(file.fd(), 2 * w, kind.size, kind.populate);
        const unsigned char* view = map.view(0, w);
        ASSERT_NE(view, nullptr) << kind.what;
        ASSERT_FALSE(map.damaged());
        // The first page keeps its 100 bytes, while the pages after it no longer have a file
        // behind them, although `view` still points to the whole window.
        fs::resize_file(file.path(), 100);
        // volatile forces a real read at this point; the check of damaged() below depends on that
        // access having taken place.
        const volatile unsigned char* lost = view + w - 1;
        EXPECT_EQ(*lost, 0) << kind.what; // a page of zeros, not SIGBUS
        EXPECT_EQ(static_cast<unsigned char>(view[10]), static_cast<unsigned char>(text[10]));
        EXPECT_TRUE(map.damaged()) << kind.what;
        // Bytes 0 to 9 are still in the file, so this refusal comes from the damage and not from
        // the file's size.
        EXPECT_EQ(map.view(0, 10), nullptr);
        EXPECT_EQ(map.view(w, w + 10), nullptr);
        // A later window over another file is not affected.
        TempFile other(text);
        MappedFile fresh(other.fd(), 2 * w, kind.size, kind.populate);
        EXPECT_FALSE(fresh.damaged());
        EXPECT_EQ(bytesOf(fresh, 5, 9), text.substr(5, 4));
    }
}
