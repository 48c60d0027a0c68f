/*
 * Provides the separate steps of a hand-over: converting a selection, checking a program's name,
 * replacing a file whole and starting the reader. The functions share no state, so the order is
 * the caller's duty: the buffer file must be in place before startReader runs. Failures come back
 * as an empty name, false or a sentence to show.
 */
#include "tools/hand_over_sender/hand_over_sender.h"

#include "common/translation.h"
#include "platform/program_start.h"
#include "text/intake/marked_text.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

namespace tvx::sender {

std::string markedSelection(std::u16string units) {
    std::erase(units, u'\0');
    std::string marked;
    intake::markUnicodeText(units, marked);
    return marked;
}

QString programAt(const QString& name) {
    const QFileInfo info(name);
    if (name.isEmpty() || !info.isAbsolute() || !info.isFile() || !info.isExecutable())
        return {};
    return info.absoluteFilePath();
}

bool writeWhole(const QString& name, std::string_view bytes) {
    QTemporaryFile file(name + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return false;
    const auto size = static_cast<qint64>(bytes.size());
    // The flush brings out errors of buffered data, such as a full disk, before the rename can
    // replace the good file.
    const bool written = file.write(bytes.data(), size) == size && file.flush();
    file.close();
    // std::rename replaces an existing target in one step, whereas QFile::rename refuses one. On
    // failure the temporary file is deleted by its destructor.
    if (written && std::rename(QFile::encodeName(file.fileName()).constData(),
                               QFile::encodeName(name).constData()) == 0) {
        file.setAutoRemove(false); // it is `name` now
        return true;
    }
    return false;
}

QString startReader(const QString& reader, const char* word) {
    if (startProgramDetached(reader.toStdString(), {word},
                             QFileInfo(reader).absolutePath().toStdString(), ChildChannels::Null))
        return {};
    // The name is filled in after translation, so the lookup sees the constant sentence with its
    // %1.
    return TranslateText(QStringLiteral("Не удалось запустить программу «%1».")).arg(reader);
}

QString noBufferFileText() {
    return TranslateText(
        QStringLiteral("Не указан файл буфера программы Tavrinex. Установите программу заново."));
}

QString noTextToReadText() {
    return TranslateText(QStringLiteral("Нет текста для чтения."));
}

QString cannotWriteText(const QString& file) {
    return TranslateText(QStringLiteral("Не удалось записать файл «%1».")).arg(file);
}

} // namespace tvx::sender
