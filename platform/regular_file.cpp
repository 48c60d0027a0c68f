#include "platform/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tvx {
namespace {

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<std::size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

constexpr char NameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int SuffixLength = 6;

QByteArray temporaryName(const QByteArray& target) {
    thread_local std::mt19937 gen{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof NameLetters) - 2);
    QByteArray name = target + '.';
    for (int i = 0; i < SuffixLength; ++i)
        name += NameLetters[pick(gen)];
    return name;
}

// The permission bits the new file takes: those of the regular file it
// replaces (not of a link's target), else user-only.
mode_t modeFor(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777;
    return 0600;
}

// The content written and flushed to an unnamed file in `folder`, then given
// a temporary name (so a writer killed while writing leaves nothing); an
// empty name when the file system has no unnamed files or writing failed
// (`unsupported` tells which).
QByteArray writeUnnamed(const QByteArray& folder, const QByteArray& target,
                        const QByteArray& content, mode_t mode, bool& unsupported) {
    unsupported = false;
    UniqueFd fd(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
        return {};
    }
    if (!writeAll(fd.get(), content.constData(), content.size()) || ::fchmod(fd.get(), mode) != 0 ||
        ::fsync(fd.get()) != 0)
        return {};
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd.get());
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = temporaryName(target);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) ==
            0)
            return fd.close() ? name : (::unlink(name.constData()), QByteArray());
        if (errno != EEXIST) {
            unsupported = errno == ENOENT; // no /proc
            return {};
        }
    }
    return {};
}

// The same with a named temporary file from the start.
QByteArray writeNamed(const QByteArray& target, const QByteArray& content, mode_t mode) {
    QByteArray name = target + ".XXXXXX";
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC)); // mode 0600
    if (!fd.valid())
        return {};
    const bool ok = writeAll(fd.get(), content.constData(), content.size()) &&
                    ::fchmod(fd.get(), mode) == 0 && ::fsync(fd.get()) == 0 && fd.close();
    if (!ok) {
        ::unlink(name.constData());
        return {};
    }
    return name;
}

} // namespace

UniqueFd openRegularFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()) {
        errno = ENOENT;
        return UniqueFd();
    }
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    UniqueFd file(fd);
    if (!file.valid())
        return file;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        file.reset();
        errno = EINVAL;
        return file;
    }
    // Reads of a regular file wait for the disk as usual.
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes) {
    const UniqueFd file = openRegularFile(path);
    if (!file.valid())
        return std::nullopt;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        return std::nullopt;
    // The size is a hint only: the file may grow or shrink while it is read.
    QByteArray data;
    data.reserve(static_cast<qsizetype>(std::min<qint64>({st.st_size, maxBytes, 1 << 26})));
    char block[65536];
    while (data.size() < maxBytes) {
        const auto want = static_cast<std::size_t>(
            std::min<qint64>(static_cast<qint64>(sizeof block), maxBytes - data.size()));
        const ssize_t n = ::read(file.get(), block, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        data.append(block, n);
    }
    return data;
}

bool replaceFileContent(const QString& path, const QByteArray& content) {
    const QByteArray target = QFile::encodeName(path);
    if (target.isEmpty())
        return false;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const mode_t mode = modeFor(target);
    bool unsupported = false;
    QByteArray temporary = writeUnnamed(folder, target, content, mode, unsupported);
    if (temporary.isEmpty() && unsupported)
        temporary = writeNamed(target, content, mode);
    if (temporary.isEmpty())
        return false;
    // rename() replaces a link at the target, never what it points to.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

bool isTemporaryNameFor(const QString& name, const QString& target) {
    if (name.size() != target.size() + 1 + SuffixLength || !name.startsWith(target) ||
        name.at(target.size()) != QLatin1Char('.'))
        return false;
    for (qsizetype i = target.size() + 1; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

bool exchangeFileNames(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
        return true;
    // No file at `to` yet, or a file system that cannot swap names.
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS)
        return false;
    return ::rename(a.constData(), b.constData()) == 0;
}

} // namespace tvx
