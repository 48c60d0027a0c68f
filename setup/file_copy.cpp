/*
 * Copies program files from one folder to another and announces each copy through a callback.
 * CopyProgramFiles takes the top level only, filtered by isProgramFile; CopyFolderTree takes every
 * regular file and goes down into subfolders. Both get their entries from listFolder and pass
 * through copyAnnounced to copyFile. That one fills a new name in place, and replaces an existing
 * file by renaming a finished copy over it.
 */
#include "setup/file_copy.h"

#include "common/translation.h"
#include "platform/unique_fd.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tvx::setup {
namespace {

// One write may take only part: if 100000 of 131072 bytes are accepted, the loop goes on with the
// other 31072. A result of 0 counts as failure, or the loop could spin.
bool writeAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// The bytes of `from` into `to`: in the kernel where it can, else by blocks.
bool copyBytes(int from, int to, off_t size) {
    off_t left = size;
    while (left > 0) {
        // Null offsets make the kernel move both file positions. If it stops after 200000 of
        // 300000 bytes, the block loop below continues at byte 200000.
        const ssize_t n =
            ::copy_file_range(from, nullptr, to, nullptr, static_cast<size_t>(left), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // not supported here, or the file shrank: go on by blocks
        left -= n;
    }
    std::array<char, std::size_t{128} * 1024> block{};
    // Runs after a complete kernel copy too, where the first read normally returns 0. It also
    // picks up bytes beyond the size given.
    for (;;) {
        const ssize_t n = ::read(from, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(to, block.data(), n))
            return false;
    }
}

// Pipes, sockets, devices and links to folders have both isFolder and isFile false, and both copy
// functions pass over them.
struct Entry {
    QString name;
    bool isFolder = false; // a real folder, not a link to one
    bool isFile = false;   // a regular file, or a link to one
    bool hasRunBit = false;
};

// The entries of a folder other than "." and "..", hidden ones included, in
// name order so that the copies come in a stable order.
std::vector<Entry> listFolder(const QString& folder) {
    std::vector<Entry> entries;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return entries;
    while (const dirent* d = ::readdir(dir)) {
        const QByteArray raw(d->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QByteArray full = path + (path.endsWith('/') ? "" : "/") + raw;
        struct stat st {};
        Entry e;
        e.name = QFile::decodeName(raw);
        // lstat does not follow links, so a link to a folder is not marked as one; otherwise a
        // link to a parent could send CopyFolderTree round in circles.
        if (::lstat(full.constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            e.isFolder = true;
        } else {
            if (S_ISLNK(st.st_mode) && ::stat(full.constData(), &st) != 0)
                continue; // a dangling link
            e.isFile = S_ISREG(st.st_mode);
            e.hasRunBit = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
        }
        entries.push_back(e);
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

QString withFinalSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

void copyAnnounced(const QString& from, const QString& to, const CopyStatus& status) {
    if (status)
        status(copyStatusText(from, to));
    copyFile(from, to, Overwrite::Replace);
}

} // namespace

QString copyStatusText(const QString& sourceFile, const QString& targetFile) {
    return TranslateText(QStringLiteral("Копирую:")) + sourceFile + QStringLiteral(" -> ") +
           targetFile;
}

bool copyFile(const QString& sourceFile, const QString& targetFile, Overwrite overwrite) {
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer. The type is checked on
    // the open descriptor, so it belongs to the very file that is read.
    UniqueFd in(
        ::open(QFile::encodeName(sourceFile).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Modes are levelled, not copied: 0700 becomes 0755 and 0664 becomes 0644. fchmod sets them
    // later, since it is not subject to the umask.
    const mode_t mode = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) ? 0755 : 0644;
    const QByteArray target = QFile::encodeName(targetFile);

    // Where no file is, the copy is made in place (its name is new: nobody
    // runs or reads it yet); a failed copy is removed again.
    UniqueFd fresh(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fresh.get() >= 0) {
        // The close is part of the test because a delayed write error may show up only there.
        const bool ok = copyBytes(in.get(), fresh.get(), st.st_size) &&
                        ::fchmod(fresh.get(), mode) == 0 && fresh.close();
        if (!ok)
            ::unlink(target.constData());
        return ok;
    }
    // Tests errno from the open above, so no call that may change it belongs in between. A missing
    // target folder ends here.
    if (errno != EEXIST)
        return false;
    if (overwrite == Overwrite::KeepExisting)
        return true;

    // Over an existing file: written beside it and renamed over it.
    const qsizetype slash = targetFile.lastIndexOf(QLatin1Char('/'));
    // The same folder means the same file system, which rename needs. "/opt/a/b.so" gives
    // "/opt/a/.tvx-copy-XXXXXX", and mkostemp replaces the X's in this buffer.
    QByteArray temp = QFile::encodeName(targetFile.left(slash + 1)) + ".tvx-copy-XXXXXX";
    UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.get() < 0)
        return false;
    bool ok = copyBytes(in.get(), out.get(), st.st_size) && ::fchmod(out.get(), mode) == 0;
    // close stands first so that it runs even after a failed copy. Until the rename succeeds the
    // old target stays untouched.
    ok = out.close() && ok;
    if (ok && ::rename(temp.constData(), target.constData()) == 0)
        return true;
    ::unlink(temp.constData());
    return false;
}

// With a dot in the name only the last extension counts, not the run bit: "Icon.Png" is taken,
// "lib.so.1" is not.
bool isProgramFile(const QString& name, bool hasRunBit) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return hasRunBit;
    QString extension = name.mid(dot);
    for (QChar& c : extension)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    static const char* const taken[] = {".SO",      ".HTM",  ".ICO", ".URL", ".BMP", ".PNG", ".SVG",
                                        ".DESKTOP", ".JSON", ".JS",  ".OXT", ".XPI", ".ZIP"};
    for (const char* e : taken)
        if (extension == QLatin1String(e))
            return true;
    return false;
}

void CopyProgramFiles(const QString& source, const QString& target, const CopyStatus& status) {
    const QString from = withFinalSlash(source);
    const QString to = withFinalSlash(target);
    for (const Entry& e : listFolder(from))
        if (e.isFile && isProgramFile(e.name, e.hasRunBit))
            copyAnnounced(from + e.name, to + e.name, status);
}

// Each subfolder is made before going down, since copyFile makes none; empty ones are thus created
// too. listFolder has closed its folder by then, so depth holds no folder handles open.
void CopyFolderTree(const QString& source, const QString& target, const CopyStatus& status) {
    const QString from = withFinalSlash(source);
    const QString to = withFinalSlash(target);
    for (const Entry& e : listFolder(from)) {
        if (e.isFolder) {
            QDir().mkpath(to + e.name);
            CopyFolderTree(from + e.name + QLatin1Char('/'), to + e.name + QLatin1Char('/'),
                           status);
        } else if (e.isFile) {
            copyAnnounced(from + e.name, to + e.name, status);
        }
    }
}

} // namespace tvx::setup
