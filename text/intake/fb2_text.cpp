#include "text/intake/fb2_text.h"

#include "text/intake/zip_container.h"

#include <QFile>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <memory>
#include <string>
#include <vector>

namespace tvx::intake {
namespace {

enum class Part {
    Other,       // outside every body
    Main,        // a main body
    Notes,       // a body of notes or comments
    Binary,      // a binary: skipped
    Description, // the description (only the book's title is taken)
};

bool is(const xmlChar* name, const char* wanted) {
    return name && std::strcmp(reinterpret_cast<const char*>(name), wanted) == 0;
}

// Elements whose text is a line of its own.
bool isLine(const xmlChar* name) {
    static const char* const lines[] = {"p", "v", "subtitle", "text-author", "date", "td", "th"};
    for (const char* l : lines)
        if (is(name, l))
            return true;
    return false;
}

// An attribute's value of SAX2's (localname, prefix, URI, value, end) list.
QString attribute(const xmlChar** attributes, int count, const char* localName) {
    for (int k = 0; k < count; ++k) {
        const xmlChar** a = attributes + 5 * static_cast<std::ptrdiff_t>(k);
        if (is(a[0], localName))
            return QString::fromUtf8(reinterpret_cast<const char*>(a[3]),
                                     static_cast<qsizetype>(a[4] - a[3]));
    }
    return {};
}

} // namespace

struct Fb2Reader::State {
    explicit State(BookText& text) : out(text) {}
    ~State() {
        if (parser) {
            xmlFreeDoc(parser->myDoc);
            xmlFreeParserCtxt(parser);
        }
    }

    BookText& out;
    xmlParserCtxtPtr parser = nullptr;
    xmlSAXHandler sax{};
    BookResult result;
    bool anyElement = false;
    bool rootChecked = false;
    int depth = 0;
    Part part = Part::Other;
    int partDepth = 0; // the depth of the element that began the part
    bool mainStarted = false;
    bool mainHasTitle = false;
    QString bookTitle;
    std::string line;               // the text of the line being read, in UTF-8
    std::vector<std::string> notes; // lines of the notes, written after the main text
    bool inBookTitle = false;
    std::string head; // the first bytes, until the parser is made

    // Makes the parser with the first bytes, which tell it the encoding.
    bool start();

    BookResult xmlError() const {
        return BookResult::failure(
            book_reason::XmlError,
            QLatin1Char(' ') + QString::number(xmlSAX2GetLineNumber(parser)) + QLatin1Char('.'));
    }

    void fail(const BookResult& why) {
        if (result.ok)
            result = why;
        if (parser)
            xmlStopParser(parser);
    }

    void endLine() {
        if (line.empty())
            return;
        if (part == Part::Main) {
            // The markup's own line breaks and tabs are blanks inside a line.
            if (!out.lineUtf8(line, BookText::Breaks::AreBlanks))
                fail(BookResult::failure(book_reason::CannotWrite));
        } else if (part == Part::Notes) {
            notes.push_back(line);
        }
        line.clear(); // its room stays for the next line
    }

    void start(const xmlChar* name, const xmlChar** attributes, int count) {
        ++depth;
        if (!rootChecked) {
            rootChecked = true;
            if (!is(name, "FictionBook")) {
                fail(BookResult::failure(book_reason::NotFb2));
                return;
            }
        }
        if (part == Part::Other) {
            if (is(name, "body")) {
                const QString kind = attribute(attributes, count, "name");
                part = kind.isEmpty() ? Part::Main : Part::Notes;
                partDepth = depth;
                if (part == Part::Main && !mainStarted) {
                    mainStarted = true;
                    mainHasTitle = false;
                }
                return;
            }
            if (is(name, "binary")) {
                part = Part::Binary;
                partDepth = depth;
                return;
            }
            if (is(name, "description")) {
                part = Part::Description;
                partDepth = depth;
                return;
            }
            return;
        }
        if (part == Part::Description) {
            if (is(name, "book-title") && bookTitle.isEmpty())
                inBookTitle = true;
            return;
        }
        if (part == Part::Binary)
            return;
        if (part == Part::Main && depth == partDepth + 1 && !is(name, "image")) {
            // The body's first element past its picture: its title, or else
            // the book's title stands in for one.
            if (!mainHasTitle && !bookTitle.isEmpty()) {
                if (!is(name, "title") && !out.line(bookTitle))
                    fail(BookResult::failure(book_reason::CannotWrite));
                bookTitle.clear();
            }
            mainHasTitle = true;
        }
        if (isLine(name) || is(name, "empty-line"))
            endLine();
    }

    void end(const xmlChar* name) {
        if (part == Part::Description) {
            if (inBookTitle && is(name, "book-title"))
                inBookTitle = false;
        } else if (part == Part::Main || part == Part::Notes) {
            if (isLine(name) || is(name, "title") || is(name, "stanza") || is(name, "section"))
                endLine();
        }
        if (part != Part::Other && depth == partDepth) {
            endLine();
            part = Part::Other;
        }
        --depth;
    }

    void characters(const xmlChar* text, int length) {
        if (part == Part::Description) {
            if (inBookTitle)
                bookTitle += QString::fromUtf8(reinterpret_cast<const char*>(text), length);
            return;
        }
        if (part != Part::Main && part != Part::Notes)
            return;
        if (line.empty()) {
            // Blanks between the elements are no text.
            int k = 0;
            while (k < length &&
                   (text[k] == ' ' || text[k] == '\n' || text[k] == '\r' || text[k] == '\t'))
                ++k;
            text += k;
            length -= k;
            if (length == 0)
                return;
        }
        line.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    }
};

namespace {

Fb2Reader::State& stateOf(void* context) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    return *static_cast<Fb2Reader::State*>(parser->_private);
}

void onStart(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int,
             const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
    stateOf(context).start(localName, attributes, attributeCount);
}

void onEnd(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*) {
    stateOf(context).end(localName);
}

void onCharacters(void* context, const xmlChar* text, int length) {
    stateOf(context).characters(text, length);
}

// Entities the document declares itself are left out (no expansion, so no
// amplification); the five of XML itself arrive as characters.
void onReference(void*, const xmlChar*) {}

void onError(void*, xmlErrorPtr) {} // the result says it

} // namespace

Fb2Reader::Fb2Reader(BookText& out) : m_state(std::make_unique<State>(out)) {
    xmlInitParser();
    xmlSAXHandler& sax = m_state->sax;
    xmlSAXVersion(&sax, 2);
    sax.startElementNs = onStart;
    sax.endElementNs = onEnd;
    sax.characters = onCharacters;
    sax.cdataBlock = onCharacters;
    sax.ignorableWhitespace = onCharacters;
    sax.reference = onReference;
    sax.comment = nullptr;
    sax.processingInstruction = nullptr;
    sax.externalSubset = nullptr; // no outside DTD is read
    sax.resolveEntity = nullptr;
    sax.warning = nullptr;
    sax.error = nullptr;
    sax.fatalError = nullptr;
    sax.serror = onError;
}

Fb2Reader::~Fb2Reader() = default;

bool Fb2Reader::State::start() {
    parser =
        xmlCreatePushParserCtxt(&sax, nullptr, head.data(), static_cast<int>(head.size()), nullptr);
    head = std::string();
    if (!parser) {
        result = BookResult::failure(book_reason::NotFb2);
        return false;
    }
    parser->_private = this;
    xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                  XML_PARSE_NOCDATA);
    return true;
}

bool Fb2Reader::feed(std::string_view bytes) {
    State& s = *m_state;
    if (!s.result.ok)
        return false;
    if (!s.parser) {
        // The parser tells the encoding from the first four bytes: it is
        // made once it has them (or at the end).
        const size_t wanted = std::min(bytes.size(), 4 - s.head.size());
        s.head.append(bytes.substr(0, wanted));
        bytes.remove_prefix(wanted);
        if (s.head.size() < 4)
            return true;
        if (!s.start())
            return false;
    }
    while (!bytes.empty()) {
        // The parser takes an int's worth at a time.
        const auto n = static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20));
        if (xmlParseChunk(s.parser, bytes.data(), n, 0) != 0 && s.result.ok)
            s.result = s.xmlError();
        if (!s.result.ok)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

BookResult Fb2Reader::finish() {
    State& s = *m_state;
    if (!s.result.ok)
        return s.result;
    if (!s.parser && !s.start())
        return s.result;
    if (xmlParseChunk(s.parser, nullptr, 0, 1) != 0 || !s.parser->wellFormed) {
        if (s.result.ok)
            s.result = s.xmlError();
        return s.result;
    }
    if (!s.rootChecked)
        return BookResult::failure(book_reason::NotFb2);
    if (!s.mainStarted && !s.bookTitle.isEmpty() && !s.out.line(s.bookTitle))
        return BookResult::failure(book_reason::CannotWrite);
    for (const std::string& note : s.notes)
        if (!s.out.lineUtf8(note, BookText::Breaks::AreBlanks))
            return BookResult::failure(book_reason::CannotWrite);
    return s.result;
}

BookResult fb2Text(std::string_view bytes, BookText& out) {
    Fb2Reader reader(out);
    reader.feed(bytes);
    return reader.finish();
}

BookResult convertFb2(const QString& document, BookText& out, PreparationProgress* window) {
    PreparationScope scope(window);
    Fb2Reader reader(out);
    QFile file(document);
    if (!file.open(QIODevice::ReadOnly))
        return BookResult::failure(book_reason::NotFb2);
    if (file.peek(4) == QByteArrayLiteral("PK\x03\x04")) {
        file.close();
        UnpackBudget budget;
        ZipContainer zip(budget);
        if (BookResult opened = zip.open(document); !opened.ok)
            return opened;
        const std::vector<std::string>& names = zip.names();
        std::int64_t book = -1;
        for (size_t k = 0; k < names.size() && book < 0; ++k) {
            const std::string& n = names[k];
            if (n.size() > 4 &&
                QByteArray::fromStdString(n.substr(n.size() - 4)).toLower() == ".fb2")
                book = static_cast<std::int64_t>(k);
        }
        if (book < 0 && names.size() == 1)
            book = 0;
        if (book < 0)
            return BookResult::failure(book_reason::NoFb2InZip);
        const std::int64_t size = zip.declaredSize(book);
        std::int64_t done = 0;
        BookResult read = zip.read(book, [&](std::string_view piece) {
            done += static_cast<std::int64_t>(piece.size());
            scope.progress(done, size);
            return reader.feed(piece);
        });
        if (!read.ok)
            return read;
        return reader.finish();
    }
    const qint64 size = file.size();
    // Pieces of up to 1 MiB (the push parser is slow on small ones), the
    // buffer not filled first: only what is read is touched.
    const auto blockSize = static_cast<qint64>(std::clamp<qint64>(size + 1, 4096, 1 << 20));
    const auto block = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(blockSize));
    qint64 done = 0;
    for (qint64 got; (got = file.read(block.get(), blockSize)) > 0;) {
        done += got;
        scope.progress(done, size);
        if (!reader.feed(std::string_view(block.get(), static_cast<size_t>(got))))
            break;
    }
    return reader.finish();
}

} // namespace tvx::intake
