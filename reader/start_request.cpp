#include "reader/start_request.h"

#include "common/product_key.h"
#include "platform/instance.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tvx::reader {

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    if (arguments.size() != 1)
        return line;
    const QString& a = arguments.front();
    if (a == QStringLiteral("FileNameInClipboard"))
        line.word = CommandWord::FileNameInClipboard;
    else if (a == QStringLiteral("SelectTextInClipboard"))
        line.word = CommandWord::SelectTextInClipboard;
    else if (a == QStringLiteral("TempTextInFile"))
        line.word = CommandWord::TempTextInFile;
    else if (a == QStringLiteral("test"))
        line.word = CommandWord::Test;
    else if (QFileInfo info(a); !a.isEmpty() && info.isFile()) {
        line.word = CommandWord::DesktopFile;
        line.file = info.absoluteFilePath();
    }
    return line;
}

std::string KeepPrintableBytes(const std::string& bytes) {
    std::string kept;
    kept.reserve(bytes.size());
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 32)
            kept.push_back(c);
    return kept;
}

QString ReadHandOverName() {
    const std::string name = KeepPrintableBytes(ReadBufferFile());
    // File names are bytes in the file system's encoding.
    return QFile::decodeName(QByteArray::fromStdString(name));
}

QString StartRequestFor(const CommandLine& line) {
    switch (line.word) {
    case CommandWord::FileNameInClipboard:
        return ReadHandOverName();
    case CommandWord::SelectTextInClipboard:
        return HandedTextRequest;
    case CommandWord::TempTextInFile:
        return TempTextRequest;
    case CommandWord::DesktopFile:
        return line.file;
    case CommandWord::Test:
    case CommandWord::None:
        break;
    }
    return {};
}

bool WriteHandOverName(const QString& fileName) {
    const QString buffer = ReadBufferFileName();
    if (buffer.isEmpty())
        return false;
    // Written whole or not at all, so the reader never reads half a name.
    QSaveFile file(buffer);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QFile::encodeName(fileName));
    return file.commit();
}

bool HandOffToRunningReader(const CommandLine& line) {
    auto window = RemoteWindow::find(ApplicationClass, ApplicationTitle);
    if (!window)
        return false;
    window->bringToFront();
    switch (line.word) {
    case CommandWord::FileNameInClipboard:
        window->send(MsgOpenHandedDocument, HandOffWParam, 0);
        break;
    case CommandWord::SelectTextInClipboard:
        window->send(MsgOpenHandedText, HandOffWParam, 0);
        break;
    case CommandWord::DesktopFile:
        // Without a hand-over buffer file the running reader only comes to the front.
        if (WriteHandOverName(line.file))
            window->send(MsgOpenHandedDocument, HandOffWParam, 0);
        break;
    case CommandWord::TempTextInFile:
    case CommandWord::Test:
    case CommandWord::None:
        break;
    }
    return true;
}

} // namespace tvx::reader
