// An FB2 book's text on the fuzzed bytes as the document, fed whole and in
// pieces of every size from one byte: both give the same lines, each one a
// line (no line break inside, not blank).

#include "text/intake/fb2_text.h"

#include "fuzz/fuzz_support.h"

using tvx::fuzz::fail;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::fuzz::isolate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = tvx::fuzz::bytesOf(data, size);
    tvx::intake::BookTextLines whole;
    const tvx::intake::BookResult once = tvx::intake::fb2Text(bytes, whole);
    for (const QString& line : whole.lines)
        if (line.contains(QLatin1Char('\n')) || line.trimmed().isEmpty())
            fail("an FB2 line that is no line");
    if (!once.ok && once.reason.isEmpty())
        fail("a refusal without a reason");
    // Pieces of a size taken from the first byte.
    const std::size_t step = size > 0 ? 1 + data[0] % 61 : 1;
    tvx::intake::BookTextLines pieces;
    tvx::intake::Fb2Reader reader(pieces);
    for (std::size_t k = 0; k < size; k += step)
        if (!reader.feed(bytes.substr(k, step)))
            break;
    const tvx::intake::BookResult fed = reader.finish();
    if (fed.ok != once.ok || (once.ok && pieces.lines != whole.lines))
        fail("FB2 read in pieces differs from the whole");
    return 0;
}
