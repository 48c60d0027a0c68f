#pragma once
// A ZIP container (EPUB, FB2 in ZIP), every entry's unpacking held to the
// bounds of an UnpackBudget. Read by our own code over zlib and libbzip2
// (entries stored, deflated or packed with bzip2): a ZIP library would
// bring in a cryptography library whose loading alone took longer than
// reading a whole book's directory.
//
// The archive must be consistent: one end record whose comment reaches the
// file's end, the directory right before it, every entry's own header
// agreeing with the directory (name, method, time, and sum and sizes unless
// a data descriptor follows), its bytes before the directory, no name
// twice. Names not flagged as UTF-8 that are no UTF-8 are code page 437.

#include "text/intake/book_text.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tvx::intake {

class ZipContainer {
public:
    explicit ZipContainer(UnpackBudget& budget);
    ~ZipContainer();
    ZipContainer(const ZipContainer&) = delete;
    ZipContainer& operator=(const ZipContainer&) = delete;

    // Opens the archive `path`; a damaged one (or no ZIP at all) fails.
    BookResult open(const QString& path);

    // The names of the entries, in the order of the archive.
    const std::vector<std::string>& names() const { return m_names; }
    // The entry named `name`, compared exactly, else without regard to case;
    // -1 when there is none.
    std::int64_t find(std::string_view name) const;
    // The size the entry declares it unpacks to (it may lie).
    std::int64_t declaredSize(std::int64_t index) const;

    // Unpacks the entry, handing its bytes to `sink` piece by piece; a sink
    // that gives false stops the reading (the result is then done()).
    BookResult read(std::int64_t index, const std::function<bool(std::string_view)>& sink);
    // The whole entry into `bytes`.
    BookResult readAll(std::int64_t index, std::string& bytes);

private:
    struct Archive;
    std::unique_ptr<Archive> m_archive;
    UnpackBudget& m_budget;
    // The entries by name and by lower-case name (the first of each), made
    // once at open: a book looks up every item of its spine.
    std::vector<std::string> m_names;
    std::unordered_map<std::string, std::int64_t> m_byName;
    std::unordered_map<std::string, std::int64_t> m_byLowerName;
};

} // namespace tvx::intake
