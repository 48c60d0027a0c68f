#pragma once
// FictionBook (FB2) books, also inside a ZIP archive (".fb2.zip", ".fbz"):
// their text read with libxml2 in the encoding the book declares.
//
// The text is that of the main bodies in document order: titles, paragraphs,
// subtitles, verses, epigraphs, citations and their authors, each a line of
// its own; then the bodies of notes and comments. Binaries (the cover and
// other pictures) are skipped. When the main body has no title of its own,
// the book's title from its description comes first.

#include "text/intake/book_text.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tvx::intake {

// An FB2 document fed piece by piece.
class Fb2Reader {
public:
    explicit Fb2Reader(BookText& out);
    ~Fb2Reader();
    Fb2Reader(const Fb2Reader&) = delete;
    Fb2Reader& operator=(const Fb2Reader&) = delete;

    // False once the document failed (see result()).
    bool feed(std::string_view bytes);
    // After the last piece: the notes are written, the result final.
    BookResult finish();

    struct State; // the parser and what it has read (reached from its callbacks)

private:
    std::unique_ptr<State> m_state;
};

// The text of the FB2 document `bytes` into `out`.
BookResult fb2Text(std::string_view bytes, BookText& out);

// The text of the FB2 book `document` (an FB2 file, or a ZIP archive whose
// entry ending in ".fb2", or its only entry, is the book) into `out`, with
// `window` showing the bytes read.
BookResult convertFb2(const QString& document, BookText& out,
                      PreparationProgress* window = nullptr);

} // namespace tvx::intake
