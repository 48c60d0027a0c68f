#pragma once
// The intake of books and papers: a document of one of their kinds made
// into the marked 8-bit text that normalisation reads.

#include "text/intake/book_text.h"
#include "text/intake/document_kind.h"
#include "text/intake/intake_files.h"
#include "text/intake/pdf_text.h"

#include <QString>

namespace tvx::intake {

struct BookOptions {
    bool rightToLeft = false; // word order reversed line by line, as for word-processor documents
    PdfOptions pdf;
};

// Converts document `d` of a book kind (Epub, Fb2, Pdf, CompressedText)
// into files.ConvertedBufferFile(): its Unicode text through markUnicodeText
// (with ReverseLineWords after it for right-to-left reading), or, for
// compressed text, the unpacked text as the plain-text path leaves it.
// On failure the reader's text file is not touched.
BookResult convertBook(DocumentKind kind, const QString& d, const IntakeFiles& files,
                       const BookOptions& options, PreparationProgress* window = nullptr);

} // namespace tvx::intake
