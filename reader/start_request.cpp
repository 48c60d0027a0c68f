/*
 * Turns the command line into a request and passes it to a reader that is already running.
 * parseCommandLine picks the command word; a first instance maps it to a start request with
 * startRequestFor, while a later start uses waitForRunningReader to find the window or take over
 * the lock, then handOffToRunningReader to forward the request. Document names travel through the
 * hand-over buffer file, and the window message only tells the reader to look there.
 */
#include "reader/start_request.h"

#include "common/product_key.h"
#include "platform/instance.h"
#include "platform/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace tvx::reader {

CommandLine parseCommandLine(const QStringList& arguments) {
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
    else if (a == QStringLiteral("Restart"))
        line.word = CommandWord::Restart;
    else if (QFileInfo info(a); !a.isEmpty() && info.isFile()) {
        // The words are compared first, so a file called test in the current folder is opened by
        // ./test, not by test. The path is made absolute because the running reader may have
        // another current folder.
        line.word = CommandWord::DesktopFile;
        line.file = info.absoluteFilePath();
    }
    return line;
}

std::string keepPrintableBytes(const std::string& bytes) {
    std::string kept;
    kept.reserve(bytes.size());
    // The cast keeps bytes from 128 up, which would be negative in a signed char and be dropped,
    // so UTF-8 names survive.
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 32)
            kept.push_back(c);
    return kept;
}

QString ReadHandOverName() {
    const std::string name = keepPrintableBytes(ReadBufferFile(HandOverNameLimit));
    // File names are bytes in the file system's encoding.
    return QFile::decodeName(QByteArray::fromStdString(name));
}

QString startRequestFor(const CommandLine& line) {
    switch (line.word) {
    case CommandWord::FileNameInClipboard:
        return ReadHandOverName();
    case CommandWord::SelectTextInClipboard:
        return HandedTextRequest;
    case CommandWord::TempTextInFile:
        return TempTextRequest;
    case CommandWord::DesktopFile:
        return line.file;
    case CommandWord::Restart:
        return RestartRequest;
    case CommandWord::Test:
    case CommandWord::None:
        break;
    }
    return {};
}

bool writeHandOverName(const QString& fileName) {
    const QString buffer = ReadBufferFileName();
    if (buffer.isEmpty())
        return false;
    // Written whole or not at all, so the reader never reads half a name; a
    // link in the file's place is replaced, not written through.
    return replaceFileContent(buffer, QFile::encodeName(fileName));
}

std::optional<RemoteWindow> waitForRunningReader(std::optional<InstanceLock>& lock,
                                                 std::chrono::milliseconds limit) {
    // Without a runtime folder there is neither a lock nor a window to wait for.
    if (windowSocketPath(ApplicationClass, ApplicationTitle).isEmpty())
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Taken before the search, so once the limit has passed, a last search without waiting and
        // a last try for the lock still take place.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (auto window = RemoteWindow::find(ApplicationClass, ApplicationTitle,
                                             std::max(left, std::chrono::milliseconds(0))))
            return window;
        // A free lock means its holder has ended; it stays in the caller's variable, which makes
        // this start the first instance.
        if ((lock = InstanceLock::tryCreate(MutexName)))
            return std::nullopt;
        if (left.count() <= 0)
            return std::nullopt;
        QThread::msleep(20);
    }
}

std::chrono::milliseconds handOffAnswerWaitSetting() {
    bool ok = false;
    const qint64 ms = qEnvironmentVariable("TVX_HANDOFF_WAIT_MS").toLongLong(&ok);
    // Unset, non-numeric, zero or negative values all give the default.
    return ok && ms > 0 ? std::chrono::milliseconds(ms) : HandOffAnswerWait;
}

bool handOffToRunningReader(RemoteWindow& window, const CommandLine& line,
                            std::chrono::milliseconds limit) {
    // Only a timeout counts as failure; if the window does not come to the front for another
    // reason, the request is still forwarded.
    if (!window.bringToFront(limit) && window.timedOut())
        return false;
    std::uint32_t message = 0;
    switch (line.word) {
    case CommandWord::FileNameInClipboard:
        message = MessageOpenHandedDocument;
        break;
    case CommandWord::SelectTextInClipboard:
        message = MessageOpenHandedText;
        break;
    // The name must be in the buffer file before the message goes out, since the running reader
    // reads it when the message arrives.
    case CommandWord::DesktopFile:
        // Without a hand-over buffer file the running reader only comes to the front.
        if (writeHandOverName(line.file))
            message = MessageOpenHandedDocument;
        break;
    case CommandWord::TempTextInFile:
    case CommandWord::Restart:
    case CommandWord::Test:
    case CommandWord::None:
        break;
    }
    // Message 0 means there is nothing to forward beyond bringing the window to the front.
    if (message != 0 && !window.send(message, MessageWParam, 0, limit) && window.timedOut())
        return false;
    return true;
}

bool handOffToRunningReader(const CommandLine& line, std::chrono::milliseconds limit) {
    auto window = RemoteWindow::find(ApplicationClass, ApplicationTitle);
    return window && handOffToRunningReader(*window, line, limit);
}

} // namespace tvx::reader
