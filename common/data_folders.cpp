#include "common/data_folders.h"

#include "common/translation.h"
#include "platform/folders.h"

namespace tvx {
namespace {

// Makes the one level `path` when absent under an existing parent.
void makeLevel(const QString& path) {
    QString reason;
    if (folders::makeDirectoryLevel(path, &reason) == folders::MakeResult::Failed)
        throw FolderError(
            QStringLiteral("Cannot create folder %1: %2").arg(path, reason).toStdString());
}

QString subfolder(const QString& name) {
    const QString data = GetDataFolder();
    if (data.isEmpty())
        return {};
    QString path = data + QLatin1Char('/') + name;
    makeLevel(path);
    return path;
}

} // namespace

QString GetAppDataFolder() {
    QString folder = folders::appData();
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString GetDocumentsFolder() {
    return folders::documents();
}

QString GetDataFolder() {
    const QString appData = GetAppDataFolder();
    if (appData.isEmpty())
        return {};
    // The desktop's own data folder may be missing on a fresh account; it is made
    // with its parents, private to the user, as the XDG rules ask of a writer.
    folders::makePrivatePath(appData);
    QString path = appData + QStringLiteral("/Velmarok");
    makeLevel(path);
    path += QStringLiteral("/Tavrinex");
    makeLevel(path);
    return path;
}

QString GetPersonalFolder() {
    const QString russian = QStringLiteral("Личная папка");
    QString name = TranslateText(russian);
    // The name comes from the translation library: it must stay one level
    // of the data folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        name = russian;
    return subfolder(name);
}
QString GetHelpFolder() {
    return subfolder(QStringLiteral("Help"));
}
QString GetUrlFolder() {
    return subfolder(QStringLiteral("url"));
}
QString GetTempFolder() {
    return subfolder(QStringLiteral("temp"));
}

} // namespace tvx
