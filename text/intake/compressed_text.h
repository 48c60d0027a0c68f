#pragma once
// Compressed plain text (".txt.gz", ".txt.bz2", ".txt.xz"): unpacked through
// libarchive (loaded at the first such text; without it the text is refused
// as a damaged stream), then read as any plain text.

#include "text/intake/book_text.h"

#include <QString>
#include <functional>
#include <string_view>

namespace tvx::intake {

// Unpacks the gzip, bzip2 or xz stream `in` (several gzip members follow
// one another; bytes of no known compression pass as they are), handing the
// bytes to `sink` piece by piece, within the bounds of an UnpackBudget
// against `in`'s size. `progress` gets (compressed bytes read, `in`'s size).
BookResult unpackStream(const QString& in, const std::function<bool(std::string_view)>& sink,
                        const std::function<void(std::int64_t, std::int64_t)>& progress = {});

// Unpacks `in` into `out` (replaced only when all went well), showing
// `window` meanwhile.
BookResult unpackTextFile(const QString& in, const QString& out,
                          PreparationProgress* window = nullptr);

} // namespace tvx::intake
