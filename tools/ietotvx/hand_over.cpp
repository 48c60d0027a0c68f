/*
 * Answers one request from the browser add-in: it returns the toolbar labels, or passes a
 * selection or a whole page to the reader program. handOver settles the reader and the buffer file
 * first, then writes the content, and starts the reader last with a word that tells whether the
 * buffer holds the text itself or the name of a page file. A failed step returns at once with a
 * translated sentence, so the reader is not started on content that could not be written.
 */
#include "tools/ietotvx/hand_over.h"

#include "common/data_folders.h"
#include "common/product_key.h"
#include "common/translation.h"
#include "platform/key_store.h"
#include "tools/cmietvx/host_manifests.h"
#include "tools/hand_over_sender/hand_over_sender.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tvx::host {

namespace {

HandOverResult failure(const QString& text) {
    return {false, text, {}};
}

bool writeWhole(const QString& name, const QByteArray& bytes) {
    return sender::writeWhole(
        name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString htmlAttribute(QString text) {
    // The ampersand goes first; replaced later, it would also change the entities made here,
    // turning &quot; into &amp;quot;.
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

QString pictureBase64(const QString& fileName) {
    constexpr qint64 MaxPicture = qint64{256} * 1024;
    QFile file(fileName);
    // The size is checked before reading, so an oversized file is never loaded; exactly 262,144
    // bytes still passes. An empty result makes toolbarLabels leave the picture out.
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > MaxPicture)
        return {};
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return {};
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

QByteArray pageFileContent(const QString& html, const QString& url) {
    QString page = html;
    // A space, slash or closing bracket must follow the name, so that <basefont> does not pass for
    // a base element.
    static const QRegularExpression base(QStringLiteral("<base[\\s/>]"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!url.isEmpty() && !base.match(page).hasMatch()) {
        const QString tag = QStringLiteral("<base href=\"%1\">").arg(htmlAttribute(url));
        // Attributes are allowed after a space, which accepts <head lang="ru"> but not <header>.
        static const QRegularExpression head(QStringLiteral("<head(?:\\s[^>]*)?>"),
                                             QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = head.match(page);
        // The tag goes right behind the opening head: for a page starting <html><head> that is
        // offset 12. A page without a head gets it at offset 0.
        page.insert(m.hasMatch() ? m.capturedEnd() : 0, tag);
    }
    // The text is now UTF-8 whatever charset the page itself declares, and the byte-order mark in
    // front says so.
    return QByteArray("\xEF\xBB\xBF") + page.toUtf8();
}

QJsonObject toolbarLabels() {
    const KeyStore store;
    const QString key = QString::fromLatin1(browser::ToolbarButtonKey);
    QJsonObject labels;
    const auto text = [&](const char* name) {
        const auto value = store.value(key, QString::fromLatin1(name));
        // A missing value and one of another type both become empty, and empty labels are left out
        // of the answer.
        return value && value->type == KeyValue::Type::String ? value->text : QString();
    };
    if (const QString t = text("ButtonText"); !t.isEmpty())
        labels.insert(QStringLiteral("buttonText"), t);
    if (const QString t = text("MenuText"); !t.isEmpty())
        labels.insert(QStringLiteral("menuText"), t);
    if (const QString p = pictureBase64(text("Icon")); !p.isEmpty())
        labels.insert(QStringLiteral("icon"), p);
    if (const QString p = pictureBase64(text("HotIcon")); !p.isEmpty())
        labels.insert(QStringLiteral("hotIcon"), p);
    return labels;
}

HandOverResult handOver(const HostRequest& request) {
    // Labels are answered before the reader is looked up, so the button gets its texts even when
    // no reader is installed.
    if (request.action == HostRequest::Action::Labels)
        return {true, {}, toolbarLabels()};

    const QString reader = sender::programAt(ReadBrowserReaderFile());
    if (reader.isEmpty())
        return failure(
            TranslateText(QStringLiteral("Программа Tavrinex для чтения из браузера не найдена. "
                                         "Установите программу заново.")));
    const QString buffer = ReadBufferFileName();
    if (buffer.isEmpty())
        return failure(sender::noBufferFileText());

    const char* word = nullptr;
    if (request.action == HostRequest::Action::Selection) {
        const std::string marked = sender::markedSelection(request.content.toStdU16String());
        // Tested after conversion, because dropping zero units can empty a selection that had some
        // length; the buffer then keeps its former content.
        if (marked.empty())
            return failure(sender::noTextToReadText());
        if (!sender::writeWhole(buffer, marked))
            return failure(sender::cannotWriteText(buffer));
        word = "SelectTextInClipboard";
    } else {
        QString dataFolder;
        // A FolderError leaves the name empty, so it ends in the same message as a folder that
        // does not exist.
        try {
            dataFolder = GetDataFolder();
        } catch (const FolderError&) {
        }
        if (dataFolder.isEmpty() || !QFileInfo(dataFolder).isDir())
            return failure(TranslateText(QStringLiteral("Нет папки данных программы Tavrinex.")));
        const QString page = dataFolder + QLatin1Char('/') + QLatin1String(PageWorkFile);
        if (!writeWhole(page, pageFileContent(request.content, request.url)))
            return failure(sender::cannotWriteText(page));
        // The page is complete before the buffer names it. The name is stored in the file system's
        // own encoding, not as marked text.
        if (!writeWhole(buffer, QFile::encodeName(page)))
            return failure(sender::cannotWriteText(buffer));
        word = "FileNameInClipboard";
    }
    if (const QString error = sender::startReader(reader, word); !error.isEmpty())
        return failure(error);
    return {true, {}, {}};
}

} // namespace tvx::host
