// The plain-text intake on the fuzzed bytes as a document: preparation in
// its detected encoding, normalisation and word reversal of the result (and
// the same in one pass straight into the reader's file), the
// Unicode conversion of the bytes as UTF-16, and the in-memory conversions.

#include "fuzz/fuzz_support.h"
#include "text/intake/cp1251.h"
#include "text/intake/intake_readers.h"
#include "text/intake/line_steps.h"
#include "text/intake/marked_text.h"
#include "text/intake/plain_text.h"

#include <QFile>
#include <QString>
#include <cstring>
#include <string>

namespace {

using tvx::fuzz::fail;

QString inFolder(const char* name) {
    return QString::fromStdString(tvx::fuzz::privateFolder()) + QLatin1Char('/') +
           QLatin1String(name);
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail("cannot read back " + path.toStdString());
    return f.readAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::fuzz::isolate();
    // The charset detector of the intake module, linked in.
    tvx::intake::useLinkedIntakeModule(tvx::intake::linkedIntakeReaders());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = tvx::fuzz::bytesOf(data, size);
    const QString document = QString::fromStdString(tvx::fuzz::writeFile("doc.txt", bytes));
    const QString converted = inFolder("converted.txt");
    const QString normalized = inFolder("normalized.txt");
    const QString reversed = inFolder("reversed.txt");
    QFile::remove(converted);

    const QString source = tvx::intake::preparePlainText(document, converted);
    if (!source.isEmpty()) {
        if (!tvx::intake::NormalizeTextFile(source, normalized))
            fail("normalisation of the prepared text failed");
        const QByteArray text = contentOf(normalized);
        tvx::fuzz::checkNormalizedText(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        if (!tvx::intake::ReverseLineWords(normalized, reversed))
            fail("reversing the normalised text failed");
        if (contentOf(reversed).size() != text.size())
            fail("reversing the words changed the text's length");
    }
    // In one pass straight into the reader's file: the same text.
    const QString onePass = inFolder("one_pass.txt");
    QFile::remove(onePass);
    const bool one = tvx::intake::normalizePlainText(document, onePass);
    if (one != !source.isEmpty())
        fail("one pass and the steps disagree on whether the text converts");
    if (one && contentOf(onePass) != contentOf(normalized))
        fail("in one pass, the reader's file differs from what the steps write");

    if (!tvx::intake::ConvertUnicodeFile(document, converted))
        fail("the Unicode conversion of a readable file failed");

    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    std::string marked;
    tvx::intake::UnicodeToMarkedText(units, marked);
    // Marked in one piece and in pieces of three units: the same text.
    std::string whole;
    tvx::intake::markUnicodeText(units, whole);
    std::string pieces;
    {
        tvx::intake::UnicodeMarker marker(&pieces, [](void* target, const char* b, size_t n) {
            static_cast<std::string*>(target)->append(b, n);
            return true;
        });
        const std::u16string_view all(units);
        for (size_t k = 0; k < all.size(); k += 3)
            marker.write(all.substr(k, 3));
        marker.finish();
    }
    if (pieces != whole)
        fail("marked in pieces, the text differs from its marking in one piece");
    (void)tvx::intake::toCp1251(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(size)));
    (void)tvx::intake::reverseWords(bytes);
    return 0;
}
