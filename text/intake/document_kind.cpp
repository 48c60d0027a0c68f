#include "text/intake/document_kind.h"

#include "common/translation.h"

namespace tvx::intake {

QString upperExtension(const QString& name) {
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return {};
    return name.mid(dot).toUpper();
}

bool IsHtmlKind(const QString& e) {
    return e.contains(QLatin1String(".HTM")) || e.contains(QLatin1String(".SHTM")) ||
           e.contains(QLatin1String(".PHP"));
}

DocumentKind kindOfDocument(const QString& name) {
    const QString e = upperExtension(name);
    // Kinds told by two extensions ("book.fb2.zip").
    const QString upper = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).toUpper();
    for (const char* twice : {".TXT.GZ", ".TXT.BZ2", ".TXT.XZ"})
        if (upper.endsWith(QLatin1String(twice)))
            return DocumentKind::CompressedText;
    if (upper.endsWith(QLatin1String(".FB2.ZIP")) || e == QLatin1String(".FB2") ||
        e == QLatin1String(".FBZ"))
        return DocumentKind::Fb2;
    if (e == QLatin1String(".EPUB"))
        return DocumentKind::Epub;
    if (e == QLatin1String(".PDF"))
        return DocumentKind::Pdf;
    if (e == QLatin1String(".DOC") || e == QLatin1String(".RTF") || e == QLatin1String(".DOCX") ||
        e == QLatin1String(".ODT"))
        return DocumentKind::WordProcessor;
    // XHTML is a web page too: the page parser reads it, and the desktop
    // entry offers the reader for it.
    if (IsHtmlKind(e) || e.startsWith(QLatin1String(".XHTM")))
        return DocumentKind::WebPage;
    if (e == QLatin1String(".TXT"))
        return DocumentKind::PlainText;
    if (name == TempTextDocument)
        return DocumentKind::None;
    // A web address names a page whatever its path looks like ("/docs/").
    if (name.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        name.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return DocumentKind::WebPage;
    return DocumentKind::Unknown;
}

QString DocumentFilterEntry::qtFilter() const {
    QString list = patterns;
    list.replace(QLatin1Char(';'), QLatin1Char(' '));
    return description + QLatin1String(" (") + list + QLatin1Char(')');
}

DocumentFilterEntry DocumentFilter() {
    return {TranslateText(QStringLiteral("Текст в файлах")) +
                QStringLiteral(" TXT,DOC,DOCX,ODT,RTF,HTML,SHML,PHP,EPUB,FB2,PDF,TXT.GZ"),
            QStringLiteral("*.txt;*.doc;*.docx;*.odt;*.rtf;*.htm*;*.SHTM*;*.PHP*;*.epub;*.fb2;"
                           "*.fb2.zip;*.fbz;*.pdf;*.txt.gz;*.txt.bz2;*.txt.xz")};
}

} // namespace tvx::intake
