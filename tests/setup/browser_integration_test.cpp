// The browser entries of the user's key store: the toolbar button and the
// context-menu entries. Every test runs with a private HOME and XDG folders.

#include "platform/key_store.h"
#include "setup/integration/browser_integration.h"
#include "tests/setup/qt_printers.h"
#include "tools/cmietvx/host_manifests.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace tvx::integration {
namespace {

// Runs the functions that register and remove the browser button and the context-menu entry, then
// reads the user's key store back to see which keys and values they left. The functions take no
// store argument, so a test meets their work only through the store file, which the fixture
// deletes before each test. Menu entries are found by their text and by the script their unnamed
// value points to, and the removal tests depend on both. Removing the button also has to delete
// the host manifests on disk.
const QString ButtonKey = QLatin1String(BrowserButtonKey);
const QString MenuRoot = QLatin1String(BrowserMenuRoot);
const QString OurMenuName = QStringLiteral("&Прочитать текст с помощью программы Tavrinex");

class BrowserIntegration : public ::testing::Test {
protected:
    // The store member is constructed before SetUp runs, so the tests need its reads to see what
    // the functions write after that. A file that isn't there yet is fine, as the result is
    // ignored.
    void SetUp() override { QFile::remove(KeyStore::userFileName()); }
    KeyStore store;
};

TEST_F(BrowserIntegration, ButtonValuesInTheirOrderAndRewrittenByASecondInstall) {
    // No removal between the rounds: the second install must overwrite the values in place,
    // without adding, losing or reordering a name.
    for (int install = 0; install < 2; ++install) {
        ASSERT_TRUE(RegisterBrowserButton(QStringLiteral("/p/Oml/TavrinexNew/IEToTvx")));
        EXPECT_EQ(store.valueNames(ButtonKey),
                  QStringList({QStringLiteral("ButtonText"), QStringLiteral("Default Visible"),
                               QStringLiteral("Icon"), QStringLiteral("HotIcon"),
                               QStringLiteral("CLSID"), QStringLiteral("Exec"),
                               QStringLiteral("MenuStatusBar"), QStringLiteral("MenuText")}));
        // Both pictures are looked for beside the program: its last path part, IEToTvx, gives way
        // to 1.png and 1h.png, while Exec keeps the path whole.
        const std::pair<const char*, const char*> rows[] = {
            {"ButtonText", "Скорочтение"},
            {"Default Visible", "YES"},
            {"Icon", "/p/Oml/TavrinexNew/1.png"},
            {"HotIcon", "/p/Oml/TavrinexNew/1h.png"},
            {"CLSID", "{1FBA04EE-3024-11d2-8F1F-0000F87ABD16}"},
            {"Exec", "/p/Oml/TavrinexNew/IEToTvx"},
            {"MenuStatusBar", "Tavrinex"},
            {"MenuText", "Прочитать текст с помощью программы Tavrinex"},
        };
        for (auto [name, text] : rows)
            EXPECT_EQ(store.value(ButtonKey, QString::fromUtf8(name)),
                      KeyValue::string(QString::fromUtf8(text)))
                << name;
    }
    ASSERT_TRUE(UnregisterBrowserButton());
    EXPECT_FALSE(store.keyExists(ButtonKey));
}

TEST_F(BrowserIntegration, RemovingTheButtonRemovesTheHostFromEveryBrowser) {
    ASSERT_TRUE(RegisterBrowserButton(QStringLiteral("/p/Oml/TavrinexNew/IEToTvx")));
    ASSERT_TRUE(browser::writeHostManifests(QStringLiteral("/p/Oml/TavrinexNew/IEToTvx")));
    const auto places = browser::hostManifestPlaces();
    // With no places both loops below would pass without checking anything.
    ASSERT_FALSE(places.empty());
    const auto manifest = [](const browser::ManifestPlace& place) {
        return place.folder + QLatin1Char('/') + browser::hostManifestFileName();
    };
    for (const auto& place : places)
        ASSERT_TRUE(QFile::exists(manifest(place))) << manifest(place).toStdString();
    ASSERT_TRUE(UnregisterBrowserButton());
    for (const auto& place : places)
        EXPECT_FALSE(QFile::exists(manifest(place))) << manifest(place).toStdString();
}

TEST_F(BrowserIntegration, MenuEntryNamedByItsTextWithScriptAndContexts) {
    ASSERT_TRUE(RegisterBrowserMenu(QStringLiteral("/p/TavrineJS.htm")));
    EXPECT_EQ(store.subKeyNames(MenuRoot), QStringList({OurMenuName}));
    const QString key = MenuRoot + QLatin1Char('\\') + OurMenuName;
    EXPECT_EQ(store.value(key, QString()), KeyValue::string(QStringLiteral("/p/TavrineJS.htm")));
    EXPECT_EQ(store.value(key, QStringLiteral("Contexts")), KeyValue::dword(17));
    // Only the file name is given, in other letter case, and it still matches the stored
    // /p/TavrineJS.htm.
    EXPECT_TRUE(MenuEntryPointsTo(OurMenuName, QStringLiteral("TAVRINEJS.HTM")));
    ASSERT_TRUE(UnregisterBrowserMenu());
    // The result may hold no value, which would not equal an empty list, so this also needs the
    // read to succeed.
    EXPECT_EQ(store.subKeyNames(MenuRoot), QStringList());
}

TEST_F(BrowserIntegration, OldEntriesOfThisSystemGoAndOthersStay) {
    // Key names compare without regard to letter case, so every name differs
    // in more than case.
    const std::pair<const char*, const char*> entries[] = {
        {"&Read with Tavrinex", "C:\\x\\TavrineJS.htm"},      // ours, another language: goes
        {"&Read it with TAVRINEX", "/p/TavrineJS.htm"},       // product word in capitals: stays
        {"&Read with Other", "/p/TavrineJS.htm"},             // no product word: stays
        {"Tavrinex notes", "/q/notes.htm"},                   // another script: stays
        {"&Прочитать Tavrinex", "file:///p/tavrinejs.htm?x"}, // ours, lower case: goes
    };
    for (auto [name, value] : entries)
        ASSERT_TRUE(store.setString(MenuRoot + QLatin1Char('\\') + QString::fromUtf8(name),
                                    QString(), QString::fromUtf8(value)));
    // The product word is in the name, but the unnamed value is a number and so names no script:
    // the entry stays.
    ASSERT_TRUE(store.setDWord(MenuRoot + QStringLiteral("\\Tavrinex number"), QString(), 5));

    ASSERT_TRUE(RemoveOldBrowserMenus());
    ASSERT_TRUE(RegisterBrowserMenu(QStringLiteral("/p/TavrineJS.htm")));
    ASSERT_TRUE(RemoveOldBrowserMenus()); // a second install before its RegisterBrowserMenu
    ASSERT_TRUE(RegisterBrowserMenu(QStringLiteral("/p/TavrineJS.htm")));

    // Six entries were seeded and two go, which leaves four and the current one. Both lists are
    // sorted because the store's order doesn't matter here.
    QStringList left = store.subKeyNames(MenuRoot).value_or(QStringList());
    left.sort();
    QStringList expected = {QStringLiteral("&Read it with TAVRINEX"),
                            QStringLiteral("&Read with Other"), QStringLiteral("Tavrinex notes"),
                            QStringLiteral("Tavrinex number"), OurMenuName};
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST_F(BrowserIntegration, NothingToRemoveIsNoErrorAndCreatesNoEntry) {
    EXPECT_TRUE(UnregisterBrowserButton());
    EXPECT_TRUE(UnregisterBrowserMenu());
    EXPECT_TRUE(RemoveOldBrowserMenus());
    EXPECT_FALSE(MenuEntryPointsTo(QStringLiteral("&Absent Tavrinex"), QStringLiteral("X")));
    // Asking about an absent entry must not create its key.
    EXPECT_FALSE(store.keyExists(MenuRoot + QStringLiteral("\\&Absent Tavrinex")));
    EXPECT_EQ(store.subKeyNames(MenuRoot), QStringList());
}

TEST_F(BrowserIntegration, AStoreThatCannotBeWrittenGivesFalse) {
    // The store's folder is a file: nothing can be written below it.
    const QString file = KeyStore::userFileName();
    QFile::remove(file);
    const QString folder = file.left(file.lastIndexOf(QLatin1Char('/')));
    QDir().rename(folder, folder + QStringLiteral(".moved")); // may not exist yet
    // A plain file under the folder's name stops writing even for a user whom permissions would
    // not stop.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // These are EXPECTs so that a failure still reaches the lines that put the folder back.
    EXPECT_FALSE(RegisterBrowserButton(QStringLiteral("/p/IEToTvx")));
    EXPECT_FALSE(RegisterBrowserMenu(QStringLiteral("/p/TavrineJS.htm")));
    // An empty store gives true in the test above, so false here comes from the store being
    // unwritable and not from having nothing to remove.
    EXPECT_FALSE(RemoveOldBrowserMenus());
    // The blocker goes first, since a folder can't be renamed onto an existing file.
    QFile::remove(folder);
    QDir().rename(folder + QStringLiteral(".moved"), folder);
}

} // namespace
} // namespace tvx::integration
