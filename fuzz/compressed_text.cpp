// The fuzzed bytes as a compressed text file (gzip, bzip2, xz or none):
// unpacking ends, within its bounds, with the bytes or a reason.

#include "text/intake/compressed_text.h"

#include "fuzz/fuzz_support.h"

#include <QString>

using tvx::fuzz::fail;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::fuzz::isolate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path =
        QString::fromStdString(tvx::fuzz::writeFile("text.txt.gz", tvx::fuzz::bytesOf(data, size)));
    std::int64_t unpacked = 0;
    const tvx::intake::BookResult r = tvx::intake::unpackStream(path, [&](std::string_view piece) {
        unpacked += static_cast<std::int64_t>(piece.size());
        return true;
    });
    if (!r.ok && r.reason.isEmpty())
        fail("a refusal without a reason");
    if (unpacked > tvx::intake::MaxUnpackedBytes)
        fail("unpacked past the bound");
    return 0;
}
