/*
 * Turns a book file into the converted text file, by one of two paths. Compressed text is unpacked
 * and then prepared in place as plain text. The other kinds are written by their converter into a
 * BookTextFile, which is committed only after success. For right-to-left reading that file is an
 * intermediate one, and its reversed lines make the converted file.
 */
#include "text/intake/book_intake.h"

#include "text/intake/compressed_text.h"
#include "text/intake/epub_text.h"
#include "text/intake/fb2_text.h"
#include "text/intake/line_steps.h"
#include "text/intake/plain_text.h"

#include <QFileInfo>

namespace tvx::intake {

BookResult convertBook(DocumentKind kind, const QString& d, const IntakeFiles& files,
                       const BookOptions& options, PreparationProgress* window) {
    if (!QFileInfo(d).isFile())
        return BookResult::failure(book_reason::NotFound);
    const QString converted = files.ConvertedBufferFile();
    if (kind == DocumentKind::CompressedText) {
        // Unpacked where the plain-text path may read and rewrite it.
        if (BookResult unpacked = unpackTextFile(d, converted, window); !unpacked.ok)
            return unpacked;
        // Source and target are the same file here; an empty result means failure.
        if (preparePlainText(converted, converted, window).isEmpty())
            return BookResult::failure(book_reason::CannotWrite);
        return BookResult::done();
    }
    const QString marked = options.rightToLeft ? files.MarkedBufferFile() : converted;
    BookTextFile text(marked);
    if (!text.open())
        return BookResult::failure(book_reason::CannotWrite);
    // This result stands for a kind that has no case below.
    BookResult result = BookResult::failure(book_reason::CannotWrite);
    switch (kind) {
    case DocumentKind::Epub:
        result = convertEpub(d, text, window);
        break;
    case DocumentKind::Fb2:
        result = convertFb2(d, text, window);
        break;
    case DocumentKind::Pdf:
        result = convertPdf(d, text, options.pdf, window);
        break;
    default:
        break;
    }
    if (!result.ok)
        return result;
    if (!text.commit())
        return BookResult::failure(book_reason::CannotWrite);
    // Must follow commit(), because the marked text is read back by its file name.
    if (options.rightToLeft && !ReverseLineWords(marked, converted))
        return BookResult::failure(book_reason::CannotWrite);
    return BookResult::done();
}

} // namespace tvx::intake
