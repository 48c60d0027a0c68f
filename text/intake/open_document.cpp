#include "text/intake/open_document.h"

#include "common/product_key.h"
#include "common/translation.h"
#include "text/intake/book_intake.h"
#include "text/intake/document_kind.h"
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

} // namespace

WebPageResult HeadlessIntakeUi::LoadWebPageText(const QString& d, const QString& out) {
    WebPageLoader loader;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&loader, &WebPageLoader::finished, &loop, [&](bool loaded) {
        ok = loaded;
        loop.quit();
    });
    loader.start(d, m_pageTimeoutMs > 0 ? m_pageTimeoutMs : ConverterTimeoutSetting());
    loop.exec();
    if (!ok || !WriteOneLine(out, loader.text()))
        return WebPageResult::Failed;
    return WebPageResult::Loaded;
}

void HeadlessIntakeUi::showReadError(const QString& caption, const QString& text) {
    m_lastError = caption + QLatin1Char(' ') + text;
}

IntakeOutcome OpenDocument(const QString& d, const QString& x, IntakeContext& c) {
    const DocumentKind kind = KindOfDocument(d);
    // Refused before the panel stops: the reader goes on with its text.
    if (kind == DocumentKind::Unknown)
        return failed(c, d, UnknownKind);
    if (IsBookKind(kind)) {
        // Converted into the work files before the panel stops: a refused
        // book leaves the reader reading its text.
        BookOptions options{c.rightToLeft, c.pdf};
        if (options.pdf.timeoutMs <= 0)
            options.pdf.timeoutMs = ConverterTimeoutSetting();
        if (BookResult book = ConvertBook(kind, d, c.files, options, c.ui.preparationWindow());
            !book.ok)
            return failedBook(c, d, book);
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
            options.timeoutMs = ConverterTimeoutSetting();
        WordProcessorFailure why = WordProcessorFailure::None;
        const QString unicode = c.files.UnicodeBufferFile();
        if (!ConvertWithWordProcessor(d, unicode, options, &why))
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
        // Refused before a byte is read or written: the reader takes no
        // longer text, and reading it all first would only keep the user waiting.
        if (QFileInfo(d).size() > WorkFile::MaxBytes)
            return failed(c, d, TooLarge);
        const QString source = PreparePlainText(d, converted, c.ui.preparationWindow());
        if (source.isEmpty() || !NormalizeTextFile(source, textFile))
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
