#pragma once
// Reading and replacing the program's own files safely against what may stand
// in their place: a FIFO or a device is never opened in a way that blocks and
// is never read, and a symbolic link is replaced, never written through.

#include "platform/unique_fd.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tvx {

// The file opened for reading, or an invalid descriptor. Opening never
// blocks (a FIFO without a writer, a device); anything but a regular file
// after following links is refused with errno EINVAL. A missing file leaves
// errno ENOENT.
UniqueFd openRegularFile(const QString& path);

// Up to `maxBytes` bytes from the start of a regular file; nothing when it
// cannot be opened (errno as openRegularFile) or read.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

// Replaces `path` with a file holding `content`: written beside it, flushed
// to disk, then renamed over it, so the old file stays whole until the new
// one is complete. A symbolic link at `path` is itself replaced; its target
// is not touched. The new file keeps the permissions of the regular file it
// replaces, else it is readable and writable by its user only. False on any
// failure; nothing is left behind then.
bool replaceFileContent(const QString& path, const QByteArray& content);

// Whether `name` (a file name without folder) is one of the temporary names
// replaceFileContent uses for `target` (also a name without folder): the
// target's name, ".", and six letters or digits.
bool isTemporaryNameFor(const QString& name, const QString& target);

// Gives the file at `from` the name `to` and the file at `to`, if any, the
// name `from`, in one step. Where the file system cannot swap two names,
// `from` is renamed over `to` instead (the old file then goes). False when
// neither could be done; both stay as they were then.
bool exchangeFileNames(const QString& from, const QString& to);

} // namespace tvx
