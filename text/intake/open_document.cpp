#include "text/intake/open_document.h"

#include "common/product_key.h"
#include "common/translation.h"
#include "text/intake/document_kind.h"
#include "text/intake/intake_module.h"
#include "text/intake/line_steps.h"
#include "text/intake/marked_text.h"
#include "text/intake/plain_text.h"
#include "text/intake/web_page_loader.h"
#include "text/intake/work_file.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

namespace tvx::intake {
namespace {

std::string fileNameBytes(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

void call(const std::function<void()>& hook) {
    if (hook)
        hook();
}

IntakeOutcome failed(IntakeContext& c, const QString& d, const QString& cause) {
    c.ui.showReadError(TranslateText(ReadErrorCaption),
                       TranslateText(cause) + QStringLiteral(":\n") + d);
    return IntakeOutcome::Failed;
}

const QString CannotConvert = QStringLiteral("Не удалось преобразовать документ");

// A book refused: the document, then why.
IntakeOutcome failedBook(IntakeContext& c, const QString& d, const BookResult& why) {
    c.ui.showReadError(TranslateText(ReadErrorCaption),
                       TranslateText(CannotConvert) + QStringLiteral(":\n") + d +
                           QLatin1Char('\n') + TranslateText(why.reason) + why.detail);
    return IntakeOutcome::Failed;
}
const QString NoConverter = QStringLiteral("Не найден конвертер документов (LibreOffice)");
const QString CannotLoadPage = QStringLiteral("Не удалось загрузить страницу");
const QString TooLarge = QStringLiteral("Документ слишком велик для чтения");
const QString UnknownKind = QStringLiteral("Этот вид документов не поддерживается");
const QString NotFound = QStringLiteral("Документ не найден");
const QString NotAText = QStringLiteral("Документ не является текстом");
const QString NoModule = QStringLiteral("Не удалось загрузить модуль чтения книг и веб-страниц");

bool isWebAddress(const QString& d) {
    return d.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           d.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Books, papers and web pages (also documents at a web address, which the
// page loader downloads) are read by the intake module.
bool needsModule(DocumentKind kind, const QString& d) {
    return isBookKind(kind) || kind == DocumentKind::WebPage || isWebAddress(d);
}

// The start of a text file shows text (or cannot be read: normalisation
// then says so).
bool looksLikeText(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray head = file.read(64 << 10);
    const std::string_view bytes(head.constData(), static_cast<size_t>(head.size()));
    return plainTextEncodingOf(bytes.substr(0, 2)) == PlainTextEncoding::Utf16 ||
           !looksBinary(bytes);
}

// A ".doc" or ".rtf" that holds plain text, with no header of a
// word-processor file: read as the text it is.
bool holdsPlainText(const QString& d) {
    const QString e = upperExtension(d);
    if (e != QLatin1String(".DOC") && e != QLatin1String(".RTF"))
        return false;
    QFile file(d);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(64 << 10);
    if (head.isEmpty() || head.startsWith("\xD0\xCF\x11\xE0") || // compound file
        head.startsWith("{\\rt") || head.startsWith("PK\x03\x04") ||
        head.startsWith("\xDB\xA5") ||  // Word 2
        head.trimmed().startsWith('<')) // XML and HTML saved as documents
        return false;
    return !looksBinary(std::string_view(head.constData(), static_cast<size_t>(head.size())));
}

} // namespace

WebPageResult HeadlessIntakeUi::LoadWebPageText(const QString& d, const QString& out) {
    WebPageLoader loader;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&loader, &WebPageLoader::finished, &loop, [&](bool loaded) {
        ok = loaded;
        loop.quit();
    });
    loader.start(d, m_pageTimeoutMs > 0 ? m_pageTimeoutMs : converterTimeoutSetting());
    loop.exec();
    if (!ok || !writeOneLine(out, loader.text()))
        return WebPageResult::Failed;
    return WebPageResult::Loaded;
}

WebPageResult IntakeUi::downloadDocument(const QString& d, const QString& out) {
    WebPageLoader loader;
    loader.setRawDownload(true);
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&loader, &WebPageLoader::finished, &loop, [&](bool loaded) {
        ok = loaded;
        loop.quit();
    });
    loader.start(d, converterTimeoutSetting());
    loop.exec();
    if (!ok)
        return WebPageResult::Failed;
    WorkFile file(out);
    if (!file.open() ||
        !file.write(loader.text().data(), static_cast<qint64>(loader.text().size())) ||
        !file.commit())
        return WebPageResult::Failed;
    return WebPageResult::Loaded;
}

void HeadlessIntakeUi::showReadError(const QString& caption, const QString& text) {
    m_lastError = caption + QLatin1Char(' ') + text;
}

IntakeOutcome OpenDocument(const QString& d, const QString& x, IntakeContext& c) {
    DocumentKind kind = kindOfDocument(d);
    // Refused before the panel stops: the reader goes on with its text.
    if (kind == DocumentKind::Unknown)
        return failed(c, d, UnknownKind);
    // Without the module such a document cannot be read at all: said before
    // the reader's text is touched, with the loader's reason.
    if (needsModule(kind, d) && !intakeModule()) {
        c.ui.showReadError(TranslateText(ReadErrorCaption),
                           TranslateText(NoModule) + QStringLiteral(":\n") + d + QLatin1Char('\n') +
                               intakeModuleError());
        return IntakeOutcome::Failed;
    }
    // A text or a word-processor file at a web address is downloaded first,
    // then read as that kind.
    QString source = d;
    if (isWebAddress(d) && kind != DocumentKind::WebPage) {
        source = c.files.dataFolder + QStringLiteral("/dbufer") + upperExtension(d).toLower();
        switch (c.ui.downloadDocument(d, source)) {
        case WebPageResult::Cancelled:
            return IntakeOutcome::Cancelled;
        case WebPageResult::Failed:
            return failed(c, d, CannotLoadPage);
        case WebPageResult::Loaded:
            break;
        }
    }
    const bool local = kind != DocumentKind::None && kind != DocumentKind::WebPage;
    if (local && !QFileInfo(source).isFile())
        return failed(c, d, NotFound);
    if (isBookKind(kind)) {
        // Converted into the work files before the panel stops: a refused
        // book leaves the reader reading its text.
        BookOptions options{c.rightToLeft, c.pdf};
        if (options.pdf.timeoutMs <= 0)
            options.pdf.timeoutMs = converterTimeoutSetting();
        if (BookResult book = intakeModule()->convertBook(kind, source, c.files, options,
                                                          c.ui.preparationWindow());
            !book.ok)
            return failedBook(c, d, book);
    }
    if (kind == DocumentKind::WordProcessor && holdsPlainText(source))
        kind = DocumentKind::PlainText;
    if (kind == DocumentKind::PlainText) {
        // Refused before a byte is converted: the reader takes no longer
        // text, and reading it all first would only keep the user waiting.
        if (QFileInfo(source).size() > WorkFile::MaxBytes)
            return failed(c, d, TooLarge);
        if (!looksLikeText(source))
            return failed(c, d, NotAText);
    }
    call(c.panel.StopReading);
    call(c.panel.ResetText);
    const QString textFile = c.files.TextBufferFile(x);
    c.reader.CloseText();
    c.reader.setFileName(fileNameBytes(textFile));

    const QString converted = c.files.ConvertedBufferFile();
    switch (kind) {
    case DocumentKind::WordProcessor: {
        WordProcessorOptions options = c.wordProcessor;
        if (options.profileFolder.isEmpty())
            options.profileFolder = c.files.dataFolder + QStringLiteral("/temp/office-profile");
        if (options.timeoutMs <= 0)
            options.timeoutMs = converterTimeoutSetting();
        WordProcessorFailure why = WordProcessorFailure::None;
        const QString unicode = c.files.UnicodeBufferFile();
        if (!ConvertWithWordProcessor(source, unicode, options, &why))
            return failed(c, d,
                          why == WordProcessorFailure::NoConverter ? NoConverter : CannotConvert);
        PreparationProgress* window = c.ui.preparationWindow();
        const bool ok = c.rightToLeft
                            ? ConvertUnicodeFile(unicode, c.files.MarkedBufferFile(), window) &&
                                  ReverseLineWords(c.files.MarkedBufferFile(), converted)
                            : ConvertUnicodeFile(unicode, converted, window);
        if (!ok || !NormalizeTextFile(converted, textFile))
            return failed(c, d, CannotConvert);
        break;
    }
    case DocumentKind::WebPage:
        switch (c.ui.LoadWebPageText(d, converted)) {
        case WebPageResult::Cancelled:
            return IntakeOutcome::Cancelled;
        case WebPageResult::Failed:
            return failed(c, d, CannotLoadPage);
        case WebPageResult::Loaded:
            break;
        }
        if (!NormalizeTextFile(converted, textFile))
            return failed(c, d, CannotConvert);
        break;
    case DocumentKind::PlainText: {
        // Decoded and normalised straight into the reader's file.
        PlainTextEncoding encoding = PlainTextEncoding::AsIs;
        // The converted buffer, which plain text does not need, is the spare
        // that the reader's file swaps names with.
        const bool ok = normalizePlainText(source, textFile, c.ui.preparationWindow(), &encoding,
                                           ReadBlockBytes, converted);
        if (encoding == PlainTextEncoding::NotText)
            return failed(c, d, NotAText);
        if (!ok)
            return failed(c, d, CannotConvert);
        break;
    }
    case DocumentKind::Epub:
    case DocumentKind::Fb2:
    case DocumentKind::Pdf:
    case DocumentKind::CompressedText: // converted above
        if (!NormalizeTextFile(converted, textFile))
            return failed(c, d, CannotConvert);
        break;
    case DocumentKind::None:
        break; // the existing text file is opened unchanged
    case DocumentKind::Unknown:
        return IntakeOutcome::Failed; // refused above
    }

    c.reader.setFileNameDoc(fileNameBytes(d));
    c.reader.OpenText();
    call(c.panel.StartReading);
    return IntakeOutcome::Opened;
}

void OpenHandedText(IntakeContext& c) {
    OpenHandedText(ReadBufferFile(), c);
}

void OpenHandedText(const std::string& text, IntakeContext& c) {
    call(c.panel.StopReading);
    try {
        const QString textFile = c.files.TextBufferFile(QString());
        c.reader.CloseText();
        c.reader.setFileName(fileNameBytes(textFile));
        c.reader.setFileNameDoc(fileNameBytes(
            c.files.HandedTextName(TranslateText(QStringLiteral("Текст из буфера обмена")))));
        WriteHandedText(textFile, text);
        c.reader.OpenText();
    } catch (...) {
        // Handed-over text that cannot be opened leaves the reader closed.
    }
    call(c.panel.StartReading);
}

} // namespace tvx::intake
