/*
 * Works out folder paths as text from environment variables and Qt's standard locations, and
 * creates directories with mkdir. An empty string from home() or xdgBase() means that no absolute
 * base was found, and the functions built on them pass it on instead of appending to it. The
 * creating functions take their path from the caller.
 */
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tvx::folders {
namespace {

QString withoutFinalSlash(QString path) {
    // The size test keeps the root: "/" stays "/", while "/data//" becomes "/data".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString home() {
    const QString h = qEnvironmentVariable("HOME");
    return QDir::isAbsolutePath(h) ? withoutFinalSlash(h) : QString();
}

// An XDG base folder: the variable when it holds an absolute path, else
// $HOME followed by the default.
QString xdgBase(const char* variable, const char* underHome) {
    // With the variable set to "data" and HOME to "/home/u/", the default ".local/share" gives
    // "/home/u/.local/share".
    const QString v = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(v))
        return withoutFinalSlash(v);
    const QString h = home();
    return h.isEmpty() ? QString() : h + QLatin1Char('/') + QLatin1String(underHome);
}

} // namespace

QString appData() {
    return xdgBase("XDG_DATA_HOME", ".local/share");
}

QString config() {
    return xdgBase("XDG_CONFIG_HOME", ".config");
}

QString documents() {
    return withoutFinalSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString desktop() {
    return withoutFinalSlash(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString programs() {
    const QString a = appData();
    return a.isEmpty() ? QString() : a + QStringLiteral("/applications");
}

QString programFiles() {
    if (geteuid() == 0)
        return QStringLiteral("/opt");
    const QString h = home();
    return h.isEmpty() ? QString() : h + QStringLiteral("/.local/opt");
}

MakeResult makeDirectoryLevel(const QString& path, QString* error) {
    if (path.isEmpty())
        return MakeResult::ParentMissing;
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0777) == 0)
        return MakeResult::Made;
    // Saved at once, since later library calls may overwrite errno.
    const int e = errno;
    switch (e) {
    case EEXIST:
        return MakeResult::Exists;
    case ENOENT:
    case ENOTDIR:
        return MakeResult::ParentMissing;
    default:
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(e));
        return MakeResult::Failed;
    }
}

bool makePrivatePath(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    struct stat st {};
    // Empty parts are skipped, so "/a//b/" is made as "/a", then "/a/b".
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString level;
    for (const QString& part : parts) {
        level += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(level);
        if (::stat(name.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
            continue;
        }
        // EEXIST passes because another process may have made the level since the stat above; if
        // it is no folder, a later check fails.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // For "/" the loop has no parts, so this check alone decides.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace tvx::folders
