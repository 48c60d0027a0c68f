/*
 * Unpacks a gzip, bzip2 or xz file as one stream of bytes, block by block, with bounds on how far
 * it may grow. unpackStream drives the library and hands each block to a sink; unpackTextFile
 * supplies a sink that writes to a work file, commits it once the whole stream has come through,
 * and shows progress meanwhile. The library's functions are looked up at run time, so both work
 * through one table of pointers shared by the process. Failures come back as a BookResult with a
 * reason.
 */
#include "text/intake/compressed_text.h"

#include "platform/library_loader.h"
#include "text/intake/work_file.h"

#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <type_traits>
#include <vector>

namespace tvx::intake {
namespace {

// libarchive, loaded the first time a compressed text is read rather than
// with the intake module: a book or a page never needs it, and its loading
// (with the libraries it brings) cost more than a small book's reading.
struct Libarchive {
    decltype(&archive_read_new) readNew = nullptr;
    decltype(&archive_read_free) readFree = nullptr;
    decltype(&archive_read_support_filter_gzip) filterGzip = nullptr;
    decltype(&archive_read_support_filter_bzip2) filterBzip2 = nullptr;
    decltype(&archive_read_support_filter_xz) filterXz = nullptr;
    decltype(&archive_read_support_format_raw) formatRaw = nullptr;
    decltype(&archive_read_open_filename) openFilename = nullptr;
    decltype(&archive_read_next_header) nextHeader = nullptr;
    decltype(&archive_read_data) readData = nullptr;
    decltype(&archive_filter_bytes) filterBytes = nullptr;
    DynamicLibrary library;
};

// Null when the library cannot be loaded.
const Libarchive* libarchive() {
    // Module-level state: the library, loaded once for the process.
    static const std::unique_ptr<Libarchive> api = [] {
        auto l = std::make_unique<Libarchive>();
        // A failed load is remembered too: the static is set once, so later calls return null
        // without trying again.
        if (!l->library.load(QStringLiteral("libarchive.so.13"), DynamicLibrary::Keep::UntilExit))
            return std::unique_ptr<Libarchive>();
        // Takes the type from the pointer it fills; the reference that `auto&` adds must be
        // stripped first. One missing name rejects the whole table, so callers need not test
        // single pointers.
        const auto bind = [&l](auto& function, const char* name) {
            function = l->library.entry<std::remove_reference_t<decltype(function)>>(name);
            return function != nullptr;
        };
        if (!bind(l->readNew, "archive_read_new") || !bind(l->readFree, "archive_read_free") ||
            !bind(l->filterGzip, "archive_read_support_filter_gzip") ||
            !bind(l->filterBzip2, "archive_read_support_filter_bzip2") ||
            !bind(l->filterXz, "archive_read_support_filter_xz") ||
            !bind(l->formatRaw, "archive_read_support_format_raw") ||
            !bind(l->openFilename, "archive_read_open_filename") ||
            !bind(l->nextHeader, "archive_read_next_header") ||
            !bind(l->readData, "archive_read_data") ||
            !bind(l->filterBytes, "archive_filter_bytes"))
            return std::unique_ptr<Libarchive>();
        return l;
    }();
    return api.get();
}

} // namespace

// The sink must be callable, while `progress` may be empty. Blocks are cut at any byte, even
// inside a character, and each view holds only until the next read. A failure can follow blocks
// already delivered, so the caller must discard them.
BookResult unpackStream(const QString& in, const std::function<bool(std::string_view)>& sink,
                        const std::function<void(std::int64_t, std::int64_t)>& progress) {
    const QFileInfo info(in);
    if (!info.isFile())
        return BookResult::failure(book_reason::DamagedStream);
    const std::int64_t compressed = info.size();
    const Libarchive* const lib = libarchive();
    if (!lib)
        return BookResult::failure(book_reason::DamagedStream);
    const auto release = [lib](archive* a) { lib->readFree(a); };
    const std::unique_ptr<archive, decltype(release)> a(lib->readNew(), release);
    if (!a)
        return BookResult::failure(book_reason::DamagedStream);
    // Only the libraries' own decoders (no outside program) and no archive
    // formats: the file is one stream of text.
    lib->filterGzip(a.get());
    lib->filterBzip2(a.get());
    lib->filterXz(a.get());
    lib->formatRaw(a.get());
    if (lib->openFilename(a.get(), QFile::encodeName(in).constData(), 1 << 16) != ARCHIVE_OK)
        return BookResult::failure(book_reason::DamagedStream);
    archive_entry* entry = nullptr;
    const int header = lib->nextHeader(a.get(), &entry);
    if (header == ARCHIVE_EOF)
        return BookResult::done(); // an empty file
    if (header != ARCHIVE_OK)
        return BookResult::failure(book_reason::DamagedStream);
    UnpackBudget budget;
    std::vector<char> block(1 << 16);
    std::int64_t unpacked = 0;
    if (progress)
        progress(0, compressed);
    for (;;) {
        const la_ssize_t got = lib->readData(a.get(), block.data(), block.size());
        if (got < 0)
            return BookResult::failure(book_reason::DamagedStream);
        if (got == 0)
            return BookResult::done();
        unpacked += got;
        // Checked before the sink sees the block. With full blocks, a 1000-byte file passes at 16
        // blocks (1048576 bytes, not above the floor) and is refused at the 17th: 1114112 / 1000 =
        // 1114, at least 1000.
        if (const QString bomb = budget.take(got, unpacked, compressed); !bomb.isEmpty())
            return BookResult::failure(bomb);
        if (!sink(std::string_view(block.data(), static_cast<size_t>(got))))
            return BookResult::failure(book_reason::CannotWrite);
        // Filter -1 is the one nearest the file, so this counts compressed bytes read, the same
        // measure as `compressed`.
        if (progress)
            progress(lib->filterBytes(a.get(), -1), compressed);
    }
}

BookResult unpackTextFile(const QString& in, const QString& out, PreparationProgress* window) {
    // Declared before the work file, so the window closes after the file object is gone, on every
    // return.
    PreparationScope scope(window);
    WorkFile file(out);
    if (!file.open())
        return BookResult::failure(book_reason::CannotWrite);
    BookResult result = unpackStream(
        in,
        [&file](std::string_view bytes) {
            return file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        },
        [&scope](std::int64_t at, std::int64_t size) { scope.progress(at, size); });
    // Returning here skips commit(), so a partly unpacked text is never committed.
    if (!result.ok)
        return result;
    return file.commit() ? result : BookResult::failure(book_reason::CannotWrite);
}

} // namespace tvx::intake
