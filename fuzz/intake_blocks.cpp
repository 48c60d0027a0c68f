// Plain-text preparation and normalisation of a document longer than one
// read block: the fuzzed pattern repeated to just past 1 MiB, so that block
// ends fall inside characters, words, markers, runs of spaces and line ends.
// The prepared file must be what converting the whole text at once gives;
// the normalised one must be normalised throughout.
// Input: one byte choosing how far past 1 MiB the document goes, then the
// pattern.

#include "fuzz/fuzz_support.h"
#include "platform/codepage.h"
#include "text/intake/line_steps.h"
#include "text/intake/marked_text.h"
#include "text/intake/plain_text.h"

#include <QFile>
#include <QString>
#include <string>

namespace {

using namespace tvx::intake;
using tvx::fuzz::fail;

constexpr std::size_t Block = 1 << 20;

// What the document's conversion gives when done in one piece.
std::string wholeConversion(std::string_view document, PlainTextEncoding encoding) {
    return ConvertPlainText(document, encoding) +
           (encoding == PlainTextEncoding::Ibm866 || encoding == PlainTextEncoding::Koi8R ? ""
                                                                                           : "\r\n");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::fuzz::isolate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::string_view pattern = tvx::fuzz::bytesOf(data + 1, size - 1);
    const std::size_t length = Block + 1 + data[0] * 13;
    std::string document;
    document.reserve(length + pattern.size());
    while (document.size() < length)
        document += pattern;
    document.resize(length);

    const QString path = QString::fromStdString(tvx::fuzz::writeFile("doc.txt", document));
    const QString converted =
        QString::fromStdString(tvx::fuzz::privateFolder()) + QStringLiteral("/converted.txt");
    QFile::remove(converted);
    const PlainTextEncoding encoding = PlainTextEncodingOf(document);
    const QString source = PreparePlainText(path, converted);
    if (!source.isEmpty()) {
        const QString normalized =
            QString::fromStdString(tvx::fuzz::privateFolder()) + QStringLiteral("/normalized.txt");
        if (!NormalizeTextFile(source, normalized))
            fail("normalisation of the prepared text failed");
        QFile file(normalized);
        if (!file.open(QIODevice::ReadOnly))
            fail("the normalised file cannot be read");
        const QByteArray text = file.readAll();
        tvx::fuzz::checkNormalizedText(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    }
    if (encoding == PlainTextEncoding::NotText) {
        if (!source.isEmpty())
            fail("a document that is no text was prepared");
        return 0;
    }
    if (encoding == PlainTextEncoding::AsIs) {
        if (source != path)
            fail("a text kept as it is was converted");
        return 0;
    }
    if (source != converted)
        fail("the conversion of a readable document failed");
    QFile result(converted);
    if (!result.open(QIODevice::ReadOnly))
        fail("the converted file cannot be read");
    const QByteArray got = result.readAll();
    const std::string expected = wholeConversion(document, encoding);
    if (std::string_view(got.constData(), static_cast<std::size_t>(got.size())) != expected) {
        std::size_t at = 0;
        while (at < expected.size() && at < static_cast<std::size_t>(got.size()) &&
               got[static_cast<qsizetype>(at)] == expected[at])
            ++at;
        fail("prepared block by block, the text differs from its conversion in one piece at byte " +
             std::to_string(at) + " of " + std::to_string(expected.size()) + " (got " +
             std::to_string(got.size()) + ")");
    }
    return 0;
}
