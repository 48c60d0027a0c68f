#include "tools/word_addin/word_hand_over.h"

#include "common/data_folders.h"
#include "common/product_key.h"
#include "common/translation.h"
#include "platform/program_start.h"
#include "text/intake/marked_text.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cstdio>

namespace tvx::word {
namespace {

HandOverResult failure(const QString& text) {
    return {false, text};
}

// Written beside `name` and renamed over it, so a reader never sees half a
// hand-over. Not synced to the disk (which would cost more than the rest of
// a hand-over): the file lives only until the reader has read it.
bool writeWhole(const QString& name, std::string_view bytes) {
    QTemporaryFile file(name + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return false;
    const auto size = static_cast<qint64>(bytes.size());
    const bool written = file.write(bytes.data(), size) == size && file.flush();
    file.close();
    if (written && std::rename(QFile::encodeName(file.fileName()).constData(),
                               QFile::encodeName(name).constData()) == 0) {
        file.setAutoRemove(false); // it is `name` now
        return true;
    }
    return false;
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

HandOverResult start(const QString& reader, const char* word) {
    if (!startProgramDetached(reader.toStdString(), {word},
                              QFileInfo(reader).absolutePath().toStdString(), ChildChannels::Null))
        return failure(
            TranslateText(QStringLiteral("Не удалось запустить программу «%1».")).arg(reader));
    return {true, {}};
}

HandOverResult writeFailure(const QString& buffer) {
    return failure(TranslateText(QStringLiteral("Не удалось записать файл «%1».")).arg(buffer));
}

// Zero units are dropped: the reader's buffer read stops at a zero byte.
std::string markedText(std::u16string& units) {
    std::erase(units, u'\0');
    std::string marked;
    intake::markUnicodeText(units, marked);
    return marked;
}

} // namespace

std::string markedSelection(std::u16string_view units) {
    std::u16string kept(units);
    return markedText(kept);
}

HandOverResult handText(std::u16string units) {
    const QString reader = wordReader();
    if (reader.isEmpty())
        return failure(noReaderText());
    const QString buffer = ReadBufferFileName();
    if (buffer.isEmpty())
        return failure(noBufferText());
    {
        std::string text = markedText(units);
        std::u16string().swap(units); // the reader is started with no big copy
        if (text.empty())
            return failure(TranslateText(QStringLiteral("Нет текста для чтения.")));
        if (!writeWhole(buffer, text))
            return writeFailure(buffer);
    }
    return start(reader, "SelectTextInClipboard");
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
    if (!writeWhole(buffer, QFile::encodeName(info.absoluteFilePath()).toStdString()))
        return writeFailure(buffer);
    return start(reader, "FileNameInClipboard");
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
