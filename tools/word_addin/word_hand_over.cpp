#include "tools/word_addin/word_hand_over.h"

#include "common/data_folders.h"
#include "common/product_key.h"
#include "common/translation.h"
#include "platform/program_start.h"
#include "text/intake/marked_text.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace tvx::word {
namespace {

HandOverResult failure(const QString& text) {
    return {false, text};
}

bool writeWhole(const QString& name, const QByteArray& bytes) {
    // A reader never sees half a hand-over.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

// The reader named by FileTvxWExe: only an absolute name of an executable
// file counts (a bare name would be looked up in PATH).
QString wordReader() {
    const QString name = ReadWordReaderFile();
    const QFileInfo info(name);
    if (name.isEmpty() || !info.isAbsolute() || !info.isFile() || !info.isExecutable())
        return {};
    return info.absoluteFilePath();
}

QString noReaderText() {
    return TranslateText(QStringLiteral("Программа Tavrinex для чтения из текстового редактора "
                                        "не найдена. Установите программу заново."));
}

QString noBufferText() {
    return TranslateText(
        QStringLiteral("Не указан файл буфера программы Tavrinex. Установите программу заново."));
}

HandOverResult writeAndStart(const QString& reader, const QString& buffer,
                             const QByteArray& content, const char* word) {
    if (!writeWhole(buffer, content))
        return failure(TranslateText(QStringLiteral("Не удалось записать файл «%1».")).arg(buffer));
    if (!startProgramDetached(reader.toStdString(), {word},
                              QFileInfo(reader).absolutePath().toStdString(), ChildChannels::Null))
        return failure(
            TranslateText(QStringLiteral("Не удалось запустить программу «%1».")).arg(reader));
    return {true, {}};
}

} // namespace

std::string markedSelection(std::u16string_view units) {
    std::u16string kept(units);
    std::erase(kept, u'\0');
    std::string marked;
    intake::MarkUnicodeText(kept, marked);
    return marked;
}

HandOverResult handText(std::u16string_view units) {
    const QString reader = wordReader();
    if (reader.isEmpty())
        return failure(noReaderText());
    const QString buffer = ReadBufferFileName();
    if (buffer.isEmpty())
        return failure(noBufferText());
    const std::string marked = markedSelection(units);
    if (marked.empty())
        return failure(TranslateText(QStringLiteral("Нет текста для чтения.")));
    return writeAndStart(reader, buffer, QByteArray::fromStdString(marked),
                         "SelectTextInClipboard");
}

HandOverResult handDocument(const QString& document) {
    const QString reader = wordReader();
    if (reader.isEmpty())
        return failure(noReaderText());
    const QString buffer = ReadBufferFileName();
    if (buffer.isEmpty())
        return failure(noBufferText());
    const QFileInfo info(document);
    if (!info.isAbsolute() || !info.isFile())
        return failure(TranslateText(QStringLiteral("Нет файла \"%1\".")).arg(document));
    return writeAndStart(reader, buffer, QFile::encodeName(info.absoluteFilePath()),
                         "FileNameInClipboard");
}

bool isWorkFileSuffix(const QString& suffix) {
    static const QRegularExpression valid(
        QRegularExpression::anchoredPattern(QStringLiteral("\\.[A-Za-z0-9]{1,9}")));
    return valid.match(suffix).hasMatch();
}

QString workFileName(const QString& suffix) {
    if (!isWorkFileSuffix(suffix))
        return {};
    QString folder;
    try {
        folder = GetDataFolder();
    } catch (const FolderError&) {
        return {};
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    return folder + QLatin1Char('/') + QLatin1String(WorkFileBase) + suffix;
}

} // namespace tvx::word
