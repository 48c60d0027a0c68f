#pragma once
// The shortcuts of an install: freedesktop desktop entries in a program
// group of the desktop's applications menu, and on the desktop.
//
// The program group is the folder "<applications>/<translated group name>"
// with one entry per shortcut. Two menu files make desktop menus show it as
// a submenu: "<data>/desktop-directories/velmarok-tavrinex.directory" (its
// name and icon) and "<config>/menus/applications-merged/velmarok-tavrinex.menu"
// (a submenu holding the entries of the category "X-Velmarok-Tavrinex").
// Writing is quiet: a shortcut that cannot be saved is left out.

#include <QString>
#include <QStringList>

namespace tvx::setup {

// The applications menu, the desktop and the program-files folder of the user.
QString GetProgramsMenuFolder();
QString GetDesktopFolder();
QString GetProgramFilesFolder();

// The translated group name and the group's folder.
QString programGroupName();
QString programGroupFolder();
QString menuDirectoryFile();
QString menuMergeFile();

// A shortcut's target: a program and its arguments (for the help: the
// desktop's opener and the page), its working folder, its picture.
struct ShortcutTarget {
    QString program;
    QStringList arguments;
    QString workingFolder;
    QString icon;
};

// The text of a desktop entry of type Application: Name, Comment, Exec
// (quoted as the desktop-entry rules ask), Path, Icon; `category` empty: none.
QString desktopEntryText(const QString& name, const QString& comment, const ShortcutTarget& target,
                         const QString& category);
// The Exec value for a program and its arguments.
QString desktopExecLine(const QString& program, const QStringList& arguments);

// Saves group + "/" + linkName + ".desktop" and the two menu files; makes
// the group folder with every missing level.
bool CreateGroupShortcut(const ShortcutTarget& target, const QString& description,
                         const QString& linkName);
// A group entry that opens a web address (type Link).
bool createGroupLink(const QString& address, const QString& description, const QString& linkName);
// Saves desktop + "/" + linkName + ".desktop", runnable (mode 0755).
bool CreateDesktopShortcut(const ShortcutTarget& target, const QString& linkName);

// Deletes the group's files that are not hidden (subfolders stay), then the
// group folder when it is empty, and the two menu files.
void RemoveProgramGroup();
// Deletes the desktop's "<translated "Тренажер скорочтения"> Tavrinex.desktop".
void RemoveDesktopShortcut();

} // namespace tvx::setup
