#include "tools/ietotvx/hand_over.h"

#include "common/data_folders.h"
#include "common/product_key.h"
#include "common/translation.h"
#include "platform/key_store.h"
#include "platform/program_start.h"
#include "text/intake/marked_text.h"
#include "tools/cmietvx/host_manifests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace tvx::host {

namespace {

HandOverResult failure(const QString& text) {
    return {false, text, {}};
}

bool writeWhole(const QString& name, const QByteArray& bytes) {
    // Written whole or not at all: a reader never sees half a hand-over.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

QString htmlAttribute(QString text) {
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

// The reader named by FileTvxIEExe: only an absolute name of an executable
// file counts (a bare name would be looked up in PATH).
QString browserReader() {
    const QString name = ReadBrowserReaderFile();
    const QFileInfo info(name);
    if (name.isEmpty() || !info.isAbsolute() || !info.isFile() || !info.isExecutable())
        return {};
    return info.absoluteFilePath();
}

QString pictureBase64(const QString& fileName) {
    constexpr qint64 MaxPicture = qint64{256} * 1024;
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > MaxPicture)
        return {};
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return {};
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

std::string markedSelection(const QString& text) {
    QString units = text;
    units.remove(QChar(0));
    std::string marked;
    intake::markUnicodeText(std::u16string_view(reinterpret_cast<const char16_t*>(units.utf16()),
                                                static_cast<std::size_t>(units.size())),
                            marked);
    return marked;
}

QByteArray pageFileContent(const QString& html, const QString& url) {
    QString page = html;
    static const QRegularExpression base(QStringLiteral("<base[\\s/>]"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!url.isEmpty() && !base.match(page).hasMatch()) {
        const QString tag = QStringLiteral("<base href=\"%1\">").arg(htmlAttribute(url));
        static const QRegularExpression head(QStringLiteral("<head(?:\\s[^>]*)?>"),
                                             QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = head.match(page);
        page.insert(m.hasMatch() ? m.capturedEnd() : 0, tag);
    }
    return QByteArray("\xEF\xBB\xBF") + page.toUtf8();
}

QJsonObject toolbarLabels() {
    const KeyStore store;
    const QString key = QString::fromLatin1(browser::ToolbarButtonKey);
    QJsonObject labels;
    const auto text = [&](const char* name) {
        const auto value = store.value(key, QString::fromLatin1(name));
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
    if (request.action == HostRequest::Action::Labels)
        return {true, {}, toolbarLabels()};

    const QString reader = browserReader();
    if (reader.isEmpty())
        return failure(
            TranslateText(QStringLiteral("Программа Tavrinex для чтения из браузера не найдена. "
                                         "Установите программу заново.")));
    const QString buffer = ReadBufferFileName();
    if (buffer.isEmpty())
        return failure(TranslateText(QStringLiteral(
            "Не указан файл буфера программы Tavrinex. Установите программу заново.")));
    const QString bufferError = TranslateText(QStringLiteral("Не удалось записать файл «%1»."));

    std::string word;
    if (request.action == HostRequest::Action::Selection) {
        const std::string marked = markedSelection(request.content);
        if (marked.empty())
            return failure(TranslateText(QStringLiteral("Нет текста для чтения.")));
        if (!writeWhole(buffer, QByteArray::fromStdString(marked)))
            return failure(bufferError.arg(buffer));
        word = "SelectTextInClipboard";
    } else {
        QString dataFolder;
        try {
            dataFolder = GetDataFolder();
        } catch (const FolderError&) {
        }
        if (dataFolder.isEmpty() || !QFileInfo(dataFolder).isDir())
            return failure(TranslateText(QStringLiteral("Нет папки данных программы Tavrinex.")));
        const QString page = dataFolder + QLatin1Char('/') + QLatin1String(PageWorkFile);
        if (!writeWhole(page, pageFileContent(request.content, request.url)))
            return failure(bufferError.arg(page));
        if (!writeWhole(buffer, QFile::encodeName(page)))
            return failure(bufferError.arg(buffer));
        word = "FileNameInClipboard";
    }
    if (!startProgramDetached(reader.toStdString(), {word},
                              QFileInfo(reader).absolutePath().toStdString(), ChildChannels::Null))
        return failure(
            TranslateText(QStringLiteral("Не удалось запустить программу «%1».")).arg(reader));
    return {true, {}, {}};
}

} // namespace tvx::host
