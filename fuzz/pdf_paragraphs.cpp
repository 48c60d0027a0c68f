// The fuzzed bytes as pdftotext's output (pages ending in form feeds, UTF-8
// lines) made into paragraphs: each is a line with no blank at either end,
// and no letter is lost but for hyphens joined and running lines left out.

#include "fuzz/fuzz_support.h"
#include "text/intake/pdf_text.h"

#include <QString>

using tvx::fuzz::fail;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::fuzz::isolate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString all =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<QStringList> pages;
    for (const QString& page : all.split(QLatin1Char('\f'))) {
        QStringList lines;
        for (const QString& line : page.split(QLatin1Char('\n')))
            if (!line.simplified().isEmpty())
                lines.append(line.simplified());
        pages.push_back(lines);
    }
    const QStringList paragraphs = tvx::intake::pdfParagraphs(pages);
    qsizetype letters = 0;
    for (const QString& p : paragraphs) {
        if (p.isEmpty() || p.front().isSpace() || p.back().isSpace() ||
            p.contains(QLatin1Char('\n')))
            fail("a paragraph that is no line");
        letters += p.size();
    }
    if (letters > all.size())
        fail("paragraphs longer than the pages");
    return 0;
}
