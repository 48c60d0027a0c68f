#include "text/intake/epub_text.h"

#include "text/intake/html_text.h"
#include "text/intake/zip_container.h"

#include <QByteArray>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

namespace tvx::intake {
namespace {

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// The small XML documents of the container, as a tree: no outside DTD, no
// network, entities left unexpanded. Null when not well-formed.
Doc parseXml(std::string_view bytes) {
    if (bytes.size() > static_cast<size_t>(INT_MAX))
        return nullptr;
    xmlInitParser();
    xmlResetLastError();
    return Doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// The reason for an XML document of the container that parseXml refused.
BookResult xmlFailure(const char* path) {
    const xmlError* error = xmlGetLastError();
    return BookResult::failure(book_reason::XmlError,
                               QLatin1Char(' ') + QString::number(error ? error->line : 0) +
                                   QStringLiteral(" (") + QString::fromUtf8(path) +
                                   QStringLiteral(")."));
}

bool named(const xmlNode* n, const char* localName) {
    return n->type == XML_ELEMENT_NODE && n->name &&
           std::strcmp(reinterpret_cast<const char*>(n->name), localName) == 0;
}

std::string property(const xmlNode* n, const char* name) {
    for (const xmlAttr* a = n->properties; a; a = a->next) {
        if (a->name && std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0) {
            xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
            std::string s = value ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
            return s;
        }
    }
    return {};
}

QString textOf(const xmlNode* n) {
    xmlChar* value = xmlNodeGetContent(n);
    QString s = QString::fromUtf8(value ? reinterpret_cast<const char*>(value) : "");
    xmlFree(value);
    return s.simplified();
}

// Every element below `n` (depth first, in document order) with that name.
template <typename Visit> void eachElement(const xmlNode* n, const char* localName, Visit&& visit) {
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next) {
        if (named(c, localName))
            visit(c);
        if (c->type == XML_ELEMENT_NODE)
            eachElement(c, localName, visit);
    }
}

const xmlNode* firstElement(const xmlNode* n, const char* localName) {
    const xmlNode* found = nullptr;
    eachElement(n, localName, [&found](const xmlNode* e) {
        if (!found)
            found = e;
    });
    return found;
}

// The encoding an XHTML item is read in: its XML declaration's, else its
// <meta>'s, else UTF-8 (XML's own default). A byte-order mark is honoured
// by the page reader itself.
QByteArray xhtmlEncoding(std::string_view page) {
    if (page.substr(0, 5) == "<?xml") {
        const std::string_view decl = page.substr(0, page.find("?>"));
        const size_t at = decl.find("encoding");
        if (at != std::string_view::npos) {
            size_t k = decl.find_first_of("\"'", at);
            if (k != std::string_view::npos) {
                const size_t end = decl.find(decl[k], k + 1);
                if (end != std::string_view::npos)
                    return QByteArray(decl.data() + k + 1, static_cast<qsizetype>(end - k - 1))
                        .toLower();
            }
        }
    }
    const QByteArray meta = prescanMetaCharset(page);
    return meta.isEmpty() ? QByteArray("utf-8") : meta.toLower();
}

} // namespace

std::string resolveEpubPath(std::string_view base, std::string_view href) {
    std::string_view h = href.substr(0, href.find('#'));
    if (h.empty() || h.find(':') != std::string_view::npos)
        return {}; // a fragment alone or an outside address
    const QByteArray decoded =
        QByteArray::fromPercentEncoding(QByteArray(h.data(), static_cast<qsizetype>(h.size())));
    std::string joined;
    if (!decoded.startsWith('/')) {
        const size_t slash = base.rfind('/');
        if (slash != std::string_view::npos)
            joined.assign(base.substr(0, slash + 1));
    }
    joined += decoded.toStdString();
    std::vector<std::string> parts;
    size_t k = 0;
    while (k <= joined.size()) {
        const size_t end = std::min(joined.find('/', k), joined.size());
        const std::string part = joined.substr(k, end - k);
        if (part == "..") {
            if (parts.empty())
                return {};
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        k = end + 1;
    }
    std::string path;
    for (const std::string& p : parts)
        path += (path.empty() ? "" : "/") + p;
    return path;
}

std::string epubRootFile(std::string_view container, bool* wellFormed) {
    const Doc doc = parseXml(container);
    if (wellFormed)
        *wellFormed = doc != nullptr;
    if (!doc)
        return {};
    std::string first;
    std::string package;
    eachElement(reinterpret_cast<const xmlNode*>(doc.get()), "rootfile", [&](const xmlNode* r) {
        const std::string path = property(r, "full-path");
        if (first.empty())
            first = path;
        if (package.empty() && property(r, "media-type") == "application/oebps-package+xml")
            package = path;
    });
    return resolveEpubPath({}, package.empty() ? first : package);
}

bool epubEncryptedPaths(std::string_view encryption, std::vector<std::string>& paths) {
    paths.clear();
    const Doc doc = parseXml(encryption);
    if (!doc)
        return false;
    eachElement(reinterpret_cast<const xmlNode*>(doc.get()), "EncryptedData",
                [&](const xmlNode* data) {
                    std::string algorithm;
                    if (const xmlNode* method = firstElement(data, "EncryptionMethod"))
                        algorithm = property(method, "Algorithm");
                    // Font obfuscation hides nothing of the text.
                    if (algorithm == "http://www.idpf.org/2008/embedding" ||
                        algorithm == "http://ns.adobe.com/pdf/enc#RC")
                        return;
                    if (const xmlNode* reference = firstElement(data, "CipherReference"))
                        paths.push_back(resolveEpubPath({}, property(reference, "URI")));
                });
    return true;
}

bool readEpubPackage(std::string_view opf, std::string_view opfPath, EpubPackage& package) {
    package = {};
    const Doc doc = parseXml(opf);
    if (!doc)
        return false;
    const auto* root = reinterpret_cast<const xmlNode*>(doc.get());
    if (const xmlNode* metadata = firstElement(root, "metadata"))
        if (const xmlNode* title = firstElement(metadata, "title"))
            package.title = textOf(title);
    struct Item {
        std::string id, path;
    };
    std::vector<Item> items;
    if (const xmlNode* manifest = firstElement(root, "manifest"))
        eachElement(manifest, "item", [&](const xmlNode* item) {
            const std::string type = property(item, "media-type");
            if (type == "application/xhtml+xml" || type == "text/html")
                items.push_back(
                    {property(item, "id"), resolveEpubPath(opfPath, property(item, "href"))});
        });
    std::vector<std::string> linear;
    std::vector<std::string> aside;
    if (const xmlNode* spine = firstElement(root, "spine"))
        eachElement(spine, "itemref", [&](const xmlNode* ref) {
            const std::string id = property(ref, "idref");
            const auto item = std::find_if(items.begin(), items.end(),
                                           [&id](const Item& i) { return i.id == id; });
            if (item == items.end() || item->path.empty())
                return;
            (property(ref, "linear") == "no" ? aside : linear).push_back(item->path);
        });
    package.spine = std::move(linear);
    package.spine.insert(package.spine.end(), aside.begin(), aside.end());
    return true;
}

BookResult convertEpub(const QString& document, BookText& out, PreparationProgress* window) {
    PreparationScope scope(window);
    UnpackBudget budget;
    ZipContainer zip(budget);
    if (BookResult opened = zip.open(document); !opened.ok)
        return opened;
    std::string bytes;
    const std::int64_t containerIndex = zip.find("META-INF/container.xml");
    if (containerIndex < 0)
        return BookResult::failure(book_reason::NotEpub);
    if (BookResult read = zip.readAll(containerIndex, bytes); !read.ok)
        return read;
    bool wellFormed = true;
    const std::string opfPath = epubRootFile(bytes, &wellFormed);
    if (!wellFormed)
        return xmlFailure("META-INF/container.xml");
    const std::int64_t opfIndex = opfPath.empty() ? -1 : zip.find(opfPath);
    if (opfIndex < 0)
        return BookResult::failure(book_reason::NotEpub);

    std::vector<std::string> encrypted;
    if (const std::int64_t e = zip.find("META-INF/encryption.xml"); e >= 0) {
        if (BookResult read = zip.readAll(e, bytes); !read.ok)
            return read;
        if (!epubEncryptedPaths(bytes, encrypted))
            return xmlFailure("META-INF/encryption.xml");
    }
    if (BookResult read = zip.readAll(opfIndex, bytes); !read.ok)
        return read;
    EpubPackage package;
    if (!readEpubPackage(bytes, opfPath, package))
        return xmlFailure(opfPath.c_str());
    for (const std::string& path : package.spine)
        if (std::find(encrypted.begin(), encrypted.end(), path) != encrypted.end())
            return BookResult::failure(book_reason::EncryptedBook);

    if (!out.line(package.title))
        return BookResult::failure(book_reason::CannotWrite);
    const auto count = static_cast<std::int64_t>(package.spine.size());
    for (std::int64_t k = 0; k < count; ++k) {
        scope.progress(k, count);
        const std::int64_t index = zip.find(package.spine[static_cast<size_t>(k)]);
        if (index < 0)
            continue; // an item the package names but the container lacks
        if (BookResult read = zip.readAll(index, bytes); !read.ok)
            return read;
        if (!out.lineUtf8(pageBodyTextUtf8(bytes, xhtmlEncoding(bytes))))
            return BookResult::failure(book_reason::CannotWrite);
    }
    scope.progress(count, count);
    return BookResult::done();
}

} // namespace tvx::intake
