// A web page's text for the reader on the fuzzed bytes as the page.
// Input: a Content-Type value up to the first LF, then the page.

#include "text/intake/html_text.h"

#include "fuzz/fuzz_support.h"

#include <QByteArray>

using tvx::fuzz::fail;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::fuzz::isolate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view page = tvx::fuzz::bytesOf(data, size);
    const std::size_t lf = page.find('\n');
    QByteArray contentType;
    if (lf != std::string_view::npos && lf < 200) {
        contentType = QByteArray(page.data(), static_cast<qsizetype>(lf));
        page.remove_prefix(lf + 1);
    }
    const std::string text = tvx::intake::pageTextForReader(page, contentType);
    // Every line break of the reader's text is a CR LF (a CR of the page's
    // own, kept in preformatted text, may stand before it).
    for (std::size_t k = 0; k < text.size(); ++k)
        if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r'))
            fail("a line of the page's text ends in a bare LF");
    return 0;
}
