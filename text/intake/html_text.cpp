#include "text/intake/html_text.h"

#include "text/intake/cp1251.h"
#include "text/intake/plain_text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/encoding.h>
#include <libxml/tree.h>
#include <memory>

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

// Builds the rendered text of a tree, after the rules of innerText.
class TextBuilder {
public:
    QString take() { return std::move(m_out); }

    void walk(xmlNode* node, bool pre) {
        for (xmlNode* n = node; n; n = n->next) {
            if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
                text(reinterpret_cast<const char*>(n->content), pre);
            } else if (n->type == XML_ELEMENT_NODE) {
                element(n, pre);
            }
        }
    }

private:
    static bool hidden(xmlNode* n, const std::string& name) {
        static const char* const skipped[] = {
            "head",   "script", "style", "noscript", "template", "title",  "iframe", "textarea",
            "select", "object", "embed", "audio",    "video",    "canvas", "map",    "datalist"};
        for (const char* s : skipped)
            if (name == s)
                return true;
        if (xmlHasProp(n, reinterpret_cast<const xmlChar*>("hidden")))
            return true;
        if (xmlChar* style = xmlGetProp(n, reinterpret_cast<const xmlChar*>("style"))) {
            std::string compact;
            for (const char* p = reinterpret_cast<const char*>(style); *p; ++p)
                if (!isAsciiSpace(*p))
                    compact.push_back(lower(*p));
            xmlFree(style);
            if (compact.find("display:none") != std::string::npos ||
                compact.find("visibility:hidden") != std::string::npos)
                return true;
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
        for (const char* b : blocks)
            if (name == b)
                return 1;
        return 0;
    }

    void element(xmlNode* n, bool pre) {
        const std::string name = lowered(reinterpret_cast<const char*>(n->name));
        if (hidden(n, name))
            return;
        if (name == "br") {
            flushBreaks();
            m_out.append(QLatin1Char('\n'));
            m_pendingSpace = false;
            return;
        }
        if (name == "td" || name == "th") {
            for (xmlNode* p = n->prev; p; p = p->prev) {
                if (p->type != XML_ELEMENT_NODE)
                    continue;
                const std::string prevName = lowered(reinterpret_cast<const char*>(p->name));
                if (prevName == "td" || prevName == "th")
                    raw(QStringLiteral("\t"));
                break;
            }
        }
        const int breaks = blockBreaks(name);
        requireBreaks(breaks);
        const bool inPre =
            pre || name == "pre" || name == "listing" || name == "xmp" || name == "plaintext";
        walk(n->children, inPre);
        requireBreaks(breaks);
    }

    void text(const char* utf8, bool pre) {
        if (!utf8)
            return;
        if (pre) {
            raw(QString::fromUtf8(utf8));
            return;
        }
        const char* p = utf8;
        while (*p) {
            if (isAsciiSpace(*p)) {
                if (!atLineStart())
                    m_pendingSpace = true;
                ++p;
                continue;
            }
            const char* start = p;
            while (*p && !isAsciiSpace(*p))
                ++p;
            word(QString::fromUtf8(start, static_cast<qsizetype>(p - start)));
        }
    }

    bool atLineStart() const {
        return m_pendingBreaks > 0 || m_out.isEmpty() || m_out.back() == QLatin1Char('\n');
    }

    void requireBreaks(int count) {
        if (count <= 0)
            return;
        m_pendingBreaks = std::max(m_pendingBreaks, count);
        m_pendingSpace = false;
    }

    // Breaks asked for at the very start of the text are dropped.
    void flushBreaks() {
        if (m_pendingBreaks > 0 && !m_out.isEmpty()) {
            int have = 0; // line breaks already at the end count towards them
            for (qsizetype k = m_out.size() - 1; k >= 0 && m_out.at(k) == QLatin1Char('\n'); --k)
                ++have;
            for (int k = have; k < m_pendingBreaks; ++k)
                m_out.append(QLatin1Char('\n'));
        }
        m_pendingBreaks = 0;
    }

    void word(const QString& w) {
        flushBreaks();
        if (m_pendingSpace && !m_out.isEmpty() && m_out.back() != QLatin1Char('\n'))
            m_out.append(QLatin1Char(' '));
        m_pendingSpace = false;
        m_out.append(w);
    }

    void raw(const QString& s) {
        if (s.isEmpty())
            return;
        flushBreaks();
        if (m_pendingSpace && !m_out.isEmpty() && m_out.back() != QLatin1Char('\n'))
            m_out.append(QLatin1Char(' '));
        m_pendingSpace = false;
        m_out.append(s);
    }

    QString m_out;
    int m_pendingBreaks = 0;
    bool m_pendingSpace = false;
};

xmlNode* childElement(xmlNode* parent, const char* name) {
    for (xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && lowered(reinterpret_cast<const char*>(n->name)) == name)
            return n;
    return nullptr;
}

} // namespace

QByteArray CharsetOfContentType(const QByteArray& contentType) {
    return charsetParameter(
               std::string_view(contentType.constData(), static_cast<size_t>(contentType.size())))
        .trimmed();
}

QByteArray PrescanMetaCharset(std::string_view page) {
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

QByteArray DecidePageEncoding(std::string_view page, const QByteArray& contentType) {
    if (page.substr(0, 3) == "\xEF\xBB\xBF")
        return "utf-8";
    if (page.substr(0, 2) == "\xFF\xFE")
        return "utf-16le";
    if (page.substr(0, 2) == "\xFE\xFF")
        return "utf-16be";
    for (const QByteArray& label : {CharsetOfContentType(contentType), PrescanMetaCharset(page)}) {
        QByteArray usable = usableEncoding(label);
        if (usable.startsWith("utf-16"))
            usable = "utf-8"; // bytes readable as ASCII cannot be UTF-16
        if (!usable.isEmpty())
            return usable;
    }
    const QByteArray verdict = DetectCharset(page);
    if (verdict == "ASCII")
        return "utf-8";
    if (const QByteArray usable = usableEncoding(verdict); !usable.isEmpty())
        return usable;
    return "windows-1251";
}

QString PageBodyText(std::string_view page, const QByteArray& encoding) {
    // The byte-order mark is no text; the encoding says what it said.
    if (page.substr(0, 3) == "\xEF\xBB\xBF")
        page.remove_prefix(3);
    else if (page.substr(0, 2) == "\xFF\xFE" || page.substr(0, 2) == "\xFE\xFF")
        page.remove_prefix(2);
    if (page.size() > static_cast<size_t>(INT_MAX))
        page = page.substr(0, static_cast<size_t>(INT_MAX));
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                        HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC;
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr,
                       encoding.isEmpty() ? nullptr : encoding.constData(), options),
        &xmlFreeDoc);
    if (!doc)
        return {};
    xmlNode* root = xmlDocGetRootElement(doc.get());
    TextBuilder builder;
    if (xmlNode* body = childElement(root, "body")) {
        builder.walk(body->children, false);
    } else if (xmlNode* frames = childElement(root, "frameset")) {
        builder.walk(frames->children, false);
    } else if (root) {
        builder.walk(root->children, false); // "head" is skipped there
    }
    QString text = builder.take();
    while (!text.isEmpty() && text.back() == QLatin1Char('\n'))
        text.chop(1);
    return text;
}

std::string PageTextForReader(std::string_view page, const QByteArray& contentType) {
    const std::string bytes = ToCp1251(PageBodyText(page, DecidePageEncoding(page, contentType)));
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 16);
    for (char c : bytes) {
        if (c == '\n')
            text += "\r\n";
        else
            text.push_back(c);
    }
    return text;
}

} // namespace tvx::intake
