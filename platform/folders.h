#pragma once
// The user's folders (XDG) and one-level directory creation.
//
// These stand in for the desktop's "shell folders": application data is
// $XDG_DATA_HOME (default ~/.local/share), documents the XDG documents
// folder, programs $XDG_DATA_HOME/applications, the desktop the XDG desktop
// folder, program files ~/.local/opt (/opt for root). A relative XDG value is
// ignored, as the XDG rules ask. Results carry no final "/". Nothing here
// creates a folder except makeDirectoryLevel() and makePrivatePath().

#include <QString>

namespace tvx::folders {

// Empty when neither $XDG_DATA_HOME nor $HOME gives an absolute folder.
QString appData();
QString documents();
QString programs();
QString desktop();
QString programFiles();
// $XDG_CONFIG_HOME (default ~/.config); empty as appData().
QString config();

enum class MakeResult {
    Made,          // the directory was made
    Exists,        // an entry of that name exists (a directory or any other file)
    ParentMissing, // the parent folder does not exist (or a part of it is not a folder)
    Failed,        // the parent exists but the directory cannot be made (access, full disk)
};

// Makes the one directory `path` (mode 0777 less the umask), never its
// parents. On Failed, `error` (when given) receives the system's reason.
MakeResult makeDirectoryLevel(const QString& path, QString* error = nullptr);

// Makes the absolute folder `path` with every missing parent, each new level
// with mode 0700; levels that exist are left as they are. True when `path`
// is a folder afterwards.
bool makePrivatePath(const QString& path);

} // namespace tvx::folders
