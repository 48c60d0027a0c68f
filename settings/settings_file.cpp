#include "settings/settings_file.h"

#include "common/data_folders.h"

#include <QFile>
#include <QSaveFile>

namespace tvx {

QString SettingsFileName() {
    const QString folder = GetDataFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/ssread.dat");
}

bool LoadSettings(TDisplaySettings& settings) {
    try {
        const QString name = SettingsFileName();
        if (name.isEmpty() || !QFile::exists(name))
            return false;
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly) || file.size() != TDisplaySettings::Size)
            return false;
        // Read into a copy, so that a short read leaves the record alone.
        TDisplaySettings loaded;
        if (file.read(reinterpret_cast<char*>(loaded.data()), TDisplaySettings::Size) !=
            TDisplaySettings::Size)
            return false;
        settings = loaded;
        return true;
    } catch (const FolderError&) {
        return false;
    }
}

void SaveSettings(TDisplaySettings settings) {
    try {
        const QString name = SettingsFileName();
        if (name.isEmpty())
            return;
        QSaveFile file(name); // writes beside the file, flushes, renames on commit
        if (!file.open(QIODevice::WriteOnly))
            return;
        if (file.write(reinterpret_cast<const char*>(settings.data()), TDisplaySettings::Size) !=
            TDisplaySettings::Size) {
            file.cancelWriting();
            return;
        }
        file.commit();
    } catch (const FolderError&) {
        // Quiet, as every failure of saving.
    }
}

} // namespace tvx
