#pragma once
// EPUB books (EPUB 2 and 3): the ZIP container, "META-INF/container.xml",
// the package document it names, and the package's spine in its order; each
// XHTML item's body text is taken as a web page's (see html_text.h), so
// scripts, styles and hidden elements stay out the same way. The book's
// title comes first; items the spine marks as not linear (notes, say) come
// after the others. A book whose "META-INF/encryption.xml" names an item of
// the spine is refused: its text is locked (fonts alone may be obfuscated).

#include "text/intake/book_text.h"

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::intake {

// What the package document says about the reading order.
struct EpubPackage {
    QString title;
    std::vector<std::string> spine; // paths inside the container, in reading order
};

// Reads the package document `opf`, found at `opfPath` in the container.
// False for a document that is not well-formed XML.
bool readEpubPackage(std::string_view opf, std::string_view opfPath, EpubPackage& package);

// The path of the package document named by `container` (container.xml),
// empty when it names none; `wellFormed` (may be null) tells whether it
// was XML at all.
std::string epubRootFile(std::string_view container, bool* wellFormed = nullptr);

// The paths that `encryption` (encryption.xml) names as encrypted, fonts
// under an obfuscation algorithm left out. False when it is not XML.
bool epubEncryptedPaths(std::string_view encryption, std::vector<std::string>& paths);

// The path `href` (percent-encoded, perhaps with a fragment) relative to the
// folder of `base`, with "." and ".." resolved; empty when it leaves the
// container.
std::string resolveEpubPath(std::string_view base, std::string_view href);

// The text of the EPUB book `document` into `out`, with `window` showing
// the spine items done.
BookResult convertEpub(const QString& document, BookText& out,
                       PreparationProgress* window = nullptr);

} // namespace tvx::intake
