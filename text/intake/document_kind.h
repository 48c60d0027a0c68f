#pragma once
// Which path a document takes through intake, told by its file-name extension.

#include <QString>

namespace tvx::intake {

enum class DocumentKind {
    None,          // "#TempTextInFile": the existing text buffer file is opened unchanged
    Unknown,       // a kind intake cannot read: refused, the reader left as it was
    WordProcessor, // DOC, RTF, DOCX, ODT: converted by the word processor
    WebPage,       // HTM, HTML, SHTM, SHTML, PHP (anywhere in the extension), and any
                   // http or https address of no other kind
    PlainText,     // TXT
    // Books and papers, each read by its own reader into Unicode text.
    Epub,           // EPUB
    Fb2,            // FB2, FB2.ZIP, FBZ
    Pdf,            // PDF
    CompressedText, // TXT.GZ, TXT.BZ2, TXT.XZ: unpacked, then as TXT
};

// The extension of `name` in upper case: from the last full stop of its last
// path element, that stop included; empty when there is none.
QString upperExtension(const QString& name);

// True when the upper-case extension `e` contains ".HTM", ".SHTM" or ".PHP".
bool IsHtmlKind(const QString& e);

// The document name under which a sender's text already stands in the text
// buffer file.
inline const QString TempTextDocument = QStringLiteral("#TempTextInFile");

// True for the books and papers (Epub, Fb2, Pdf, CompressedText).
inline bool isBookKind(DocumentKind kind) {
    return kind == DocumentKind::Epub || kind == DocumentKind::Fb2 || kind == DocumentKind::Pdf ||
           kind == DocumentKind::CompressedText;
}

// The kind of a document named `name`.
DocumentKind kindOfDocument(const QString& name);

// The open dialog's single entry.
struct DocumentFilterEntry {
    QString description; // "Текст в файлах" (translated), then the list of kinds
    QString patterns;    // "*.txt;*.doc;…", separated by ";"
    // The entry in the form of a Qt file dialog: "DESCRIPTION (*.txt *.doc …)".
    QString qtFilter() const;
};

// The entry, its label passed through TranslateText.
DocumentFilterEntry DocumentFilter();

} // namespace tvx::intake
