/*
 * Registers a native messaging host by writing a JSON manifest into a folder for each browser, and
 * unpacks the add-in carried as Qt resources. Writing and removing walk the same list of places
 * and use the same file name, so removal finds what was written as long as HOME and the
 * configuration folder have not changed in between. A failure at one place does not stop the
 * others; it only makes the result false.
 */
#include "tools/cmietvx/host_manifests.h"

#include "platform/folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tvx::browser {

namespace {

bool writeWhole(const QString& name, const QByteArray& bytes) {
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The result of write() needs no check here: QSaveFile remembers a write error and commit()
    // then returns false, leaving the former file as it was.
    file.write(bytes);
    return file.commit();
}

// A file that already holds `bytes` is left alone: the distribution carries
// the unpacked add-in, and a system install's program folder is read-only.
bool writeUnlessSame(const QString& name, const QByteArray& bytes) {
    QFile existing(name);
    // Sizes are compared first, so a file of another length is replaced without being read.
    if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() &&
        existing.readAll() == bytes)
        return true;
    return writeWhole(name, bytes);
}

} // namespace

std::vector<ManifestPlace> hostManifestPlaces() {
    std::vector<ManifestPlace> places;
    const QString home = qEnvironmentVariable("HOME");
    // A relative HOME is passed over like an empty one, since the folder would then depend on the
    // working directory. Whether the browser is installed is not looked at.
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        places.push_back(
            {home + QStringLiteral("/.mozilla/native-messaging-hosts"), BrowserFamily::Firefox});
    if (const QString config = folders::config(); !config.isEmpty()) {
        places.push_back(
            {config + QStringLiteral("/chromium/NativeMessagingHosts"), BrowserFamily::Chromium});
        places.push_back({config + QStringLiteral("/google-chrome/NativeMessagingHosts"),
                          BrowserFamily::Chromium});
    }
    return places;
}

QString hostManifestFileName() {
    return QLatin1String(HostName) + QStringLiteral(".json");
}

QByteArray hostManifest(BrowserFamily family, const QString& hostProgram) {
    QJsonObject manifest;
    manifest.insert(QStringLiteral("name"), QLatin1String(HostName));
    manifest.insert(QStringLiteral("description"),
                    QStringLiteral("Tavrinex: текст из браузера в программу скорочтения"));
    manifest.insert(QStringLiteral("path"), hostProgram);
    manifest.insert(QStringLiteral("type"), QStringLiteral("stdio"));
    // The families name the permitted add-in differently: Chromium by its origin, with the closing
    // slash, Firefox by the bare identifier.
    if (family == BrowserFamily::Chromium)
        manifest.insert(
            QStringLiteral("allowed_origins"),
            QJsonArray{
                QStringLiteral("chrome-extension://%1/").arg(QLatin1String(ChromiumAddinId))});
    else
        manifest.insert(QStringLiteral("allowed_extensions"),
                        QJsonArray{QLatin1String(FirefoxAddinId)});
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

bool writeHostManifests(const QString& hostProgram) {
    if (!QDir::isAbsolutePath(hostProgram))
        return false;
    const std::vector<ManifestPlace> places = hostManifestPlaces();
    // With no places at all the result is false, as nothing was registered.
    bool all = !places.empty();
    for (const ManifestPlace& place : places) {
        // The earlier result stands last in the && chain, so each place is still tried after
        // another has failed.
        all = QDir().mkpath(place.folder) &&
              writeWhole(place.folder + QLatin1Char('/') + hostManifestFileName(),
                         hostManifest(place.family, hostProgram)) &&
              all;
    }
    return all;
}

bool removeHostManifests() {
    bool none = true;
    for (const ManifestPlace& place : hostManifestPlaces()) {
        const QString name = place.folder + QLatin1Char('/') + hostManifestFileName();
        // exists() follows symbolic links and is false for one whose target is gone; the second
        // test lets such a link be removed too.
        if (QFileInfo::exists(name) || QFileInfo(name).isSymLink())
            none = QFile::remove(name) && none;
    }
    return none;
}

bool writeUnpackedAddin(const QString& folder) {
    if (!QDir().mkpath(folder))
        return false;
    bool all = true;
    int count = 0;
    // Without the subdirectories flag the iterator yields just the files directly in the resource
    // folder, so their bare names cannot collide in the target.
    QDirIterator files(QStringLiteral(":/browser-addin"), QDir::Files);
    while (files.hasNext()) {
        const QString source = files.next();
        QFile file(source);
        all = file.open(QIODevice::ReadOnly) &&
              writeUnlessSame(folder + QLatin1Char('/') + files.fileName(), file.readAll()) && all;
        ++count;
    }
    // An empty or absent resource folder gives a count of 0, which is reported as failure rather
    // than as an add-in written in full.
    return all && count > 0;
}

} // namespace tvx::browser
