// Plain-text preparation and normalisation of a document of many read
// blocks: the fuzzed pattern repeated over a few blocks of 2 to 64 bytes, so
// that block ends fall inside characters, words, markers, runs of spaces and
// line ends. The prepared file must be what converting the whole text at
// once gives; the normalised one must be normalised throughout and the same
// as with one block for the whole file. Small blocks, not the steps' own of
// 1 MiB: the same code at block ends, a thousand times the executions.
// Input: one byte choosing the block and how far the document goes past its
// third block end, then the pattern. The one pass straight into the
// reader's file must write what the two steps write.

#include "fuzz/fuzz_support.h"
#include "platform/codepage.h"
#include "text/intake/intake_readers.h"
#include "text/intake/line_steps.h"
#include "text/intake/marked_text.h"
#include "text/intake/plain_text.h"

#include <QFile>
#include <QString>
#include <string>

namespace {

using namespace tvx::intake;
using tvx::fuzz::fail;

// What the document's conversion gives when done in one piece.
std::string wholeConversion(std::string_view document, PlainTextEncoding encoding) {
    return convertPlainText(document, encoding) +
           (encoding == PlainTextEncoding::Ibm866 || encoding == PlainTextEncoding::Koi8R ? ""
                                                                                          : "\r\n");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::fuzz::isolate();
    // The charset detector of the intake module, linked in.
    tvx::intake::useLinkedIntakeModule(tvx::intake::linkedIntakeReaders());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::string_view pattern = tvx::fuzz::bytesOf(data + 1, size - 1);
    const qint64 block = 2 * (1 + (data[0] & 0x1F));
    const std::size_t length = 3 * block + pattern.size() + (data[0] >> 5);
    std::string document;
    document.reserve(length + pattern.size());
    while (document.size() < length)
        document += pattern;
    document.resize(length);

    const std::string& folder = tvx::fuzz::privateFolder();
    const QString path = QString::fromStdString(tvx::fuzz::writeFile("doc.txt", document));
    const QString converted = QString::fromStdString(folder + "/converted.txt");
    QFile::remove(converted);
    const PlainTextEncoding encoding = plainTextEncodingOf(document);
    PlainTextEncoding found = PlainTextEncoding::AsIs;
    const QString source = preparePlainText(path, converted, nullptr, &found, block);
    if (found != encoding)
        fail("read block by block, the text is taken for another encoding");
    if (!source.isEmpty()) {
        // Normalised in blocks one byte shorter, so that their ends fall
        // elsewhere, and in one block.
        const QString normalized = QString::fromStdString(folder + "/normalized.txt");
        const QString whole = QString::fromStdString(folder + "/whole.txt");
        if (!NormalizeTextFile(source, normalized, block - 1) || !NormalizeTextFile(source, whole))
            fail("normalisation of the prepared text failed");
        QFile file(normalized);
        QFile wholeFile(whole);
        if (!file.open(QIODevice::ReadOnly) || !wholeFile.open(QIODevice::ReadOnly))
            fail("the normalised file cannot be read");
        const QByteArray text = file.readAll();
        tvx::fuzz::checkNormalizedText(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        if (text != wholeFile.readAll())
            fail("normalised block by block, the text differs from its normalisation in one block");
    }
    // Straight into the reader's file in one pass, in the same blocks: what
    // the two steps above wrote.
    const QString onePass = QString::fromStdString(folder + "/one_pass.txt");
    QFile::remove(onePass);
    PlainTextEncoding oneFound = PlainTextEncoding::AsIs;
    const bool one = normalizePlainText(path, onePass, nullptr, &oneFound, block);
    if (oneFound != encoding)
        fail("in one pass, the text is taken for another encoding");
    if (one != !source.isEmpty())
        fail(one ? "one pass converted a text that the steps refused"
                 : "one pass failed on a text that the steps converted");
    if (one) {
        QFile oneFile(onePass);
        QFile wholeFile(QString::fromStdString(folder + "/whole.txt"));
        if (!oneFile.open(QIODevice::ReadOnly) || !wholeFile.open(QIODevice::ReadOnly))
            fail("the text of one pass cannot be read");
        if (oneFile.readAll() != wholeFile.readAll())
            fail("in one pass, the reader's file differs from what the steps write");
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
