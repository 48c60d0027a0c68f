// The fuzzed bytes as a ZIP container read as an EPUB book and as a zipped
// FB2 book (libzip's reader, the container's XML documents, the spine, the
// entries' unpacking within its bounds).

#include "fuzz/fuzz_support.h"
#include "text/intake/epub_text.h"
#include "text/intake/fb2_text.h"

#include <QString>

using tvx::fuzz::fail;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::fuzz::isolate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path =
        QString::fromStdString(tvx::fuzz::writeFile("book.epub", tvx::fuzz::bytesOf(data, size)));
    for (int kind = 0; kind < 2; ++kind) {
        tvx::intake::BookTextLines text;
        const tvx::intake::BookResult r =
            kind == 0 ? tvx::intake::convertEpub(path, text) : tvx::intake::convertFb2(path, text);
        if (!r.ok && r.reason.isEmpty())
            fail("a refusal without a reason");
        for (const QString& line : text.lines)
            if (line.contains(QLatin1Char('\n')) || line.trimmed().isEmpty())
                fail("a book's line that is no line");
    }
    return 0;
}
