#pragma once
// The user's folders and the data folder, which holds every file of the user.
//
// The data folder is the application-data folder followed by "/Velmarok" and
// "/Tavrinex". GetDataFolder and the subfolder operations make each missing
// level of it, one level per step, and never anything under a missing parent:
// when the application-data folder does not exist nothing is made and the
// path is returned all the same. Results carry no final "/".

#include <QString>
#include <stdexcept>

namespace tvx {

// Thrown by GetDataFolder and the subfolder operations when a folder that is
// absent cannot be made (access denied, a full disk). what() is the text to
// show; window code shows it in a message box.
class FolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The application-data folder ($XDG_DATA_HOME, default ~/.local/share),
// without one final "/"; empty when the user has none.
QString GetAppDataFolder();
// The documents folder, as the desktop names it.
QString GetDocumentsFolder();

// The data folder; empty (and nothing made) when there is no
// application-data folder.
QString GetDataFolder();
// Data folder + "/" + TranslateText("Личная папка"); a translation that is
// not a plain folder name (empty, ".", "..", holding "/") gives the Russian name.
QString GetPersonalFolder();
QString GetHelpFolder(); // data folder + "/Help"
QString GetUrlFolder();  // data folder + "/url"
QString GetTempFolder(); // data folder + "/temp"

} // namespace tvx
