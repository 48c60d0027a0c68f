// Encoding detection of texts and pages on the fuzzed bytes.
// Input: a Content-Type value up to the first LF, then the bytes.

#include "fuzz/fuzz_support.h"
#include "text/intake/html_text.h"
#include "text/intake/intake_readers.h"
#include "text/intake/plain_text.h"

#include <QString>

using tvx::fuzz::fail;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::fuzz::isolate();
    // The charset detector of the intake module, linked in.
    tvx::intake::useLinkedIntakeModule(tvx::intake::linkedIntakeReaders());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = tvx::fuzz::bytesOf(data, size);
    const std::size_t lf = bytes.find('\n');
    const QByteArray contentType =
        lf == std::string_view::npos ? QByteArray() : QByteArray(bytes.data(), qsizetype(lf));
    if (lf != std::string_view::npos)
        bytes.remove_prefix(lf + 1);

    // Valid UTF-8 decodes and encodes back to the same bytes (Qt drops a
    // leading byte-order mark); anything else has a replacement character or
    // a lost byte.
    const bool valid = tvx::intake::isValidUtf8(bytes);
    const QByteArray again =
        QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toUtf8();
    const std::string_view body = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
    const bool roundTrip = again == QByteArray(body.data(), static_cast<qsizetype>(body.size()));
    if (valid != roundTrip)
        fail(valid ? "isValidUtf8 accepts bytes that do not decode"
                   : "isValidUtf8 refuses well-formed UTF-8");

    (void)tvx::intake::detectCharset(bytes);
    (void)tvx::intake::plainTextEncodingOf(bytes);
    (void)tvx::intake::charsetOfContentType(contentType);
    (void)tvx::intake::prescanMetaCharset(bytes);
    if (tvx::intake::decidePageEncoding(bytes, contentType).isEmpty())
        fail("no encoding decided for a page");
    return 0;
}
