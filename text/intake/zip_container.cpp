#include "text/intake/zip_container.h"

#include <QFile>
#include <algorithm>
#include <zip.h>

namespace tvx::intake {

struct ZipContainer::Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip)
            zip_discard(zip); // opened read-only: nothing to write back
    }
};

namespace {

struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string lowered(std::string_view s) {
    std::string low(s);
    for (char& c : low)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return low;
}

} // namespace

ZipContainer::ZipContainer(UnpackBudget& budget)
    : m_archive(std::make_unique<Archive>()), m_budget(budget) {}

ZipContainer::~ZipContainer() = default;

BookResult ZipContainer::open(const QString& path) {
    int error = 0;
    // The stricter checks refuse an archive whose directory and entries
    // disagree, as a damaged one does.
    m_archive->zip =
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!m_archive->zip)
        return BookResult::failure(book_reason::DamagedZip);
    const zip_int64_t n = zip_get_num_entries(m_archive->zip, 0);
    m_names.reserve(static_cast<size_t>(std::max<zip_int64_t>(n, 0)));
    for (zip_int64_t k = 0; k < n; ++k) {
        const char* name = zip_get_name(m_archive->zip, static_cast<zip_uint64_t>(k), 0);
        m_names.emplace_back(name ? name : "");
        m_byName.emplace(m_names.back(), k);
        m_byLowerName.emplace(lowered(m_names.back()), k);
    }
    return BookResult::done();
}

std::int64_t ZipContainer::find(std::string_view name) const {
    if (const auto exact = m_byName.find(std::string(name)); exact != m_byName.end())
        return exact->second;
    if (const auto any = m_byLowerName.find(lowered(name)); any != m_byLowerName.end())
        return any->second;
    return -1;
}

std::int64_t ZipContainer::declaredSize(std::int64_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (!m_archive->zip ||
        zip_stat_index(m_archive->zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE))
        return 0;
    return static_cast<std::int64_t>(st.size);
}

BookResult ZipContainer::read(std::int64_t index,
                              const std::function<bool(std::string_view)>& sink) {
    if (!m_archive->zip || index < 0)
        return BookResult::failure(book_reason::DamagedZip);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_archive->zip, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        return BookResult::failure(book_reason::DamagedZip);
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return BookResult::failure(book_reason::EncryptedEntry);
    const std::int64_t compressed =
        (st.valid & ZIP_STAT_COMP_SIZE) ? static_cast<std::int64_t>(st.comp_size) : 0;
    const std::unique_ptr<zip_file_t, FileCloser> file(
        zip_fopen_index(m_archive->zip, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(m_archive->zip));
        return BookResult::failure(code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD
                                       ? book_reason::EncryptedEntry
                                       : book_reason::DamagedZip);
    }
    // Pieces of up to 1 MiB: the XML push parser is several times slower on
    // small ones. Not filled first: only what is read is touched.
    const std::int64_t declared =
        (st.valid & ZIP_STAT_SIZE) ? static_cast<std::int64_t>(st.size) : 0;
    const auto size = static_cast<size_t>(std::clamp<std::int64_t>(declared + 1, 4096, 1 << 20));
    const auto block = std::make_unique_for_overwrite<char[]>(size);
    std::int64_t unpacked = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), block.get(), size);
        if (got < 0)
            return BookResult::failure(book_reason::DamagedZip); // a CRC mismatch among them
        if (got == 0)
            return BookResult::done();
        unpacked += got;
        if (const QString bomb = m_budget.take(got, unpacked, compressed); !bomb.isEmpty())
            return BookResult::failure(bomb);
        if (!sink(std::string_view(block.get(), static_cast<size_t>(got))))
            return BookResult::done();
    }
}

BookResult ZipContainer::readAll(std::int64_t index, std::string& bytes) {
    bytes.clear();
    return read(index, [&bytes](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
}

} // namespace tvx::intake
