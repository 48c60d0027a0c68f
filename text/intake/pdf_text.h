#pragma once
// PDF papers and books: the text layer taken out by poppler's pdftotext,
// run as a program of its own (with a time limit, an argument list and its
// crashes kept out of the reader), in the order of the page's content, a
// line per row. Its lines are then joined back into paragraphs, and running
// headers, footers and page numbers are left out.

#include "text/intake/book_text.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace tvx::intake {

struct PdfOptions {
    QString pdftotext = QStringLiteral("pdftotext"); // a path, or a name looked up in PATH
    QString pdfinfo = QStringLiteral("pdfinfo");
    int timeoutMs = 60000; // both programs together; they are killed after it
};

// The paragraphs of a document whose pages hold these lines (in reading
// order). A line that repeats at the top or the bottom of most pages (its
// digits aside: "Страница 3") and a lone number there are left out. Lines
// are joined into a paragraph with a space; a line ending in a hyphen after
// a letter, followed by one beginning with a lower-case letter, is joined
// without the hyphen. A paragraph ends after a line that is short for its
// page and ends a sentence or is followed by a capital or a digit (a title),
// and after a sentence's end followed by a dash (a reply in a dialogue).
QStringList pdfParagraphs(const std::vector<QStringList>& pages);

// The text of the PDF `document` into `out`, with `window` showing the
// pages done. Refused: no text layer (scanned pages), encrypted, damaged,
// more than the time limit, or the programs missing.
BookResult convertPdf(const QString& document, BookText& out, const PdfOptions& options = {},
                      PreparationProgress* window = nullptr);

} // namespace tvx::intake
