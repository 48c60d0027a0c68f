#include "text/intake/compressed_text.h"

#include "text/intake/work_file.h"

#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <vector>

namespace tvx::intake {
namespace {

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

} // namespace

BookResult unpackStream(const QString& in, const std::function<bool(std::string_view)>& sink,
                        const std::function<void(std::int64_t, std::int64_t)>& progress) {
    const QFileInfo info(in);
    if (!info.isFile())
        return BookResult::failure(book_reason::DamagedStream);
    const std::int64_t compressed = info.size();
    const std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
    if (!a)
        return BookResult::failure(book_reason::DamagedStream);
    // Only the libraries' own decoders (no outside program) and no archive
    // formats: the file is one stream of text.
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_format_raw(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(in).constData(), 1 << 16) !=
        ARCHIVE_OK)
        return BookResult::failure(book_reason::DamagedStream);
    archive_entry* entry = nullptr;
    const int header = archive_read_next_header(a.get(), &entry);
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
        const la_ssize_t got = archive_read_data(a.get(), block.data(), block.size());
        if (got < 0)
            return BookResult::failure(book_reason::DamagedStream);
        if (got == 0)
            return BookResult::done();
        unpacked += got;
        if (const QString bomb = budget.take(got, unpacked, compressed); !bomb.isEmpty())
            return BookResult::failure(bomb);
        if (!sink(std::string_view(block.data(), static_cast<size_t>(got))))
            return BookResult::failure(book_reason::CannotWrite);
        if (progress)
            progress(archive_filter_bytes(a.get(), -1), compressed);
    }
}

BookResult unpackTextFile(const QString& in, const QString& out, PreparationProgress* window) {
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
    if (!result.ok)
        return result;
    return file.commit() ? result : BookResult::failure(book_reason::CannotWrite);
}

} // namespace tvx::intake
