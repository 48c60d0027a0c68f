/*
 * Hands a selection or a stored document to the reader through one buffer file. handText and
 * handDocument take the same steps and stop at the first failure: find the reader, get the
 * buffer's name, write the content, start the reader. The start word must match what was written,
 * as it tells the reader whether the buffer holds text or a file name. workFileName stands apart
 * and only yields the path for a document copy.
 */
#include "tools/word_addin/word_hand_over.h"

#include "common/data_folders.h"
#include "common/product_key.h"
#include "common/translation.h"
#include "tools/hand_over_sender/hand_over_sender.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tvx::word {
namespace {

HandOverResult failure(const QString& text) {
    return {false, text};
}

QString noReaderText() {
    return TranslateText(QStringLiteral("Программа Tavrinex для чтения из текстового редактора "
                                        "не найдена. Установите программу заново."));
}

HandOverResult start(const QString& reader, const char* word) {
    // An empty string from startReader means success; anything else becomes the error shown.
    if (const QString error = sender::startReader(reader, word); !error.isEmpty())
        return failure(error);
    return {true, {}};
}

} // namespace

HandOverResult handText(std::u16string units) {
    const QString reader = sender::programAt(ReadWordReaderFile());
    if (reader.isEmpty())
        return failure(noReaderText());
    const QString buffer = ReadBufferFileName();
    if (buffer.isEmpty())
        return failure(sender::noBufferFileText());
    {
        // Taken, so that the reader is started with no big copy left.
        const std::string text = sender::markedSelection(std::move(units));
        // Stops before the write, so an empty selection leaves the buffer's earlier content in
        // place.
        if (text.empty())
            return failure(sender::noTextToReadText());
        if (!sender::writeWhole(buffer, text))
            return failure(sender::cannotWriteText(buffer));
    }
    return start(reader, "SelectTextInClipboard");
}

HandOverResult handDocument(const QString& document) {
    const QString reader = sender::programAt(ReadWordReaderFile());
    if (reader.isEmpty())
        return failure(noReaderText());
    const QString buffer = ReadBufferFileName();
    if (buffer.isEmpty())
        return failure(sender::noBufferFileText());
    const QFileInfo info(document);
    // A relative name is refused even when the file exists, with the same message as a missing
    // file; a directory is refused too.
    if (!info.isAbsolute() || !info.isFile())
        return failure(TranslateText(QStringLiteral("Нет файла \"%1\".")).arg(document));
    if (!sender::writeWhole(buffer, QFile::encodeName(info.absoluteFilePath()).toStdString()))
        return failure(sender::cannotWriteText(buffer));
    return start(reader, "FileNameInClipboard");
}

bool isWorkFileSuffix(const QString& suffix) {
    // Anchored, so the whole suffix must match and no slash or second dot gets into the path:
    // ".docx" passes, "." and ".tar.gz" do not.
    static const QRegularExpression valid(
        QRegularExpression::anchoredPattern(QStringLiteral("\\.[A-Za-z0-9]{1,9}")));
    return valid.match(suffix).hasMatch();
}

QString workFileName(const QString& suffix) {
    // Checked first, so a bad suffix returns before the data folder is asked for.
    if (!isWorkFileSuffix(suffix))
        return {};
    QString folder;
    try {
        folder = GetDataFolder();
    } catch (const FolderError&) {
        // A folder error becomes the same empty result as the other refusals, so callers need only
        // test for empty.
        return {};
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    return folder + QLatin1Char('/') + QLatin1String(WorkFileBase) + suffix;
}

} // namespace tvx::word
