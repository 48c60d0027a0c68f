#pragma once
// What the reader's command line asks for, and the hand-off of a second start
// to the reader that is already running.
//
// Only a command line of exactly one argument is looked at. The four words
// and sstart's "Restart" are compared case-sensitively and in full; besides them, a single argument
// that names an existing file opens that file (a start from the desktop's
// "Open with"). Anything else counts as no argument.

#include "common/window_messages.h"
#include "platform/instance.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tvx::reader {

// The lock held by the first reader.
inline const QString MutexName = QStringLiteral("MutexTavrinex");
// The running reader's application window is found by class and title; the
// title is never translated.
inline const QString ApplicationClass = QStringLiteral("TApplication");
inline const QString ApplicationTitle =
    QStringLiteral("Tavrinex - скорочтение документов Word и Internet Explorer");

// StartRequest values that are not document names.
inline const QString HandedTextRequest = QStringLiteral("@");
inline const QString TempTextRequest = QStringLiteral("#TempTextInFile");
inline const QString RestartRequest = QStringLiteral("#Restart");

enum class CommandWord {
    None,                  // no argument, several, or an unknown one
    FileNameInClipboard,   // open the document named in the hand-over buffer file
    SelectTextInClipboard, // read the text held in the hand-over buffer file
    TempTextInFile,        // open the text a sender wrote to the text buffer file
    Test,                  // translation test mode
    DesktopFile,           // open the file named by the argument
    Restart,               // "Restart", from sstart: come back where the restart was asked
};

struct CommandLine {
    CommandWord word = CommandWord::None;
    QString file; // DesktopFile: the file's absolute name
};

// `arguments` without the program's name.
CommandLine parseCommandLine(const QStringList& arguments);

// The translation lists are written at exit only for the word "test".
inline bool isTestMode(const CommandLine& line) {
    return line.word == CommandWord::Test;
}

// The hand-over buffer file's content with every byte below 32 dropped (so a
// trailing line break goes, spaces stay), as a file name; empty when the
// file is missing or unreadable. Only the file's first HandOverNameLimit
// bytes are read: no file name is longer.
QString ReadHandOverName();
inline constexpr std::size_t HandOverNameLimit = 4096;
// The byte rule of ReadHandOverName on its own.
std::string keepPrintableBytes(const std::string& bytes);

// StartRequest of the first instance for a command line; ReadHandOverName
// is asked only for "FileNameInClipboard".
QString startRequestFor(const CommandLine& line);

// Writes `fileName` to the hand-over buffer file (named by the product key's
// FileTvxBufer), replacing it; false when there is no such value or the
// write failed.
bool writeHandOverName(const QString& fileName);

// How long a start that found the instance lock held waits for the holder's
// application window: the first reader takes the lock a moment before its
// window listens.
inline constexpr std::chrono::milliseconds HolderWindowWait{10000};
// How long a second start waits for each answer of the running reader (its
// bringing to the front, the handling of the request). Longer than a
// document conversion may take (the converter's 60 s), so a reader that is
// busy converting still answers in time.
inline constexpr std::chrono::milliseconds HandOffAnswerWait{90000};
// HandOffAnswerWait, or the milliseconds in the environment's
// TVX_HANDOFF_WAIT_MS when that holds a positive number (tests shorten the
// wait with it).
std::chrono::milliseconds handOffAnswerWaitSetting();

// For a start that found the instance lock held: waits up to `limit` for the
// running reader's application window and gives it. Nothing when none
// answered in that time, or when the lock's holder ended meanwhile: the
// lock is then taken into `lock`, and the start runs as the first instance.
std::optional<RemoteWindow>
waitForRunningReader(std::optional<InstanceLock>& lock,
                     std::chrono::milliseconds limit = HolderWindowWait);

// Hand-off of a second start to the running reader's application window:
// brings it to the front and forwards the request (1126 for
// "FileNameInClipboard" and for a desktop file, 1125 for
// "SelectTextInClipboard"), waiting until the reader has handled it, at most
// `limit` for each answer. False when an answer did not come in time: the
// caller then runs as a further instance, as when no reader was found. A
// reader that went away before answering counts as handed off.
bool handOffToRunningReader(RemoteWindow& window, const CommandLine& line,
                            std::chrono::milliseconds limit = HandOffAnswerWait);
// The same with the window found at once; false when there is none.
bool handOffToRunningReader(const CommandLine& line,
                            std::chrono::milliseconds limit = HandOffAnswerWait);

} // namespace tvx::reader
