/*
 * Turns shortcuts into freedesktop text files and places them in the applications menu and on the
 * desktop. A target passes through the Exec quoting, then the value escaping, then a save that
 * swaps the finished file into place. The group's entries and the submenu are tied by one category
 * string, so both sides have to use the same constant. Nothing is remembered between calls:
 * install and removal each work out the paths again from the user's folders and the current
 * translation, and an empty path stands for a folder that is not known.
 */
#include "setup/shortcuts.h"

#include "common/translation.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace tvx::setup {
namespace {

// Written into the entries and into the Include rule of the merge file; an entry without it is not
// picked up by the submenu.
const QString MenuCategory = QStringLiteral("X-Velmarok-Tavrinex");
// Names both menu files and also fills the Directory element, which has to match the file name
// menuDirectoryFile() gives.
const QString MenuFileBase = QStringLiteral("velmarok-tavrinex");

// A value of the "string" kind: backslash and control characters escaped.
QString escapeValue(const QString& text) {
    // Works in one pass over the source, so a backslash added here is not escaped again: a\b
    // becomes a\\b.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    // A leading blank would be dropped by readers.
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

// One Exec argument: in double quotes when it holds a reserved character,
// with ", `, $ and \ escaped inside them; "%" doubled (no field codes here).
QString execArgument(const QString& argument) {
    // An empty argument is quoted too, since "" is the one way to keep it as an argument. A "%"
    // alone does not ask for quotes: 50% becomes 50%%, while "My 50%" with its blank becomes "My
    // 50%%" inside quotes.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        if (reserved.contains(c))
            quote = true;
    QString out;
    if (quote)
        out += QLatin1Char('"');
    for (const QChar c : argument) {
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                      c == QLatin1Char('\\')))
            out += QLatin1Char('\\');
        out += c;
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
    }
    if (quote)
        out += QLatin1Char('"');
    return out;
}

// A link name as one file name: a "/" (from a translation) would leave the folder.
QString entryFileName(const QString& folder, QString linkName) {
    // The name is a copy, so the Name line of the entry keeps its slash: "A/B" is shown as such
    // but saved as A-B.desktop.
    linkName.replace(QLatin1Char('/'), QLatin1Char('-'));
    return folder + QLatin1Char('/') + linkName + QStringLiteral(".desktop");
}

// Writes the file whole under a temporary name and renames it over the old
// one, so a menu never reads half an entry. Not flushed to the disk: the
// entries are made again by the next install.
bool saveText(const QString& fileName, const QString& text, QFileDevice::Permissions mode) {
    // The temporary file lies beside its target because rename() replaces a file in one step only
    // within one file system. mkostemp() writes the real name over the X's in this buffer, which
    // the rename and the unlink then use.
    QByteArray temp = QFile::encodeName(fileName) + ".tvx-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = false;
    {
        // The block ends before the rename, so the descriptor is closed by then. When open() fails
        // the QFile has not taken the descriptor over, and it is closed by hand.
        QFile file; // closes the descriptor once it has opened it
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
        } else {
            const QByteArray bytes = text.toUtf8();
            // mkostemp() creates the file for its owner alone, so the wanted mode is set here. The
            // flush brings out a late write error, such as a full disk, while the old file can
            // still be kept.
            ok = file.write(bytes) == bytes.size() && file.setPermissions(mode) && file.flush();
        }
    }
    if (ok && ::rename(temp.constData(), QFile::encodeName(fileName).constData()) == 0)
        return true;
    ::unlink(temp.constData());
    return false;
}

const QFileDevice::Permissions ReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ReadOther;
const QFileDevice::Permissions Runnable =
    ReadWrite | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

// The menu files that show the group as a submenu, named and pictured.
bool writeMenuFiles(const QString& icon) {
    // Both paths are needed: the merge file makes the submenu and refers to the directory file for
    // its shown name and icon.
    const QString directory = menuDirectoryFile();
    const QString merge = menuMergeFile();
    if (directory.isEmpty() || merge.isEmpty())
        return false;
    // The results are not looked at, because a folder that is still missing makes saveText() fail
    // on its temporary file.
    QDir().mkpath(QFileInfo(directory).path());
    QDir().mkpath(QFileInfo(merge).path());
    QString entry = QStringLiteral("[Desktop Entry]\nType=Directory\nName=") +
                    escapeValue(programGroupName()) + QLatin1Char('\n');
    if (!icon.isEmpty())
        entry += QStringLiteral("Icon=") + escapeValue(icon) + QLatin1Char('\n');
    // The outer name "Applications" is that of the menu being merged into. The inner name only
    // identifies the submenu; users see the translated name from the directory file.
    const QString menu =
        QStringLiteral("<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
                       "<Menu>\n"
                       "  <Name>Applications</Name>\n"
                       "  <Menu>\n"
                       "    <Name>Velmarok Tavrinex</Name>\n"
                       "    <Directory>%1.directory</Directory>\n"
                       "    <Include>\n"
                       "      <Category>%2</Category>\n"
                       "    </Include>\n"
                       "  </Menu>\n"
                       "</Menu>\n")
            .arg(MenuFileBase, MenuCategory);
    // Two separate statements, so a failure of the first file does not keep the second from being
    // written.
    const bool a = saveText(directory, entry, ReadWrite);
    const bool b = saveText(merge, menu, ReadWrite);
    return a && b;
}

} // namespace

QString GetProgramsMenuFolder() {
    return folders::programs();
}
QString GetDesktopFolder() {
    return folders::desktop();
}
QString GetProgramFilesFolder() {
    return folders::programFiles();
}

QString programGroupName() {
    // Removal finds the group by this name as well, so it reaches the installed folder only while
    // the translation gives the same text as at install time.
    QString name = TranslateText(QStringLiteral("Тренажер скорочтения (Tavrinex)"));
    // The name comes from the translation library: it must stay one folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        name = QStringLiteral("Тренажер скорочтения (Tavrinex)");
    return name;
}

QString programGroupFolder() {
    const QString programs = GetProgramsMenuFolder();
    return programs.isEmpty() ? QString() : programs + QLatin1Char('/') + programGroupName();
}

QString menuDirectoryFile() {
    const QString data = folders::appData();
    return data.isEmpty() ? QString()
                          : data + QStringLiteral("/desktop-directories/") + MenuFileBase +
                                QStringLiteral(".directory");
}

QString menuMergeFile() {
    const QString config = folders::config();
    return config.isEmpty() ? QString()
                            : config + QStringLiteral("/menus/applications-merged/") +
                                  MenuFileBase + QStringLiteral(".menu");
}

QString desktopExecLine(const QString& program, const QStringList& arguments) {
    // The program is quoted like an argument: /opt/tvx/reader with the argument "a b" gives
    // /opt/tvx/reader "a b".
    QString line = execArgument(program);
    for (const QString& a : arguments)
        line += QLatin1Char(' ') + execArgument(a);
    return line;
}

QString desktopEntryText(const QString& name, const QString& comment, const ShortcutTarget& target,
                         const QString& category) {
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=") + escapeValue(name) + QLatin1Char('\n');
    if (!comment.isEmpty())
        text += QStringLiteral("Comment=") + escapeValue(comment) + QLatin1Char('\n');
    // Two layers, undone by readers in reverse order. An argument a$b is first quoted as "a\$b",
    // and the value escaping then doubles the backslash, so the file holds "a\\$b".
    text += QStringLiteral("Exec=") +
            escapeValue(desktopExecLine(target.program, target.arguments)) + QLatin1Char('\n');
    if (!target.workingFolder.isEmpty())
        text += QStringLiteral("Path=") + escapeValue(target.workingFolder) + QLatin1Char('\n');
    if (!target.icon.isEmpty())
        text += QStringLiteral("Icon=") + escapeValue(target.icon) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    // The closing semicolon ends the list item and is added after the escaping, which leaves
    // semicolons alone.
    if (!category.isEmpty())
        text += QStringLiteral("Categories=") + escapeValue(category) + QStringLiteral(";\n");
    return text;
}

bool CreateGroupShortcut(const ShortcutTarget& target, const QString& description,
                         const QString& linkName) {
    const QString group = programGroupFolder();
    if (group.isEmpty() || !QDir().mkpath(group))
        return false;
    // Rewritten with each group shortcut, so the submenu carries the icon of the last one saved. A
    // failure here still lets the entry be written, but the result is false.
    const bool menu = writeMenuFiles(target.icon);
    const bool entry =
        saveText(entryFileName(group, linkName),
                 desktopEntryText(linkName, description, target, MenuCategory), ReadWrite);
    return entry && menu;
}

bool createGroupLink(const QString& address, const QString& description, const QString& linkName) {
    const QString group = programGroupFolder();
    if (group.isEmpty() || !QDir().mkpath(group))
        return false;
    // A link entry has no program, so it has URL in place of Exec. The menu files are not written
    // here; the submenu appears through CreateGroupShortcut().
    QString text = QStringLiteral("[Desktop Entry]\nType=Link\n");
    text += QStringLiteral("Name=") + escapeValue(linkName) + QLatin1Char('\n');
    if (!description.isEmpty())
        text += QStringLiteral("Comment=") + escapeValue(description) + QLatin1Char('\n');
    text += QStringLiteral("URL=") + escapeValue(address) + QLatin1Char('\n');
    text += QStringLiteral("Categories=") + MenuCategory + QStringLiteral(";\n");
    return saveText(entryFileName(group, linkName), text, ReadWrite);
}

bool CreateDesktopShortcut(const ShortcutTarget& target, const QString& linkName) {
    const QString desktop = GetDesktopFolder();
    // Unlike the group folder, a missing desktop folder is not created.
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir())
        return false;
    // The link name serves as the comment too, and the empty category keeps the entry out of the
    // submenu.
    return saveText(entryFileName(desktop, linkName),
                    desktopEntryText(linkName, linkName, target, QString()), Runnable);
}

void RemoveProgramGroup() {
    const QString group = programGroupFolder();
    if (!group.isEmpty() && QFileInfo(group).isDir()) {
        QDir dir(group);
        // Takes whatever visible files the folder holds, not just those written by the functions
        // above.
        for (const QString& name : dir.entryList(QDir::Files))
            dir.remove(name);
        QDir().rmdir(group); // fails, harmlessly, when something is left
    }
    // Outside the group check, so the menu files go even when the group folder is already missing.
    if (const QString f = menuDirectoryFile(); !f.isEmpty())
        QFile::remove(f);
    if (const QString f = menuMergeFile(); !f.isEmpty())
        QFile::remove(f);
}

void RemoveDesktopShortcut() {
    const QString desktop = GetDesktopFolder();
    if (desktop.isEmpty())
        return;
    // Matches a shortcut whose link name was this translated text followed by " Tavrinex"; a file
    // that does not exist is passed over.
    QFile::remove(desktop + QLatin1Char('/') +
                  TranslateText(QStringLiteral("Тренажер скорочтения")) +
                  QStringLiteral(" Tavrinex.desktop"));
}

} // namespace tvx::setup
