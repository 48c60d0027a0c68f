// The ZIP container of the books: archives built byte by byte for what
// writers seldom make (names in code page 437, data descriptors, ZIP64 end
// records, headers that disagree), and archives written by libzip with its
// methods and its encryption.

#include "text/intake/book_text.h"
#include "text/intake/zip_container.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace tvx::intake {
namespace {

// Appends the low 16 bits with the low byte first, whatever the byte order of the machine. Higher
// bits are dropped without notice: 0x12345 goes out as 45 23.
void le16(std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Low half first, so that a signature such as 0x04034b50 comes out as the bytes 50 4B 03 04, the
// "PK\3\4" that opens a local header.
void le32(std::string& s, std::uint32_t v) {
    le16(s, v & 0xFFFF);
    le16(s, v >> 16);
}

void le64(std::string& s, std::uint64_t v) {
    le32(s, static_cast<std::uint32_t>(v));
    le32(s, static_cast<std::uint32_t>(v >> 32));
}

// The CRC-32 that ZIP declares for an entry's bytes. The Unicode path field uses the same sum,
// taken over the raw name.
std::uint32_t crcOf(std::string_view s) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// A stored entry and what may be wrong with it.
struct RawEntry {
    // Raw bytes in whatever encoding the test wants. They go into the central directory, and into
    // the local header too unless `localName` replaces them there.
    std::string name;
    std::string bytes;
    // Written to both headers as it stands. Only bit 3 (value 8) changes what `rawZip` does; bit 0
    // merely claims encryption, the bytes stay plain.
    unsigned flags = 0;
    // Only a declaration: the bytes are stored unpacked under any method.
    unsigned method = 0;
    // Goes into the central directory alone; the local header declares an extra length of zero.
    std::string centralExtra = {};
    bool zeroLocalSums = false; // the local header's sum and sizes left zero
    std::string localName = {}; // when not empty, the local header's own
    std::uint32_t crc = 0;      // when not 0, the declared sum (else the right one)
};

struct RawArchive {
    std::vector<RawEntry> entries;
    std::string comment = {};
    bool zip64 = false;        // a ZIP64 end record and its locator before the end record
    std::string trailing = {}; // bytes after the end record
};

// Two strings grow side by side: `out` takes the local headers with their bytes, `directory` the
// central records, which are appended once every entry's offset is known. Nothing is validated,
// since a contradictory archive is often what a test asks for.
std::string rawZip(const RawArchive& a) {
    std::string out;
    std::string directory;
    for (const RawEntry& e : a.entries) {
        // Zero means "compute it", so a declared sum of zero cannot be asked for. The chosen sum
        // is used alike in the local header, the descriptor and the directory.
        const std::uint32_t crc = e.crc ? e.crc : crcOf(e.bytes);
        const auto size = static_cast<std::uint32_t>(e.bytes.size());
        // Must be taken before the local header is appended, because the directory record points
        // at that header's first byte. With "a.txt" holding "abc" first, the second entry starts
        // at 30 + 5 + 3 = 38.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::string& localName = e.localName.empty() ? e.name : e.localName;
        le32(out, 0x04034b50);
        le16(out, 20);
        le16(out, e.flags);
        le16(out, e.method);
        le32(out, 0x5a215a21); // time and date
        le32(out, e.zeroLocalSums ? 0 : crc);
        // The packed and the unpacked size are the same number, as nothing is compressed.
        le32(out, e.zeroLocalSums ? 0 : size);
        le32(out, e.zeroLocalSums ? 0 : size);
        le16(out, static_cast<unsigned>(localName.size()));
        le16(out, 0);
        out += localName + e.bytes;
        // The descriptor repeats the real sum and sizes after the data, which is what permits
        // zeros in the header before it. Its 16 bytes count towards the next entry's offset.
        if (e.flags & 8) {
            le32(out, 0x08074b50);
            le32(out, crc);
            le32(out, size);
            le32(out, size);
        }
        le32(directory, 0x02014b50);
        le16(directory, 20);
        le16(directory, 20);
        le16(directory, e.flags);
        le16(directory, e.method);
        le32(directory, 0x5a215a21);
        // The directory carries the declared sum and the true sizes even when the local header has
        // zeros, so the two can disagree.
        le32(directory, crc);
        le32(directory, size);
        le32(directory, size);
        le16(directory, static_cast<unsigned>(e.name.size()));
        le16(directory, static_cast<unsigned>(e.centralExtra.size()));
        le16(directory, 0);
        le16(directory, 0);
        le16(directory, 0);
        le32(directory, 0);
        le32(directory, offset);
        directory += e.name + e.centralExtra;
    }
    // Read before the directory is appended: this is the offset the end record gives for it. With
    // no entries it is 0 and the whole archive is a 22-byte end record.
    const auto start = static_cast<std::uint32_t>(out.size());
    out += directory;
    const auto count = static_cast<unsigned>(a.entries.size());
    if (a.zip64) {
        // The locator below has to point back at the ZIP64 end record, so its position is kept
        // before its first byte is written.
        const auto end64 = static_cast<std::uint64_t>(out.size());
        le32(out, 0x06064b50);
        // The length of the record after this field: two 16-bit, two 32-bit and four 64-bit
        // values, 4 + 8 + 32 = 44. Adding a field means changing this number.
        le64(out, 44);
        le16(out, 45);
        le16(out, 45);
        le32(out, 0);
        le32(out, 0);
        le64(out, count);
        le64(out, count);
        le64(out, directory.size());
        le64(out, start);
        le32(out, 0x07064b50);
        le32(out, 0);
        le64(out, end64);
        le32(out, 1);
    }
    le32(out, 0x06054b50);
    le16(out, 0);
    le16(out, 0);
    // All ones in these fields tell a reader that the real value is in the ZIP64 record, so an
    // archive opened with the right names shows that the record was used.
    le16(out, a.zip64 ? 0xFFFF : count);
    le16(out, a.zip64 ? 0xFFFF : count);
    le32(out, a.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory.size()));
    le32(out, a.zip64 ? 0xFFFFFFFF : start);
    // Only the comment is counted, which leaves `trailing` as bytes that no record declares.
    le16(out, static_cast<unsigned>(a.comment.size()));
    return out + a.comment + a.trailing;
}

// The Unicode path field naming `raw` as `utf8` (with `raw`'s check sum).
std::string unicodePath(std::string_view raw, std::string_view utf8, std::uint32_t crc = 0) {
    std::string body(1, '\1');
    // The sum ties the field to one raw name. A nonzero `crc` replaces it, making a field that
    // belongs to some other name and should be ignored.
    le32(body, crc ? crc : crcOf(raw));
    body += utf8;
    std::string field;
    le16(field, 0x7075);
    // The length leaves out the four bytes of the field's own id and length. For "Книга.fb2", 14
    // bytes in UTF-8, the body is 1 + 4 + 14 = 19 bytes.
    le16(field, static_cast<unsigned>(body.size()));
    return field + body;
}

class ZipContainerTest : public ::testing::Test {
protected:
    // Each call overwrites the same "a.zip", so an earlier archive of the test is gone afterwards.
    // The file is closed when `f` goes out of scope, so the bytes are written out before the
    // caller opens the path.
    QString write(const std::string& bytes) {
        QString path = m_dir.filePath(QStringLiteral("a.zip"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(ZipContainerTest, NamesEntriesAndRefusalsOfBuiltArchives) {
    // 0x8E cannot begin a UTF-8 sequence, so this name is not valid UTF-8 and must be taken as
    // code page 437. The unflagged Russian name below is valid UTF-8 and must stay as it is.
    const std::string cp437 = "\x8E\x99.fb2"; // "ÄÖ.fb2" in code page 437
    const auto one = [](RawEntry e) { return RawArchive{.entries = {std::move(e)}}; };
    const struct {
        const char* what;
        RawArchive archive = {};
        // The reason is compared on success as well, so an archive that opens must report an empty
        // one.
        QString openReason = {};             // empty: opens
        std::vector<std::string> names = {}; // when it opens
        QString readReason = {};             // of the first entry; empty: its bytes
    } rows[] = {
        {.what = "plain names",
         .archive = {.entries = {{.name = "a.txt", .bytes = "abc"},
                                 {.name = "dir/b.fb2", .bytes = "de"}}},
         .names = {"a.txt", "dir/b.fb2"}},
        {.what = "UTF-8 flagged",
         .archive = one({.name = "Книга.fb2", .bytes = "abc", .flags = 0x800}),
         .names = {"Книга.fb2"}},
        {.what = "UTF-8 unflagged",
         .archive = one({.name = "Книга.fb2", .bytes = "abc"}),
         .names = {"Книга.fb2"}},
        {.what = "code page 437",
         .archive = one({.name = cp437, .bytes = "abc"}),
         .names = {"ÄÖ.fb2"}},
        {.what = "Unicode path field",
         .archive =
             one({.name = cp437, .bytes = "abc", .centralExtra = unicodePath(cp437, "Книга.fb2")}),
         .names = {"Книга.fb2"}},
        {.what = "Unicode path field of another name",
         .archive = one(
             {.name = cp437, .bytes = "abc", .centralExtra = unicodePath(cp437, "Книга.fb2", 1)}),
         .names = {"ÄÖ.fb2"}},
        {.what = "data descriptor, header zeros",
         .archive = one({.name = "a.txt", .bytes = "abc", .flags = 8, .zeroLocalSums = true}),
         .names = {"a.txt"}},
        {.what = "comment",
         .archive = {.entries = {{.name = "a.txt", .bytes = "abc"}}, .comment = "a comment"},
         .names = {"a.txt"}},
        {.what = "ZIP64 end record",
         .archive = {.entries = {{.name = "a.txt", .bytes = "abc"}}, .zip64 = true},
         .names = {"a.txt"}},
        {.what = "no entries"},
        {.what = "header zeros without a data descriptor",
         .archive = one({.name = "a.txt", .bytes = "abc", .zeroLocalSums = true}),
         .openReason = book_reason::DamagedZip},
        {.what = "header of another name",
         .archive = one({.name = "a.txt", .bytes = "abc", .localName = "b.txt"}),
         .openReason = book_reason::DamagedZip},
        {.what = "a name twice",
         .archive = {.entries = {{.name = "a.txt", .bytes = "abc"},
                                 {.name = "a.txt", .bytes = "de"}}},
         .openReason = book_reason::DamagedZip},
        {.what = "bytes after the end record",
         .archive = {.entries = {{.name = "a.txt", .bytes = "abc"}}, .trailing = "x"},
         .openReason = book_reason::DamagedZip},
        {.what = "encrypted",
         .archive = one({.name = "a.txt", .bytes = "abc", .flags = 1}),
         .names = {"a.txt"},
         .readReason = book_reason::EncryptedEntry},
        {.what = "unknown method",
         .archive = one({.name = "a.txt", .bytes = "abc", .method = 14}),
         .names = {"a.txt"},
         .readReason = book_reason::DamagedZip},
        {.what = "wrong check sum",
         .archive = one({.name = "a.txt", .bytes = "abc", .crc = 12345}),
         .names = {"a.txt"},
         .readReason = book_reason::DamagedZip},
    };
    // Every row takes the same path: open, compare the names, read the first entry. The encrypted,
    // unknown-method and wrong-sum rows are meant to open and list their names, and to fail only
    // at the read.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        UnpackBudget budget;
        ZipContainer zip(budget);
        const BookResult opened = zip.open(write(rawZip(row.archive)));
        EXPECT_EQ(opened.reason, row.openReason);
        // A refused archive has no names to compare. A refusal that was not expected has already
        // been reported by the line above.
        if (!opened.ok)
            continue;
        EXPECT_EQ(zip.names(), row.names);
        // The row without entries has no entry 0 to read.
        if (row.names.empty())
            continue;
        std::string bytes;
        const BookResult read = zip.readAll(0, bytes);
        EXPECT_EQ(read.reason, row.readReason);
        if (read.ok) {
            EXPECT_EQ(bytes, row.archive.entries[0].bytes);
        }
    }
}

TEST_F(ZipContainerTest, CutAndEmptyFiles) {
    const std::string whole = rawZip({.entries = {{.name = "a.txt", .bytes = "abc"}}});
    // The whole archive is 38 + 51 + 22 = 111 bytes, so every length from 1 to 110 is tried.
    // Length 0 is left out because an empty file counts as an empty archive, checked below.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        UnpackBudget budget;
        ZipContainer zip(budget);
        EXPECT_EQ(zip.open(write(whole.substr(0, cut))).reason, book_reason::DamagedZip) << cut;
    }
    UnpackBudget budget;
    ZipContainer empty(budget);
    EXPECT_TRUE(empty.open(write({})).ok); // an empty archive, as an empty file
    EXPECT_TRUE(empty.names().empty());
}

// Archives written by libzip: each method it packs with, read back whole and
// in pieces; its encrypted entries refused.
TEST_F(ZipContainerTest, LibzipArchives) {
    std::string text;
    // The text ends at or just above 3 MiB, large enough for reading to need several pieces.
    for (int k = 0; text.size() < (3u << 20); ++k)
        text += "Строка номер " + std::to_string(k) + " книги.\n";
    const QString path = m_dir.filePath(QStringLiteral("b.zip"));
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    const struct {
        const char* name;
        zip_int32_t method;
        bool encrypted;
    } entries[] = {{"stored.txt", ZIP_CM_STORE, false},
                   {"deflated.txt", ZIP_CM_DEFLATE, false},
                   {"bzip2.txt", ZIP_CM_BZIP2, false},
                   {"locked.txt", ZIP_CM_DEFLATE, true}};
    for (const auto& e : entries) {
        // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees
        // it, so `text` must stay alive and unchanged until `zip_close` has packed it.
        zip_source_t* s = zip_source_buffer(z, text.data(), text.size(), 0);
        const zip_int64_t index = zip_file_add(z, e.name, s, 0);
        // libzip reports failure as -1, so the sign is checked before the cast to an unsigned
        // index.
        ASSERT_GE(index, 0);
        const auto at = static_cast<zip_uint64_t>(index);
        ASSERT_EQ(zip_set_file_compression(z, at, e.method, 0), 0);
        if (e.encrypted) {
            ASSERT_EQ(zip_file_set_encryption(z, at, ZIP_EM_AES_128, "ёлка"), 0);
        }
    }
    // libzip packs, encrypts and writes the file only here; the container cannot open it any
    // earlier.
    ASSERT_EQ(zip_close(z), 0);

    UnpackBudget budget;
    ZipContainer zip(budget);
    ASSERT_TRUE(zip.open(path).ok);
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        const std::int64_t index = zip.find(e.name);
        ASSERT_GE(index, 0);
        // Checked before the encrypted case branches off: the size is known for the locked entry
        // too, although its bytes are refused.
        EXPECT_EQ(zip.declaredSize(index), static_cast<std::int64_t>(text.size()));
        std::string bytes;
        size_t pieces = 0;
        // Joins the pieces in the order they come and counts them, so that both the content and
        // the way it was cut can be checked.
        const BookResult r = zip.read(index, [&](std::string_view piece) {
            bytes += piece;
            ++pieces;
            return true;
        });
        if (e.encrypted) {
            EXPECT_EQ(r.reason, book_reason::EncryptedEntry);
            continue;
        }
        ASSERT_TRUE(r.ok) << r.reason.toStdString();
        EXPECT_EQ(bytes, text);
        // The division rounds up: a text of 3 MiB and 10 bytes takes 4 pieces, one of exactly 3
        // MiB takes 3.
        EXPECT_EQ(pieces, (text.size() + (1u << 20) - 1) >> 20); // 1 MiB at a time
    }
    // Names are found whatever the case of their letters. The loop has already found
    // "deflated.txt", so two results of -1 cannot make this pass.
    EXPECT_EQ(zip.find("DEFLATED.TXT"), zip.find("deflated.txt"));
    EXPECT_EQ(zip.find("none.txt"), -1);
}

} // namespace
} // namespace tvx::intake
