#include "text/intake/html_text.h"

#include "text/intake/charset_detector.h"
#include "text/intake/cp1251.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <libxml/HTMLparser.h>
#include <libxml/encoding.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <memory>
#include <vector>

namespace tvx::intake {
namespace {

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// A label as pages write it, in the form the parser's converter knows, or
// empty when it knows no such encoding.
QByteArray usableEncoding(QByteArray label) {
    label = label.trimmed().toLower();
    if (label.isEmpty())
        return {};
    // As browsers do: these labels mean windows-1252; "UTF-16" in a <meta>
    // cannot be true of bytes that were readable as ASCII.
    if (label == "iso-8859-1" || label == "latin1" || label == "us-ascii" || label == "ascii" ||
        label == "l1" || label == "iso8859-1" || label == "cp819")
        label = "windows-1252";
    else if (label == "utf8" || label == "unicode-1-1-utf-8")
        label = "utf-8";
    else if (label == "x-cp1251" || label == "win-1251" || label == "cp-1251")
        label = "windows-1251";
    if (xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(label.constData())) {
        xmlCharEncCloseFunc(handler);
        return label;
    }
    return {};
}

// The value of "charset=" inside `text` (a Content-Type or a <meta content>).
QByteArray charsetParameter(std::string_view text) {
    const std::string low = lowered(text);
    size_t at = 0;
    while ((at = low.find("charset", at)) != std::string::npos) {
        size_t k = at + 7;
        while (k < low.size() && isAsciiSpace(low[k]))
            ++k;
        if (k >= low.size() || low[k] != '=') {
            at = k;
            continue;
        }
        ++k;
        while (k < low.size() && isAsciiSpace(low[k]))
            ++k;
        if (k >= low.size())
            return {};
        if (low[k] == '"' || low[k] == '\'') {
            const char quote = low[k];
            const size_t end = low.find(quote, k + 1);
            if (end == std::string::npos)
                return {};
            return QByteArray(text.data() + k + 1, static_cast<qsizetype>(end - k - 1));
        }
        size_t end = k;
        while (end < low.size() && !isAsciiSpace(low[end]) && low[end] != ';')
            ++end;
        return QByteArray(text.data() + k, static_cast<qsizetype>(end - k));
    }
    return {};
}

// One attribute of a tag, read as a browser's prescan reads it.
struct Attribute {
    std::string name;
    std::string value;
};

// Reads the next attribute at `k` (just inside a tag); false at its end.
bool nextAttribute(std::string_view s, size_t& k, Attribute& a) {
    a = {};
    while (k < s.size() && (isAsciiSpace(s[k]) || s[k] == '/'))
        ++k;
    if (k >= s.size() || s[k] == '>')
        return false;
    while (k < s.size() && !isAsciiSpace(s[k]) && s[k] != '=' && s[k] != '>' &&
           !(s[k] == '/' && !a.name.empty()))
        a.name.push_back(lower(s[k++]));
    while (k < s.size() && isAsciiSpace(s[k]))
        ++k;
    if (k >= s.size() || s[k] != '=')
        return true;
    ++k;
    while (k < s.size() && isAsciiSpace(s[k]))
        ++k;
    if (k < s.size() && (s[k] == '"' || s[k] == '\'')) {
        const char quote = s[k++];
        while (k < s.size() && s[k] != quote)
            a.value.push_back(s[k++]);
        ++k;
    } else {
        while (k < s.size() && !isAsciiSpace(s[k]) && s[k] != '>')
            a.value.push_back(s[k++]);
    }
    return true;
}

bool nameIs(std::string_view name, const char* const* list, size_t count) {
    for (size_t k = 0; k < count; ++k)
        if (name == list[k])
            return true;
    return false;
}

// Builds the rendered text of a page from the parser's events, after the
// rules of innerText: hidden elements give nothing, blocks line breaks,
// whitespace collapses outside <pre>. The text is UTF-8.
class TextBuilder {
public:
    // Room for about `bytes` of text (a page's text is seldom longer than
    // its markup): no copy as it grows.
    void reserve(size_t bytes) { m_out.reserve(bytes); }
    std::string take() {
        while (!m_out.empty() && m_out.back() == '\n')
            m_out.pop_back();
        return std::move(m_out);
    }

    void start(const char* rawName, const char* const* attributes) {
        const std::string name = lowered(rawName ? rawName : "");
        Frame* parent = m_frames.empty() ? nullptr : &m_frames.back();
        const bool afterCell = parent && (parent->lastChild == "td" || parent->lastChild == "th");
        const bool pre = parent && parent->pre;
        if (parent)
            parent->lastChild = name;
        if (m_hidden > 0 || hidden(name, attributes)) {
            ++m_hidden;
            m_frames.push_back({name, {}, 0, false, true});
            return;
        }
        if (name == "br") {
            flushBreaks();
            m_out.push_back('\n');
            m_pendingSpace = false;
        }
        if ((name == "td" || name == "th") && afterCell) {
            // Blanks around a cell's edge show as nothing: the tab alone.
            m_pendingSpace = false;
            raw("\t");
        }
        const int breaks = blockBreaks(name);
        requireBreaks(breaks);
        const bool inPre =
            pre || name == "pre" || name == "listing" || name == "xmp" || name == "plaintext";
        m_frames.push_back({name, {}, breaks, inPre, false});
    }

    void end(const char* rawName) {
        const std::string name = lowered(rawName ? rawName : "");
        auto match = std::find_if(m_frames.rbegin(), m_frames.rend(),
                                  [&](const Frame& f) { return f.name == name; });
        if (match == m_frames.rend())
            return; // an end tag that closes nothing
        const size_t keep = static_cast<size_t>(m_frames.rend() - match) - 1;
        while (m_frames.size() > keep) {
            const Frame& f = m_frames.back();
            if (f.hidden)
                --m_hidden;
            else
                requireBreaks(f.breaks);
            m_frames.pop_back();
        }
    }

    void characters(const char* utf8, size_t length) {
        if (m_hidden > 0 || !utf8)
            return;
        const std::string_view s(utf8, length);
        if (!m_frames.empty() && m_frames.back().pre) {
            raw(s);
            return;
        }
        size_t k = 0;
        while (k < s.size()) {
            if (isAsciiSpace(s[k])) {
                if (!atLineStart())
                    m_pendingSpace = true;
                ++k;
                continue;
            }
            const size_t begin = k;
            while (k < s.size() && !isAsciiSpace(s[k]))
                ++k;
            raw(s.substr(begin, k - begin));
        }
    }

private:
    struct Frame {
        std::string name;
        std::string lastChild; // the last element begun inside it
        int breaks = 0;
        bool pre = false;
        bool hidden = false;
    };

    static bool hidden(const std::string& name, const char* const* attributes) {
        static const char* const skipped[] = {
            "head",   "script", "style", "noscript", "template", "title",  "iframe", "textarea",
            "select", "object", "embed", "audio",    "video",    "canvas", "map",    "datalist"};
        if (nameIs(name, skipped, std::size(skipped)))
            return true;
        for (const char* const* a = attributes; a && a[0]; a += 2) {
            const std::string attribute = lowered(a[0]);
            if (attribute == "hidden")
                return true;
            if (attribute == "style" && a[1]) {
                std::string compact;
                for (const char* p = a[1]; *p; ++p)
                    if (!isAsciiSpace(*p))
                        compact.push_back(lower(*p));
                if (compact.find("display:none") != std::string::npos ||
                    compact.find("visibility:hidden") != std::string::npos)
                    return true;
            }
        }
        return false;
    }

    // Line breaks that a block of this name asks for before and after it.
    static int blockBreaks(const std::string& name) {
        if (name == "p")
            return 2;
        static const char* const blocks[] = {
            "address",    "article", "aside",    "blockquote", "body",     "center",  "dd",
            "details",    "dialog",  "dir",      "div",        "dl",       "dt",      "fieldset",
            "figcaption", "figure",  "footer",   "form",       "h1",       "h2",      "h3",
            "h4",         "h5",      "h6",       "header",     "hgroup",   "hr",      "html",
            "legend",     "li",      "listing",  "main",       "menu",     "nav",     "ol",
            "plaintext",  "pre",     "section",  "summary",    "table",    "caption", "tr",
            "ul",         "xmp",     "frameset", "noframes",   "optgroup", "option"};
        return nameIs(name, blocks, std::size(blocks)) ? 1 : 0;
    }

    bool atLineStart() const {
        return m_pendingBreaks > 0 || m_out.empty() || m_out.back() == '\n';
    }

    void requireBreaks(int count) {
        if (count <= 0)
            return;
        m_pendingBreaks = std::max(m_pendingBreaks, count);
        m_pendingSpace = false;
    }

    // Breaks asked for at the very start of the text are dropped.
    void flushBreaks() {
        if (m_pendingBreaks > 0 && !m_out.empty()) {
            int have = 0; // line breaks already at the end count towards them
            for (auto k = m_out.rbegin(); k != m_out.rend() && *k == '\n'; ++k)
                ++have;
            for (int k = have; k < m_pendingBreaks; ++k)
                m_out.push_back('\n');
        }
        m_pendingBreaks = 0;
    }

    // A word, or text kept as it stands.
    void raw(std::string_view s) {
        if (s.empty())
            return;
        flushBreaks();
        if (m_pendingSpace && !m_out.empty() && m_out.back() != '\n' && m_out.back() != '\t')
            m_out.push_back(' ');
        m_pendingSpace = false;
        m_out.append(s);
    }

    std::string m_out;
    std::vector<Frame> m_frames;
    int m_hidden = 0; // hidden elements open
    int m_pendingBreaks = 0;
    bool m_pendingSpace = false;
};

// Most attributes a tag keeps for the parser. Its check for a repeated
// attribute compares each with all before it, and the tree appends each by
// walking the element's list, so a tag with 100,000 of them took minutes.
// The text needs only "hidden" and "style", which are always kept.
constexpr size_t MaxTagAttributes = 16;

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Drops every start tag's attributes after the first MaxTagAttributes, but
// for its first "hidden" and "style". Tags are found as the parser finds
// them in text (comments skipped); the page is copied only when some tag
// has too many. `text` is UTF-8.
void limitTagAttributes(std::string& text) {
    const std::string_view page = text;
    std::vector<std::pair<size_t, size_t>> dropped; // [begin, end) ranges
    size_t k = 0;
    const size_t n = page.size();
    while (k < n) {
        const void* lt = std::memchr(page.data() + k, '<', n - k);
        if (!lt)
            break;
        k = static_cast<size_t>(static_cast<const char*>(lt) - page.data());
        if (page.substr(k, 4) == "<!--") {
            const size_t close = page.find("-->", k + 4);
            k = close == std::string_view::npos ? n : close + 3;
            continue;
        }
        if (k + 1 >= n || !isAsciiLetter(page[k + 1])) {
            ++k;
            continue;
        }
        k += 2;
        while (k < n && !isAsciiSpace(page[k]) && page[k] != '/' && page[k] != '>')
            ++k;
        size_t count = 0;
        bool keptHidden = false;
        bool keptStyle = false;
        for (;;) {
            while (k < n && (isAsciiSpace(page[k]) || page[k] == '/'))
                ++k;
            if (k >= n || page[k] == '>')
                break;
            const size_t begin = k;
            while (k < n && !isAsciiSpace(page[k]) && page[k] != '=' && page[k] != '>')
                ++k;
            const std::string name = lowered(page.substr(begin, k - begin));
            size_t after = k;
            while (after < n && isAsciiSpace(page[after]))
                ++after;
            if (after < n && page[after] == '=') {
                k = after + 1;
                while (k < n && isAsciiSpace(page[k]))
                    ++k;
                if (k < n && (page[k] == '"' || page[k] == '\'')) {
                    const size_t close = page.find(page[k], k + 1);
                    k = close == std::string_view::npos ? n : close + 1;
                } else {
                    while (k < n && !isAsciiSpace(page[k]) && page[k] != '>')
                        ++k;
                }
            }
            ++count;
            bool keep = count <= MaxTagAttributes;
            if (name == "hidden" && !keptHidden)
                keep = keptHidden = true;
            else if (name == "style" && !keptStyle)
                keep = keptStyle = true;
            if (!keep) {
                if (!dropped.empty() && dropped.back().second == begin)
                    dropped.back().second = k;
                else
                    dropped.emplace_back(begin, k);
            }
        }
    }
    if (dropped.empty())
        return;
    std::string storage;
    storage.reserve(page.size());
    size_t from = 0;
    for (const auto& [begin, end] : dropped) {
        storage.append(page.substr(from, begin - from));
        storage.push_back(' ');
        from = end;
    }
    storage.append(page.substr(from));
    text = std::move(storage);
}

// libxml2 reports a failed conversion on the generic error channel; here
// that is no news (a probe failed, or the bytes become U+FFFD).
void ignoreError(void* /*context*/, const char* /*message*/, ...) {}

// Sets the calling thread's generic error channel aside while it lives.
class QuietLibxmlErrors {
public:
    QuietLibxmlErrors() : m_function(xmlGenericError), m_context(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, ignoreError);
    }
    ~QuietLibxmlErrors() { xmlSetGenericErrorFunc(m_context, m_function); }
    QuietLibxmlErrors(const QuietLibxmlErrors&) = delete;
    QuietLibxmlErrors& operator=(const QuietLibxmlErrors&) = delete;

private:
    xmlGenericErrorFunc m_function;
    void* m_context;
};

// True when the parser's converter for `encoding` reads ASCII markup as it
// stands (so tags can be found in the bytes).
bool readsAsciiAsItIs(const QByteArray& encoding) {
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding.constData());
    if (!handler)
        return false;
    static const char probe[] = "<p a='1'>x</p>";
    const std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> in(xmlBufferCreate(),
                                                                  &xmlBufferFree);
    const std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> out(xmlBufferCreate(),
                                                                   &xmlBufferFree);
    xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(probe), sizeof probe - 1);
    xmlBufferGrow(out.get(), 256);
    const QuietLibxmlErrors quiet;
    const int written = xmlCharEncInFunc(handler, out.get(), in.get());
    xmlCharEncCloseFunc(handler);
    return written == static_cast<int>(sizeof probe - 1) &&
           std::memcmp(xmlBufferContent(out.get()), probe, sizeof probe - 1) == 0;
}

constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD"; // U+FFFD

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at s[k] (shortest form, no
// surrogate, at most U+10FFFF), or 0.
size_t wellFormedLength(std::string_view s, size_t k) {
    const auto at = [&](size_t i) {
        return k + i < s.size() ? static_cast<unsigned char>(s[k + i]) : 0;
    };
    const unsigned char c = at(0);
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return isContinuation(at(1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = c == 0xED ? 0x9F : 0xBF;
        return at(1) >= low && at(1) <= high && isContinuation(at(2)) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
        return at(1) >= low && at(1) <= high && isContinuation(at(2)) && isContinuation(at(3)) ? 4
                                                                                               : 0;
    }
    return 0;
}

// Appends `bytes` as well-formed UTF-8 without NUL: a byte that begins no
// well-formed sequence becomes U+FFFD, a NUL is dropped. The parser would
// read text with a malformed sequence as Latin-1 from there on, and it ends
// the page at a NUL (browsers show none).
void appendCleanUtf8(std::string_view bytes, std::string& out) {
    size_t k = 0;
    while (k < bytes.size()) {
        size_t run = k;
        size_t length = 0;
        while (run < bytes.size() && bytes[run] != '\0' &&
               (length = wellFormedLength(bytes, run)) != 0)
            run += length;
        out.append(bytes.substr(k, run - k));
        if (run >= bytes.size())
            break;
        if (bytes[run] != '\0')
            out.append(ReplacementCharacter);
        k = run + 1;
    }
}

// Appends `page`, in the encoding `handler` reads, as UTF-8 (as
// appendCleanUtf8 leaves it); bytes the converter refuses become U+FFFD.
void appendConverted(xmlCharEncodingHandler& handler, std::string_view page, std::string& out) {
    constexpr size_t Chunk = size_t{64} << 10;
    using Buffer = std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)>;
    const Buffer in(xmlBufferCreate(), &xmlBufferFree);
    const Buffer converted(xmlBufferCreate(), &xmlBufferFree);
    if (!in || !converted)
        return;
    const QuietLibxmlErrors quiet;
    size_t next = 0; // of the page, the first byte not yet in `in`
    while (next < page.size() || xmlBufferLength(in.get()) > 0) {
        // Topped up before it runs low, so that a sequence cut at the end of
        // `in` is never all that is left to convert while the page goes on.
        if (next < page.size() && static_cast<size_t>(xmlBufferLength(in.get())) < Chunk / 2) {
            const size_t n = std::min(Chunk, page.size() - next);
            if (xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(page.data() + next),
                             static_cast<int>(n)) != 0)
                return;
            next += n;
        }
        const int before = xmlBufferLength(in.get());
        xmlBufferEmpty(converted.get());
        const int written = xmlCharEncInFunc(&handler, converted.get(), in.get());
        if (written > 0)
            appendCleanUtf8(
                std::string_view(reinterpret_cast<const char*>(xmlBufferContent(converted.get())),
                                 static_cast<size_t>(written)),
                out);
        if (written <= 0 && xmlBufferLength(in.get()) == before) {
            // The first byte begins nothing the converter reads.
            xmlBufferShrink(in.get(), 1);
            out.append(ReplacementCharacter);
        }
    }
}

// The page as the parser reads it: UTF-8 as appendCleanUtf8 leaves it, of
// at most INT_MAX bytes. The parser is given only this, in a buffer of its
// own, with no converter: an empty page read in place with a converter was
// read past its end, and a page read in place was, near its end, taken for
// Latin-1 or read past its end when no NUL followed it.
std::string utf8ForParser(std::string_view page, const QByteArray& encoding) {
    std::string text;
    const std::unique_ptr<xmlCharEncodingHandler, decltype(&xmlCharEncCloseFunc)> handler(
        encoding.compare("utf-8", Qt::CaseInsensitive) == 0
            ? nullptr
            : xmlFindCharEncodingHandler(encoding.constData()),
        &xmlCharEncCloseFunc);
    if (handler) {
        text.reserve(page.size() + page.size() / 2);
        appendConverted(*handler, page, text);
    } else {
        text.reserve(page.size());
        appendCleanUtf8(page, text);
    }
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        size_t end = static_cast<size_t>(INT_MAX);
        while (end > 0 && isContinuation(static_cast<unsigned char>(text[end])))
            --end;
        text.resize(end);
    }
    return text;
}

struct SaxContext {
    TextBuilder builder;
    xmlParserCtxtPtr parser = nullptr;
    PageParseControl* control = nullptr;
    std::int64_t total = 0; // bytes of the page, for the control's progress
    unsigned events = 0;
};

// Every so many events: the progress, and a stop when asked.
void tick(SaxContext& c) {
    if (!c.control || (++c.events & 63) != 0)
        return;
    if (c.control->cancel.load(std::memory_order_relaxed)) {
        xmlStopParser(c.parser);
        return;
    }
    const xmlParserInputPtr input = c.parser->input;
    if (input && input->end > input->base)
        c.control->done.store(static_cast<std::int64_t>(
            static_cast<double>(input->cur - input->base) / (input->end - input->base) * c.total));
}

void onStart(void* context, const xmlChar* name, const xmlChar** attributes) {
    auto& c = *static_cast<SaxContext*>(context);
    c.builder.start(reinterpret_cast<const char*>(name),
                    reinterpret_cast<const char* const*>(attributes));
    tick(c);
}

void onEnd(void* context, const xmlChar* name) {
    auto& c = *static_cast<SaxContext*>(context);
    c.builder.end(reinterpret_cast<const char*>(name));
    tick(c);
}

void onCharacters(void* context, const xmlChar* text, int length) {
    auto& c = *static_cast<SaxContext*>(context);
    c.builder.characters(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    tick(c);
}

// The body text in UTF-8, from the parser's events (no tree is built).
std::string bodyTextUtf8(std::string_view page, QByteArray encoding, PageParseControl* control) {
    // The byte-order mark is no text; the encoding says what it said.
    std::string decoded;
    if (page.substr(0, 3) == "\xEF\xBB\xBF") {
        page.remove_prefix(3);
    } else if (page.substr(0, 2) == "\xFF\xFE" || page.substr(0, 2) == "\xFE\xFF") {
        // UTF-16 is made UTF-8 first, so that its tags can be found.
        const bool little = page[0] == '\xFF';
        page.remove_prefix(2);
        std::u16string units(page.size() / 2, u'\0');
        for (size_t k = 0; k < units.size(); ++k) {
            const auto lo = static_cast<unsigned char>(page[2 * k + (little ? 0 : 1)]);
            const auto hi = static_cast<unsigned char>(page[2 * k + (little ? 1 : 0)]);
            units[k] = static_cast<char16_t>(lo | (hi << 8));
        }
        decoded = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()))
                      .toUtf8()
                      .toStdString();
        page = decoded;
        encoding = "utf-8";
    }
    if (encoding.isEmpty() || !readsAsciiAsItIs(encoding))
        encoding = "utf-8";
    std::string text = utf8ForParser(page, encoding);
    std::string().swap(decoded);
    limitTagAttributes(text);
    if (text.empty())
        return {};

    xmlInitParser();
    const std::unique_ptr<xmlParserCtxt, decltype(&htmlFreeParserCtxt)> parser(htmlNewParserCtxt(),
                                                                               &htmlFreeParserCtxt);
    if (!parser)
        return {};
    SaxContext context;
    context.builder.reserve(text.size());
    context.parser = parser.get();
    context.control = control;
    context.total = control ? control->total.load() : 0;
    xmlSAXHandler& sax = *parser->sax;
    sax = {};
    sax.startElement = onStart;
    sax.endElement = onEnd;
    sax.characters = onCharacters;
    sax.cdataBlock = onCharacters;
    sax.initialized = 1;
    parser->userData = &context;
    htmlCtxtUseOptions(parser.get(), HTML_PARSE_RECOVER | HTML_PARSE_NOERROR |
                                         HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                         HTML_PARSE_IGNORE_ENC | HTML_PARSE_NODEFDTD);
    // A copy of the parser's own (see utf8ForParser); ours goes at once.
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateMem(
        text.data(), static_cast<int>(text.size()), XML_CHAR_ENCODING_NONE);
    std::string().swap(text);
    if (!buffer)
        return {};
    xmlParserInputPtr input = xmlNewIOInputStream(parser.get(), buffer, XML_CHAR_ENCODING_NONE);
    if (!input) {
        xmlFreeParserInputBuffer(buffer);
        return {};
    }
    inputPush(parser.get(), input);
    // UTF-8 with no converter; the page's own <meta> is ignored.
    xmlSwitchEncoding(parser.get(), XML_CHAR_ENCODING_UTF8);
    htmlParseDocument(parser.get());
    if (control && control->cancel.load())
        return {};
    return context.builder.take();
}

} // namespace

QByteArray charsetOfContentType(const QByteArray& contentType) {
    return charsetParameter(
               std::string_view(contentType.constData(), static_cast<size_t>(contentType.size())))
        .trimmed();
}

QByteArray prescanMetaCharset(std::string_view page) {
    const std::string_view s = page.substr(0, std::min<size_t>(page.size(), 1024));
    size_t k = 0;
    while (k < s.size()) {
        if (s.substr(k, 4) == "<!--") {
            const size_t end = s.find("-->", k + 4);
            if (end == std::string_view::npos)
                return {};
            k = end + 3;
            continue;
        }
        if (s[k] != '<') {
            ++k;
            continue;
        }
        const std::string head = lowered(s.substr(k, 6));
        if (head.size() == 6 && head.compare(0, 5, "<meta") == 0 &&
            (isAsciiSpace(head[5]) || head[5] == '/')) {
            size_t a = k + 5;
            Attribute attribute;
            QByteArray charset;
            bool contentType = false;
            QByteArray content;
            while (nextAttribute(s, a, attribute)) {
                if (attribute.name == "charset" && charset.isEmpty())
                    charset = QByteArray::fromStdString(attribute.value);
                else if (attribute.name == "http-equiv")
                    contentType = lowered(attribute.value) == "content-type";
                else if (attribute.name == "content")
                    content = QByteArray::fromStdString(attribute.value);
            }
            if (!charset.isEmpty())
                return charset.trimmed();
            if (contentType && !content.isEmpty()) {
                const QByteArray fromContent = charsetParameter(
                    std::string_view(content.constData(), static_cast<size_t>(content.size())));
                if (!fromContent.isEmpty())
                    return fromContent.trimmed();
            }
            k = a + 1;
            continue;
        }
        // Any other tag, end tag or declaration: skip to its end.
        const size_t end = s.find('>', k + 1);
        if (end == std::string_view::npos)
            return {};
        k = end + 1;
    }
    return {};
}

QByteArray decidePageEncoding(std::string_view page, const QByteArray& contentType) {
    if (page.substr(0, 3) == "\xEF\xBB\xBF")
        return "utf-8";
    if (page.substr(0, 2) == "\xFF\xFE")
        return "utf-16le";
    if (page.substr(0, 2) == "\xFE\xFF")
        return "utf-16be";
    for (const QByteArray& label : {charsetOfContentType(contentType), prescanMetaCharset(page)}) {
        QByteArray usable = usableEncoding(label);
        if (usable.startsWith("utf-16"))
            usable = "utf-8"; // bytes readable as ASCII cannot be UTF-16
        if (!usable.isEmpty())
            return usable;
    }
    const QByteArray verdict = runCharsetDetector(page);
    if (verdict == "ASCII")
        return "utf-8";
    if (QByteArray usable = usableEncoding(verdict); !usable.isEmpty())
        return usable;
    return "windows-1251";
}

void prepareHtmlParser() {
    xmlInitParser();
}

QString pageBodyText(std::string_view page, const QByteArray& encoding) {
    return QString::fromStdString(bodyTextUtf8(page, encoding, nullptr));
}

std::string pageBodyTextUtf8(std::string_view page, const QByteArray& encoding) {
    return bodyTextUtf8(page, encoding, nullptr);
}

std::string pageTextForReader(std::string_view page, const QByteArray& contentType,
                              PageParseControl* control) {
    const std::string utf8 = bodyTextUtf8(page, decidePageEncoding(page, contentType), control);
    // To code page 1251 a line at a time, each line ending in CR LF.
    std::string text;
    text.reserve(utf8.size() + utf8.size() / 16);
    for (size_t k = 0; k < utf8.size();) {
        const size_t end = std::min(utf8.find('\n', k), utf8.size());
        text += toCp1251(QString::fromUtf8(utf8.data() + k, static_cast<qsizetype>(end - k)));
        if (end < utf8.size())
            text += "\r\n";
        k = end + 1;
    }
    return text;
}

} // namespace tvx::intake
