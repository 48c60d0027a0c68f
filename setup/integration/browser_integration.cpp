/*
 * Writes, checks and deletes the toolbar-button and context-menu entries in the user's key store.
 * The functions share no open store; what ties them together is that they build the key names the
 * same way. The menu entry is named by its translated text, so UnregisterBrowserMenu finds it only
 * while that text is unchanged; RemoveOldBrowserMenus searches by name part and script page
 * instead.
 */
#include "setup/integration/browser_integration.h"

#include "common/translation.h"
#include "platform/key_store.h"
#include "tools/cmietvx/host_manifests.h"

#include <QFileInfo>

namespace tvx::integration {
namespace {

// Letters a-z in capitals; every other character stays.
QString asciiUpper(const QString& text) {
    // Limited to a-z so that the result keeps its length and does not depend on a language:
    // "TavrineJS.htm" becomes "TAVRINEJS.HTM".
    QString result = text;
    for (QChar& c : result)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return result;
}

QString menuEntryKey(const QString& name) {
    return QLatin1String(BrowserMenuRoot) + QLatin1Char('\\') + name;
}

} // namespace

QString browserMenuText() {
    return TranslateText(QStringLiteral("Прочитать текст с помощью программы Tavrinex"));
}

QString browserMenuKey() {
    return menuEntryKey(QLatin1Char('&') + browserMenuText());
}

bool RegisterBrowserButton(const QString& execFile) {
    // path() gives "/a/b" for "/a/b/IEToTvx" but "/" for "/IEToTvx", hence the test before a slash
    // is added.
    QString folder = QFileInfo(execFile).path();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const auto text = [](const QString& t) { return KeyValue::string(t); };
    // One change of the store: the key and its values, in this order.
    return KeyStore().setValues(
        QLatin1String(BrowserButtonKey),
        {
            {QStringLiteral("ButtonText"), text(TranslateText(QStringLiteral("Скорочтение")))},
            {QStringLiteral("Default Visible"), text(QStringLiteral("YES"))},
            {QStringLiteral("Icon"), text(folder + QStringLiteral("1.png"))},
            {QStringLiteral("HotIcon"), text(folder + QStringLiteral("1h.png"))},
            {QStringLiteral("CLSID"), text(QLatin1String(BrowserButtonRunClass))},
            {QStringLiteral("Exec"), text(execFile)},
            {QStringLiteral("MenuStatusBar"), text(QStringLiteral("Tavrinex"))},
            {QStringLiteral("MenuText"), text(browserMenuText())},
        });
}

bool UnregisterBrowserButton() {
    // Both removals run before their results are joined, so a failure of the first does not skip
    // the second.
    const bool entry = KeyStore().deleteKey(QLatin1String(BrowserButtonKey));
    // Without its manifests a removed host cannot be started by a browser.
    const bool manifests = browser::removeHostManifests();
    return entry && manifests;
}

bool RegisterBrowserMenu(const QString& scriptFile) {
    // The empty name stands for the key's default value, which MenuEntryPointsTo reads back.
    return KeyStore().setValues(browserMenuKey(),
                                {{QString(), KeyValue::string(scriptFile)},
                                 {QStringLiteral("Contexts"), KeyValue::dword(17)}});
}

bool UnregisterBrowserMenu() {
    return KeyStore().deleteKey(browserMenuKey());
}

bool RemoveOldBrowserMenus() {
    const KeyStore store;
    const QString root = QLatin1String(BrowserMenuRoot);
    // Creates the root first, so there is a key to list even for a user without entries.
    if (!store.createKey(root))
        return false;
    const auto names = store.subKeyNames(root);
    if (!names)
        return false;
    bool ok = true;
    // The deletion stands to the left of "&& ok", so one failure does not keep later entries from
    // being deleted.
    for (const QString& name : *names)
        if (name.contains(QStringLiteral("Tavrinex"), Qt::CaseSensitive) &&
            MenuEntryPointsTo(name, QLatin1String(BrowserScriptNameUpper)))
            ok = DeleteBrowserMenuEntry(name) && ok;
    return ok;
}

bool MenuEntryPointsTo(const QString& name, const QString& fileNameUpper) {
    const auto value = KeyStore().value(menuEntryKey(name), QString());
    if (!value || value->type != KeyValue::Type::String)
        return false;
    // Only the stored text is raised, so fileNameUpper must come in capitals already.
    return asciiUpper(value->text).contains(fileNameUpper, Qt::CaseSensitive);
}

bool DeleteBrowserMenuEntry(const QString& name) {
    return KeyStore().deleteKey(menuEntryKey(name));
}

} // namespace tvx::integration
