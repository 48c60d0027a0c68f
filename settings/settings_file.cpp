#include "settings/settings_file.h"

#include "common/data_folders.h"
#include "platform/regular_file.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tvx {

QString SettingsFileName() {
    const QString folder = GetDataFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/ssread.dat");
}

bool LoadSettings(TDisplaySettings& settings) {
    try {
        const QString name = SettingsFileName();
        if (name.isEmpty())
            return false;
        // A FIFO, a device or a folder in the file's place is not read.
        const UniqueFd file = openRegularFile(name);
        struct stat st {};
        if (!file.valid() || ::fstat(file.get(), &st) != 0 || st.st_size != TDisplaySettings::Size)
            return false;
        // Read into a copy, so that a short read leaves the record alone.
        TDisplaySettings loaded;
        auto* data = reinterpret_cast<char*>(loaded.data());
        std::size_t done = 0;
        while (done < TDisplaySettings::Size) {
            const ssize_t n = ::read(file.get(), data + done, TDisplaySettings::Size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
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
        // Written beside the file, flushed, renamed over it; a link in its
        // place is replaced, not written through. Failures are quiet.
        replaceFileContent(name, QByteArray(reinterpret_cast<const char*>(settings.data()),
                                            TDisplaySettings::Size));
    } catch (const FolderError&) {
        // Quiet, as every failure of saving.
    }
}

} // namespace tvx
