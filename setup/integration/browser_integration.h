#pragma once
// The browser half of the desktop integration: the toolbar-button and
// context-menu entries of the user's key store that the browser helpers read.
//
// Keys (all under the user's store, "\" between names):
//   toolbar button  SOFTWARE\Microsoft\Internet Explorer\Extensions\{6C1F3B52-...}
//                   eight string values, written in the order below;
//   context menu    SOFTWARE\Microsoft\Internet Explorer\MenuExt\& + the
//                   translated menu text; default value: the script page,
//                   "Contexts": 17 (a 32-bit number).
// Every operation opens its key afresh and gives true when it ran without an
// error of the store; deleting a key that is absent is no error. Nothing is
// shown. User-interface thread (the texts pass through TranslateText).

#include <QString>

namespace tvx::integration {

inline constexpr char BrowserButtonKey[] =
    "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{6C1F3B52-9E47-4A0D-B83C-52E9A7D41F06}";
inline constexpr char BrowserMenuRoot[] = "SOFTWARE\\Microsoft\\Internet Explorer\\MenuExt";
// The class by which the browser runs a program from a toolbar button.
inline constexpr char BrowserButtonRunClass[] = "{1FBA04EE-3024-11d2-8F1F-0000F87ABD16}";
// The file name the context-menu entries of this system run, in capitals.
inline constexpr char BrowserScriptNameUpper[] = "TAVRINEJS.HTM";

// The translated menu text, and the context-menu key named with it.
QString browserMenuText();
QString browserMenuKey();

// Writes the toolbar-button key for the helper program `execFile` (a full
// name): ButtonText, Default Visible, Icon, HotIcon (the pictures "1.png" and
// "1h.png" beside the helper), CLSID, Exec, MenuStatusBar, MenuText.
bool RegisterBrowserButton(const QString& execFile);
// Deletes the entry and the host's manifests of every browser; true when
// neither is left.
bool UnregisterBrowserButton();

// Writes the context-menu key: the script page's full name as its default
// value and 17 as "Contexts".
bool RegisterBrowserMenu(const QString& scriptFile);
// Deletes the context-menu key of the current translated text.
bool UnregisterBrowserMenu();

// Deletes every context-menu entry whose name holds "Tavrinex" (exact letter
// case) and whose default value names this system's script page, so earlier
// entries in any language go and other programs' entries stay.
bool RemoveOldBrowserMenus();
// True when the default value of the entry `name` holds `fileNameUpper` once
// its letters a-z are put in capitals; false for an entry that is absent or
// has no string default value. The key is not created.
bool MenuEntryPointsTo(const QString& name, const QString& fileNameUpper);
bool DeleteBrowserMenuEntry(const QString& name);

} // namespace tvx::integration
