/*
 * Reads ZIP archives: open() finds the end record at the file's tail, follows it to the central
 * directory and checks each entry there against the entry's own header before listing it. An
 * entry's index is its place in the directory, shared by m_names, the archive's entries and both
 * name maps, and it is what find() gives and read() takes. read() then unpacks one entry piece by
 * piece through the Unpacker, charges each piece to the budget and passes it to a sink. The file
 * stays open in between, so open() has to succeed first.
 */
#include "text/intake/zip_container.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <bzlib.h>
#include <cstring>
#include <zlib.h>

namespace tvx::intake {

namespace {

// The archive's records (little-endian, fixed sizes before their names).
constexpr std::uint32_t LocalSignature = 0x04034b50;
constexpr std::uint32_t CentralSignature = 0x02014b50;
constexpr std::uint32_t EndSignature = 0x06054b50;
constexpr std::uint32_t End64Signature = 0x06064b50;
constexpr std::uint32_t End64LocatorSignature = 0x07064b50;
constexpr size_t LocalSize = 30;
constexpr size_t CentralSize = 46;
constexpr size_t EndSize = 22;
constexpr size_t End64Size = 56;
constexpr size_t End64LocatorSize = 20;
// The comment's length is a 16-bit field of the end record, so no comment is longer and the search
// for that record can stop there.
constexpr size_t MaxCommentSize = 0xFFFF;

constexpr std::uint16_t FlagEncrypted = 1u << 0;
constexpr std::uint16_t FlagDataDescriptor = 1u << 3;
constexpr std::uint16_t FlagUtf8Name = 1u << 11;

constexpr std::uint16_t MethodStored = 0;
constexpr std::uint16_t MethodDeflated = 8;
constexpr std::uint16_t MethodBzip2 = 12;

// One reason serves for a file that can't be opened or read, for broken records and for bad packed
// data. Encrypted entries and an exceeded budget are reported differently by read().
BookResult damaged() {
    return BookResult::failure(book_reason::DamagedZip);
}

constexpr std::uint16_t ExtraZip64 = 0x0001;
constexpr std::uint16_t ExtraUnicodePath = 0x7075;

// Put together byte by byte, so neither the alignment of `p` nor the machine's byte order matters.
// The caller has checked that the bytes are there.
std::uint16_t u16At(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t u32At(const unsigned char* p) {
    // Each byte is widened before its shift: a byte of 0x80 or more moved up by 24 as a plain int
    // would run into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t u64At(const unsigned char* p) {
    return u32At(p) | (static_cast<std::uint64_t>(u32At(p + 4)) << 32);
}

const unsigned char* bytesOf(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The characters of code page 437 above ASCII, the encoding of names that
// are not flagged as UTF-8 and are no UTF-8.
constexpr std::array<char16_t, 128> Cp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// True when the name reads as UTF-8 (or ASCII): lead bytes followed by
// their continuations, no control characters but CR, LF and tab.
bool readsAsUtf8(std::string_view name) {
    for (size_t k = 0; k < name.size(); ++k) {
        const auto c = static_cast<unsigned char>(name[k]);
        if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t')
            continue;
        // The number of continuation bytes the lead byte promises: 0xC3 promises 1, 0xE2 promises
        // 2. A continuation byte in the lead's place matches no pattern, and the name is then
        // taken for code page 437.
        size_t more = 0;
        if ((c & 0xE0) == 0xC0)
            more = 1;
        else if ((c & 0xF0) == 0xE0)
            more = 2;
        else if ((c & 0xF8) == 0xF0)
            more = 3;
        else
            return false;
        // Here k < name.size(), so the subtraction can't wrap. A sequence cut off by the name's
        // end is refused before its bytes are looked at.
        if (name.size() - k - 1 < more)
            return false;
        for (size_t m = 1; m <= more; ++m)
            if ((static_cast<unsigned char>(name[k + m]) & 0xC0) != 0x80)
                return false;
        k += more;
    }
    return true;
}

std::string cp437ToUtf8(std::string_view name) {
    std::u16string units;
    units.reserve(name.size());
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        // One byte gives one unit. For example 0x82 takes element 2 of the table, 0x00E9, which
        // becomes two bytes in the UTF-8 result.
        units.push_back(b < 0x80 ? b : Cp437High[b - 0x80]);
    }
    return QString::fromStdU16String(units).toStdString();
}

// An extra field's data by its id, or empty.
std::string_view extraField(std::string_view extra, std::uint16_t id) {
    // Each field is a 16-bit id, a 16-bit data size and the data. The result is a view into
    // `extra` and lives no longer than the buffer behind it.
    while (extra.size() >= 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
        const size_t size = u16At(p + 2);
        // A size that points past the end stops the search as if the id were absent. It also keeps
        // remove_prefix() below within the view.
        if (extra.size() - 4 < size)
            return {};
        if (u16At(p) == id)
            return extra.substr(4, size);
        extra.remove_prefix(4 + size);
    }
    return {};
}

// Replaces the 32-bit sizes and offset that say "see the ZIP64 field" with
// that field's values (in its order: size, compressed size, offset).
bool applyZip64(std::string_view extra, std::uint64_t& size, std::uint64_t& compressed,
                std::uint64_t* offset) {
    // Without a marker among the values the field isn't needed, and its absence is no error.
    if (size != 0xFFFFFFFF && compressed != 0xFFFFFFFF && (!offset || *offset != 0xFFFFFFFF))
        return true;
    std::string_view field = extraField(extra, ExtraZip64);
    // Only marked values have a place in the field. With size and offset marked but compressed
    // size 5000, the first 8 bytes are the size and the next 8 the offset; taking a fixed position
    // for each would read the wrong number. A local header has no offset, hence the null pointer.
    for (std::uint64_t* value : {&size, &compressed, offset}) {
        if (!value || *value != 0xFFFFFFFF)
            continue;
        // Also reached when the field is missing: extraField() gave an empty view, so a marked
        // value without a replacement fails.
        if (field.size() < 8)
            return false;
        *value = u64At(reinterpret_cast<const unsigned char*>(field.data()));
        field.remove_prefix(8);
    }
    return true;
}

// Raw deflate, or bzip2, unpacked from compressed pieces.
class Unpacker {
public:
    explicit Unpacker(std::uint16_t method) : m_method(method) {
        // Negative window bits tell zlib to expect raw deflate data without its own header and
        // trailer, which is how ZIP stores it. For a stored entry neither library is set up and
        // ready() stays false.
        if (m_method == MethodDeflated)
            m_ready = inflateInit2(&m_zlib, -MAX_WBITS) == Z_OK;
        else if (m_method == MethodBzip2)
            m_ready = BZ2_bzDecompressInit(&m_bzip, 0, 0) == BZ_OK;
    }
    // Only a stream whose set-up succeeded is ended, by the library that made it.
    ~Unpacker() {
        if (m_ready && m_method == MethodDeflated)
            inflateEnd(&m_zlib);
        else if (m_ready && m_method == MethodBzip2)
            BZ2_bzDecompressEnd(&m_bzip);
    }
    // The libraries keep allocated state behind the stream structs, so a copy would release it a
    // second time.
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;

    bool ready() const { return m_ready; }
    bool ended() const { return m_ended; }
    size_t inputLeft() const { return m_left; }
    // Only the pointer is kept. The buffer must stay unchanged until inputLeft() is 0, and a call
    // before that would drop the input still waiting.
    void give(const char* in, size_t size) {
        m_in = in;
        m_left = size;
    }
    // Unpacks into out[0, room); the bytes made, or -1 for damaged data.
    std::int64_t take(char* out, size_t room) {
        if (m_ended || room == 0)
            return 0;
        if (m_method == MethodDeflated) {
            m_zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_in));
            // Narrowing is harmless with read() as the caller: it gives at most 256 KiB of input
            // and 1 MiB of room.
            m_zlib.avail_in = static_cast<uInt>(m_left);
            m_zlib.next_out = reinterpret_cast<Bytef*>(out);
            m_zlib.avail_out = static_cast<uInt>(room);
            const int status = inflate(&m_zlib, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible with this input and room. It's
            // passed on as 0 bytes made, and read() decides whether that is a dead end.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return -1;
            m_ended = status == Z_STREAM_END;
            m_in = reinterpret_cast<const char*>(m_zlib.next_in);
            m_left = m_zlib.avail_in;
            return static_cast<std::int64_t>(room - m_zlib.avail_out);
        }
        // The same steps for bzip2. Stored entries never get here, as read() copies them without
        // calling take().
        m_bzip.next_in = const_cast<char*>(m_in);
        m_bzip.avail_in = static_cast<unsigned>(m_left);
        m_bzip.next_out = out;
        m_bzip.avail_out = static_cast<unsigned>(room);
        const int status = BZ2_bzDecompress(&m_bzip);
        if (status != BZ_OK && status != BZ_STREAM_END)
            return -1;
        m_ended = status == BZ_STREAM_END;
        m_in = m_bzip.next_in;
        m_left = m_bzip.avail_in;
        return static_cast<std::int64_t>(room - m_bzip.avail_out);
    }

private:
    std::uint16_t m_method;
    bool m_ready = false;
    bool m_ended = false;
    const char* m_in = nullptr;
    size_t m_left = 0;
    z_stream m_zlib{};
    bz_stream m_bzip{};
};

} // namespace

// Keeps the open file and what read() needs of each entry. All reads share the one file position,
// so each reader seeks first.
struct ZipContainer::Archive {
    QFile file;
    struct Entry {
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        std::uint64_t compressed = 0;
        std::uint64_t data = 0; // where its compressed bytes begin
    };
    std::vector<Entry> entries;

    // Exactly `size` bytes at `offset`.
    bool readAt(std::uint64_t offset, size_t size, std::string& out) {
        // A short read counts as a failure, so after true the callers may index all `size` bytes
        // without further checks.
        out.resize(size);
        if (!file.seek(static_cast<qint64>(offset)))
            return false;
        return file.read(out.data(), static_cast<qint64>(size)) == static_cast<qint64>(size);
    }
};

ZipContainer::ZipContainer(UnpackBudget& budget)
    : m_archive(std::make_unique<Archive>()), m_budget(budget) {}

// Defined here because Archive is a complete type only in this file, which its deletion needs.
ZipContainer::~ZipContainer() = default;

namespace {

// Changes ASCII letters only, whatever the locale. The bytes of longer UTF-8 sequences are all
// 0x80 or above and pass through untouched.
std::string lowered(std::string_view s) {
    std::string low(s);
    for (char& c : low)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return low;
}

} // namespace

BookResult ZipContainer::open(const QString& path) {
    Archive& a = *m_archive;
    a.file.setFileName(path);
    // Unbuffered, since the reads below already go in whole records or large blocks into buffers
    // of their own.
    if (!a.file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return damaged();
    const auto fileSize = static_cast<std::uint64_t>(a.file.size());
    if (fileSize == 0)
        return BookResult::done(); // an empty archive
    // The end record, the last one of the file's tail whose comment reaches
    // the file's end.
    std::string tail;
    // At most 22 + 65535 = 65557 bytes, the longest stretch an end record with its comment can
    // take up. A shorter file is taken whole.
    const size_t tailSize =
        static_cast<size_t>(std::min<std::uint64_t>(fileSize, EndSize + MaxCommentSize));
    if (tailSize < EndSize || !a.readAt(fileSize - tailSize, tailSize, tail))
        return damaged();
    size_t at = std::string::npos;
    // Runs backwards from the last place where a whole record fits; with a tail of just 22 bytes
    // it tries only k = 0. Requiring the comment to end exactly at the file's end passes over
    // signature bytes that merely occur inside a comment.
    for (size_t k = tailSize - EndSize + 1; k-- > 0;) {
        const unsigned char* p = bytesOf(tail) + k;
        if (u32At(p) == EndSignature && k + EndSize + u16At(p + 20) == tailSize) {
            at = k;
            break;
        }
    }
    if (at == std::string::npos)
        return damaged();
    const unsigned char* end = bytesOf(tail) + at;
    // From a position in the tail to one in the file: with 100000 bytes, a tail of 65557 and `at`
    // 65535, the record begins at 34443 + 65535 = 99978, 22 bytes before the end.
    const std::uint64_t endOffset = fileSize - tailSize + at;
    if (u16At(end + 4) != 0 || u16At(end + 6) != 0 || u16At(end + 8) != u16At(end + 10))
        return damaged(); // split over several disks
    std::uint64_t count = u16At(end + 10);
    std::uint64_t directorySize = u32At(end + 12);
    std::uint64_t directory = u32At(end + 16);
    std::uint64_t directoryEnd = endOffset;
    // A ZIP64 archive has a locator directly before the end record, pointing to a larger record
    // with 64-bit values. If no locator signature is there, the values read above stand.
    if (endOffset >= End64LocatorSize) {
        std::string locator;
        if (!a.readAt(endOffset - End64LocatorSize, End64LocatorSize, locator))
            return damaged();
        if (u32At(bytesOf(locator)) == End64LocatorSignature) {
            const std::uint64_t end64 = u64At(bytesOf(locator) + 8);
            std::string record;
            // The record has to begin no later than the locator. This bounds the offset by the
            // file's size before anything is sought there.
            if (end64 > endOffset - End64LocatorSize || !a.readAt(end64, End64Size, record) ||
                u32At(bytesOf(record)) != End64Signature)
                return damaged();
            count = u64At(bytesOf(record) + 32);
            directorySize = u64At(bytesOf(record) + 40);
            directory = u64At(bytesOf(record) + 48);
            // The directory must now end at the ZIP64 record instead of the ordinary one.
            directoryEnd = end64;
        }
    }
    // The directory ends where the end records begin.
    if (directory > directoryEnd || directoryEnd - directory != directorySize ||
        count > directorySize / CentralSize)
        return damaged();
    // The check above ties directorySize to the distance between two places in the file, so this
    // buffer can't outgrow the file. The count is bounded too: a directory of 460 bytes can hold
    // at most 10 entries of 46 bytes, which limits the reserve() calls below.
    std::string listing;
    if (!a.readAt(directory, static_cast<size_t>(directorySize), listing))
        return damaged();
    a.entries.reserve(static_cast<size_t>(count));
    m_names.reserve(static_cast<size_t>(count));
    size_t k = 0;
    std::string local;
    for (std::uint64_t n = 0; n < count; ++n) {
        // k moves on only by lengths already checked against the listing, so it never passes the
        // end and the subtraction can't wrap.
        if (listing.size() - k < CentralSize)
            return damaged();
        const unsigned char* c = bytesOf(listing) + k;
        if (u32At(c) != CentralSignature)
            return damaged();
        const size_t nameSize = u16At(c + 28);
        const size_t extraSize = u16At(c + 30);
        const size_t commentSize = u16At(c + 32);
        if (listing.size() - k - CentralSize < nameSize + extraSize + commentSize)
            return damaged();
        // Both views point into `listing`, which isn't changed while the loop runs.
        const std::string_view rawName(listing.data() + k + CentralSize, nameSize);
        const std::string_view extra(listing.data() + k + CentralSize + nameSize, extraSize);
        Archive::Entry e;
        e.flags = u16At(c + 8);
        e.method = u16At(c + 10);
        e.crc = u32At(c + 16);
        e.compressed = u32At(c + 20);
        e.size = u32At(c + 24);
        std::uint64_t offset = u32At(c + 42);
        if (!applyZip64(extra, e.size, e.compressed, &offset))
            return damaged();
        std::string name;
        // The name comes from the best source at hand. The flag settles it as UTF-8. Otherwise a
        // Unicode path field is used, but only in version 1 and if its check sum matches the raw
        // name, since a mismatch means that the name was changed without the field. Last comes a
        // guess from the bytes themselves.
        if (e.flags & FlagUtf8Name) {
            name = rawName;
        } else if (const std::string_view unicode = extraField(extra, ExtraUnicodePath);
                   unicode.size() >= 5 && unicode[0] == 1 &&
                   u32At(reinterpret_cast<const unsigned char*>(unicode.data()) + 1) ==
                       crc32(0, reinterpret_cast<const Bytef*>(rawName.data()),
                             static_cast<uInt>(rawName.size()))) {
            // Skips the version byte and the 4 bytes of the check sum.
            name = unicode.substr(5);
        } else {
            name = readsAsUtf8(rawName) ? std::string(rawName) : cp437ToUtf8(rawName);
        }
        // The entry's own header agrees with the directory, and its bytes
        // lie before the directory.
        if (offset > directory || directory - offset < LocalSize ||
            !a.readAt(offset, LocalSize, local) || u32At(bytesOf(local)) != LocalSignature)
            return damaged();
        const unsigned char* l = bytesOf(local);
        const std::uint16_t localFlags = u16At(l + 6);
        const size_t localNameSize = u16At(l + 26);
        const size_t localExtraSize = u16At(l + 28);
        std::string localTail;
        if (directory - offset - LocalSize < localNameSize + localExtraSize ||
            !a.readAt(offset + LocalSize, localNameSize + localExtraSize, localTail) ||
            std::string_view(localTail).substr(0, localNameSize) != rawName)
            return damaged();
        // The local header's own values, widened by its own extra field where marked, so that they
        // can be compared with the directory's.
        std::uint64_t localSize = u32At(l + 22);
        std::uint64_t localCompressed = u32At(l + 18);
        std::uint32_t localCrc = u32At(l + 14);
        if (!applyZip64(std::string_view(localTail).substr(localNameSize), localSize,
                        localCompressed, nullptr))
            return damaged();
        // The version needed may be higher in the directory than in the local header but not
        // lower. The method must be the same, and so must the time and date, compared together as
        // one 32-bit value.
        if (u16At(c + 6) < u16At(l + 4) || u16At(l + 8) != e.method ||
            u32At(l + 10) != u32At(c + 12))
            return damaged();
        // Writers that add a data descriptor may leave the header's sums
        // and sizes zero.
        const bool zeros = localCrc == 0 && localSize == 0 && localCompressed == 0;
        // Any difference is damage, with one exception: the data-descriptor flag is set and all
        // three local values are zero. A header with only some of them zero doesn't pass.
        if ((localCrc != e.crc || localSize != e.size || localCompressed != e.compressed) &&
            !((localFlags & FlagDataDescriptor) && zeros))
            return damaged();
        e.data = offset + LocalSize + localNameSize + localExtraSize;
        // The first test keeps the subtraction in the second from wrapping. Together they keep the
        // packed bytes in front of the directory, so read() can rely on e.data and e.compressed.
        if (e.data > directory || directory - e.data < e.compressed)
            return damaged();
        if (!m_byName.emplace(name, static_cast<std::int64_t>(n)).second)
            return damaged(); // two entries of one name
        // Has to come before the name is moved into m_names below. `n` equals the index this entry
        // is about to get there and in a.entries.
        m_byLowerName.emplace(lowered(name), static_cast<std::int64_t>(n));
        m_names.push_back(std::move(name));
        a.entries.push_back(e);
        k += CentralSize + nameSize + extraSize + commentSize;
    }
    return BookResult::done();
}

// An exact match wins over one that differs in the case of ASCII letters. The -1 for no match may
// be passed on: declaredSize() answers it with 0 and read() with a failure.
std::int64_t ZipContainer::find(std::string_view name) const {
    if (const auto exact = m_byName.find(std::string(name)); exact != m_byName.end())
        return exact->second;
    if (const auto any = m_byLowerName.find(lowered(name)); any != m_byLowerName.end())
        return any->second;
    return -1;
}

// The size as the directory states it. It's only confirmed once read() has unpacked the entry to
// its end.
std::int64_t ZipContainer::declaredSize(std::int64_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_archive->entries.size())
        return 0;
    return static_cast<std::int64_t>(m_archive->entries[static_cast<size_t>(index)].size);
}

// The sink gets views into a block that is reused, so it must copy what it wants to keep. It must
// not read from this container either, as that would move the shared file position. The check sum
// is compared only after the last piece, so a failure can follow bytes already handed over.
BookResult ZipContainer::read(std::int64_t index,
                              const std::function<bool(std::string_view)>& sink) {
    Archive& a = *m_archive;
    if (index < 0 || static_cast<size_t>(index) >= a.entries.size())
        return damaged();
    const Archive::Entry& e = a.entries[static_cast<size_t>(index)];
    if (e.flags & FlagEncrypted)
        return BookResult::failure(book_reason::EncryptedEntry);
    if (e.method != MethodStored && e.method != MethodDeflated && e.method != MethodBzip2)
        return damaged(); // a method this reader does not know
    const auto compressed = static_cast<std::int64_t>(e.compressed);
    Unpacker unpacker(e.method);
    if (e.method != MethodStored && !unpacker.ready())
        return damaged();
    if (!a.file.seek(static_cast<qint64>(e.data)))
        return damaged();
    // Pieces of up to 1 MiB, each filled before it is handed on: the XML
    // push parser is several times slower on small ones. Not filled
    // beforehand: only what is read is touched.
    const auto size = static_cast<size_t>(
        std::clamp<std::uint64_t>(std::min<std::uint64_t>(e.size, 1 << 20) + 1, 4096, 1 << 20));
    // An entry of 100 bytes gets a block of 4096, one of 10000 gets 10001, and one of 1 MiB or
    // more gets 1 MiB. The extra byte leaves room after a smaller entry, so its end is met while
    // filling the first piece, and data longer than declared shows up.
    const auto block = std::make_unique_for_overwrite<char[]>(size);
    // Stored bytes are read straight into the block and need no input buffer.
    const size_t inputSize = e.method == MethodStored ? 0 : std::min<size_t>(size, 256 << 10);
    const auto input = std::make_unique_for_overwrite<char[]>(std::max<size_t>(inputSize, 1));
    // Packed bytes not yet read from the file. Every file read below is limited by it, so none
    // runs into the next entry.
    std::uint64_t packedLeft = e.compressed;
    std::int64_t unpacked = 0;
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
        // Fill the piece.
        size_t got = 0;
        while (got < size) {
            if (e.method == MethodStored) {
                // Limited by the bytes left in the entry and by the room in the piece. Since the
                // loop condition keeps the room above 0, n is 0 only at the entry's end.
                const auto n = static_cast<size_t>(std::min<std::uint64_t>(packedLeft, size - got));
                if (n == 0)
                    break;
                if (a.file.read(block.get() + got, static_cast<qint64>(n)) !=
                    static_cast<qint64>(n))
                    return damaged();
                packedLeft -= n;
                got += n;
                continue;
            }
            if (unpacker.ended())
                break;
            // Refilled only when used up, because give() replaces the pointer and the unpacker may
            // still hold input when the block is full.
            if (unpacker.inputLeft() == 0) {
                const auto n = static_cast<size_t>(std::min<std::uint64_t>(packedLeft, inputSize));
                if (n == 0)
                    return damaged(); // the stream goes on past the entry's bytes
                if (a.file.read(input.get(), static_cast<qint64>(n)) != static_cast<qint64>(n))
                    return damaged();
                packedLeft -= n;
                unpacker.give(input.get(), n);
            }
            const size_t before = unpacker.inputLeft();
            const std::int64_t made = unpacker.take(block.get() + got, size - got);
            // Making no bytes is fine while input is being consumed, as with a stream's header.
            // With neither output nor consumption nor an end, the loop would go round forever.
            if (made < 0 || (made == 0 && unpacker.inputLeft() == before && !unpacker.ended()))
                return damaged(); // no way on

            got += static_cast<size_t>(made);
        }
        // Nothing was left to fill the piece. An entry of 2.5 MiB comes as pieces of 1, 1 and 0.5
        // MiB, and the fourth round ends here. An empty entry gets here at once and must declare
        // size 0 and check sum 0.
        if (got == 0) {
            // The whole entry is read: its size and check sum as declared.
            if (static_cast<std::uint64_t>(unpacked) != e.size || crc != e.crc)
                return damaged();
            return BookResult::done();
        }
        unpacked += static_cast<std::int64_t>(got);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(block.get()), static_cast<uInt>(got));
        // The budget is asked before the sink sees the piece, with this piece's bytes, the entry's
        // total so far and its packed size. A non-empty answer is the reason to stop.
        if (const QString bomb =
                m_budget.take(static_cast<std::int64_t>(got), unpacked, compressed);
            !bomb.isEmpty())
            return BookResult::failure(bomb);
        // A sink that returns false has had enough. That counts as success, though the size and
        // check sum of the entry were then not compared.
        if (!sink(std::string_view(block.get(), got)))
            return BookResult::done();
    }
}

// After a failure `bytes` may hold the pieces that came before it, so the result has to be looked
// at first.
BookResult ZipContainer::readAll(std::int64_t index, std::string& bytes) {
    bytes.clear();
    // Room for what the entry declares (unless it declares more than a book
    // holds): no copy as it grows.
    if (const std::int64_t size = declaredSize(index); size > 0 && size <= (64 << 20))
        bytes.reserve(static_cast<size_t>(size));
    // The sink never stops early, so a successful result means that the whole entry was read and
    // its size and check sum agreed.
    return read(index, [&bytes](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
}

} // namespace tvx::intake
