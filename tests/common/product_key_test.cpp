// The product key in the user's key store, the buffer file and the folders.
// Every test program runs with a private HOME and XDG folders.

#include "common/data_folders.h"
#include "common/product_key.h"
#include "common/translation.h"
#include "common/translation_library.h"
#include "platform/folders.h"
#include "platform/key_store.h"
#include "tests/common/test_library_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tvx {
namespace {

const QString Key = QLatin1String(ProductKeyPath);

KeyStore userStore() {
    return KeyStore(KeyStore::userFileName());
}

// Needs a store without the product key, so it must come before tests that write one in the same
// home. Reading the install folder already creates the key, but with no values in it. With no
// folder known, SetWordReaderKind stores the bare file name "tavrinexp".
TEST(ProductKey, FreshSystemLeavesAnEmptyKeyAndWritesBareNames) {
    ASSERT_FALSE(userStore().keyExists(Key));
    EXPECT_EQ(ReadInstallFolder(), QString());
    EXPECT_TRUE(userStore().keyExists(Key));
    EXPECT_EQ(userStore().valueNames(Key), QStringList());
    SetWordReaderKind(2);
    EXPECT_EQ(ReadWordReaderFile(), QStringLiteral("tavrinexp"));
    EXPECT_EQ(GetWordReaderKind(), 2);
}

// A slash is added only where it is lacking and the path is not empty: "" must not turn into "/",
// which would point at the root folder.
TEST(ProductKey, InstallFolderGetsOneFinalSlash) {
    const std::pair<const char*, const char*> rows[] = {
        {"/opt/Prog", "/opt/Prog/"}, {"/opt/Prog/", "/opt/Prog/"}, {"", ""}, {"/", "/"}};
    for (auto [stored, read] : rows) {
        ASSERT_TRUE(WriteInstallFolder(QString::fromUtf8(stored)));
        EXPECT_EQ(ReadInstallFolder(), QString::fromUtf8(read)) << stored;
    }
}

// Each value gets its own text, so a function that used the wrong value name would show up. The
// loop looks into the store directly; the reads after it go through the matching functions.
TEST(ProductKey, EachOperationUsesItsValue) {
    ASSERT_TRUE(WriteInstallFolder(QStringLiteral("/p/")));
    ASSERT_TRUE(WriteReaderFile(QStringLiteral("/p/tavrinex")));
    ASSERT_TRUE(WriteWordReaderFile(QStringLiteral("/p/w")));
    ASSERT_TRUE(WriteBrowserReaderFile(QStringLiteral("/p/b")));
    ASSERT_TRUE(WriteBufferFileName(QStringLiteral("/d/bufer.dat")));
    ASSERT_TRUE(WriteTempFolder(QStringLiteral("/d/temp/")));
    const std::pair<const char*, const char*> rows[] = {
        {"FilePath", "/p/"},      {"FileTvxExe", "/p/tavrinex"},    {"FileTvxWExe", "/p/w"},
        {"FileTvxIEExe", "/p/b"}, {"FileTvxBufer", "/d/bufer.dat"}, {"TempPath", "/d/temp/"}};
    for (auto [name, text] : rows)
        EXPECT_EQ(userStore().value(Key, QString::fromUtf8(name)),
                  KeyValue::string(QString::fromUtf8(text)))
            << name;
    EXPECT_EQ(ReadWordReaderFile(), QStringLiteral("/p/w"));
    EXPECT_EQ(ReadBrowserReaderFile(), QStringLiteral("/p/b"));
    EXPECT_EQ(ReadBufferFileName(), QStringLiteral("/d/bufer.dat"));
}

// A value of the right name but the number type must not be turned into text such as "5".
TEST(ProductKey, ANumberValueReadsAsEmpty) {
    ASSERT_TRUE(userStore().setDWord(Key, QStringLiteral("FilePath"), 5));
    EXPECT_EQ(ReadInstallFolder(), QString());
}

// Only the last path part counts, compared without regard to case: plain name 0, final s 1, final
// p 2. Digits, an extension, an empty name or a match in a folder part give -1, and so does the
// last row, whose final letter merely looks like a Latin p.
TEST(ProductKey, EditionKindsFromFileNames) {
    const std::pair<const char*, int> rows[] = {
        {"/x/TavrinexS", 1},      {"/x/tavrinex32", -1}, {"", -1},
        {"/x/TAVRINEXP", 2},      {"tavrinex", 0},       {"/x/tavrinex.exe", -1},
        {"/tavrinexp/other", -1}, {"/x/tavrinexp/", -1}, {"/x/Tavrinexр", -1}, // Cyrillic "р"
    };
    for (auto [name, kind] : rows) {
        EXPECT_EQ(editionKindOf(QString::fromUtf8(name)), kind) << name;
        ASSERT_TRUE(WriteBrowserReaderFile(QString::fromUtf8(name)));
        EXPECT_EQ(GetBrowserReaderKind(), kind) << name;
    }
}

// Kinds outside 0 to 2 leave the stored path alone; -1 is also what an unknown name reads as, so
// writing such a kind back changes nothing.
TEST(ProductKey, SetKindWritesTheInstallFolderAndIgnoresOtherKinds) {
    ASSERT_TRUE(WriteInstallFolder(QStringLiteral("/opt/Tavrinex")));
    ASSERT_TRUE(WriteWordReaderFile(QStringLiteral("/keep/me")));
    SetWordReaderKind(-1);
    SetWordReaderKind(3);
    EXPECT_EQ(ReadWordReaderFile(), QStringLiteral("/keep/me"));
    SetWordReaderKind(1);
    EXPECT_EQ(ReadWordReaderFile(), QStringLiteral("/opt/Tavrinex/tavrinexs"));
    SetBrowserReaderKind(0);
    EXPECT_EQ(ReadBrowserReaderFile(), QStringLiteral("/opt/Tavrinex/tavrinex"));
    EXPECT_EQ(GetBrowserReaderKind(), 0);
}

// The subkey goes with the key, while the parent key stays for whatever else is kept there.
// Deleting a key that is already gone counts as success.
TEST(ProductKey, DeleteRemovesValuesAndSubkeys) {
    ASSERT_TRUE(WriteInstallFolder(QStringLiteral("/p/")));
    ASSERT_TRUE(userStore().setString(Key + QStringLiteral("\\Sub"), QStringLiteral("v"),
                                      QStringLiteral("1")));
    EXPECT_TRUE(DeleteProductKey());
    EXPECT_FALSE(userStore().keyExists(Key));
    EXPECT_FALSE(userStore().keyExists(Key + QStringLiteral("\\Sub")));
    EXPECT_TRUE(userStore().keyExists(QStringLiteral("SOFTWARE\\Velmarok")));
    EXPECT_TRUE(DeleteProductKey());
}

// --- the hand-over buffer file ---

class BufferFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // A file of the given bytes, named in the product key.
    void write(const std::string& bytes) {
        const QString name = m_dir.path() + QStringLiteral("/bufer.dat");
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        f.close();
        ASSERT_TRUE(WriteBufferFileName(name));
    }
    // Bytes that show where each came from.
    static std::string pattern(std::size_t n, char first) {
        std::string s;
        // Twenty characters in turn from first, so 'A' gives A to T and 'a' gives a to t. With the
        // starts used here no zero byte occurs, which would cut a block short.
        for (std::size_t i = 0; i < n; ++i)
            s += static_cast<char>(first + static_cast<char>(i % 20));
        return s;
    }
    QTemporaryDir m_dir;
};

// 2500 bytes make two whole blocks of 1000 and a rest of 500; 1000 bytes end exactly at a block's
// edge, where no further block may add anything.
TEST_F(BufferFile, WholeBlocksAndTheRest) {
    const std::string a = pattern(1000, 'A'), b = pattern(1000, 'a'), c = pattern(500, '0');
    write(a + b + c);
    EXPECT_EQ(ReadBufferFile(), a + b + c);
    write(a);
    EXPECT_EQ(ReadBufferFile(), a);
    write("");
    EXPECT_EQ(ReadBufferFile(), "");
    write("one line\r\n");
    EXPECT_EQ(ReadBufferFile(), "one line\r\n");
}

TEST_F(BufferFile, AZeroByteEndsOnlyItsBlock) {
    const std::string a = pattern(1000, 'A'), c = pattern(500, '0');
    std::string b = pattern(1000, 'a');
    b[9] = '\0';
    write(a + b + c);
    // The zero is byte 9 of the second block: 1000 + 9 + 500 = 1509 bytes remain, and the third
    // block is read in full.
    EXPECT_EQ(ReadBufferFile(), a + b.substr(0, 9) + c);
    std::string last = c;
    last[0] = '\0';
    write(a + last);
    EXPECT_EQ(ReadBufferFile(), a);
}

TEST_F(BufferFile, FailuresGiveTheEmptyString) {
    EXPECT_EQ(ReadBufferFile(), ""); // no value
    ASSERT_TRUE(WriteBufferFileName(m_dir.path() + QStringLiteral("/missing.dat")));
    EXPECT_EQ(ReadBufferFile(), "");
    ASSERT_TRUE(WriteBufferFileName(m_dir.path())); // a folder
    EXPECT_EQ(ReadBufferFile(), "");
}

// --- folders ---

class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_appData = m_dir.path() + QStringLiteral("/appdata");
    }
    // The variable stays set after the test, so each test here sets or unsets it before calling
    // the folder functions.
    void useAppData(const QString& folder) { qputenv("XDG_DATA_HOME", folder.toUtf8()); }
    QTemporaryDir m_dir;
    QString m_appData;
};

TEST_F(Folders, AppDataFolderLosesOneFinalSlash) {
    useAppData(m_appData + QStringLiteral("/"));
    EXPECT_EQ(GetAppDataFolder(), m_appData);
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(GetAppDataFolder(), QDir::homePath() + QStringLiteral("/.local/share"));
    // A relative path in an XDG variable counts as unset, so the default below HOME is used again.
    qputenv("XDG_DATA_HOME", "relative/is/ignored");
    EXPECT_EQ(GetAppDataFolder(), QDir::homePath() + QStringLiteral("/.local/share"));
}

// The folders setup places its files in, from the XDG folders of the user.
TEST_F(Folders, DesktopFoldersFollowTheUsersXdgFolders) {
    useAppData(m_appData);
    const QString home = QDir::homePath();
    const QString configDir = m_dir.path() + QStringLiteral("/config");
    QDir().mkpath(configDir);
    QFile dirs(configDir + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // The names are UTF-8, and "$HOME" stands literally in the file; the reader has to replace it.
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Папка документов\"\nXDG_DESKTOP_DIR=\"$HOME/Стол\"\n");
    dirs.close();
    qputenv("XDG_CONFIG_HOME", configDir.toUtf8());
    EXPECT_EQ(folders::programs(), m_appData + QStringLiteral("/applications"));
    EXPECT_EQ(folders::config(), configDir);
    EXPECT_EQ(GetDocumentsFolder(), home + QStringLiteral("/Папка документов"));
    EXPECT_EQ(folders::desktop(), home + QStringLiteral("/Стол"));
    EXPECT_EQ(folders::programFiles(),
              geteuid() == 0 ? QStringLiteral("/opt") : home + QStringLiteral("/.local/opt"));
    // None of them is made.
    EXPECT_FALSE(QFileInfo::exists(m_appData));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Стол")));
}

TEST_F(Folders, DataFolderIsMadeOneLevelPerStep) {
    QDir().mkpath(m_appData);
    useAppData(m_appData + QStringLiteral("/"));
    const QString data = m_appData + QStringLiteral("/Velmarok/Tavrinex");
    EXPECT_EQ(GetDataFolder(), data);
    EXPECT_TRUE(QFileInfo(data).isDir());
    // A second call finds both levels and keeps what is in them.
    QFile marker(data + QStringLiteral("/marker"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    EXPECT_EQ(GetDataFolder(), data);
    EXPECT_TRUE(marker.exists());
    // Only the missing level is made.
    ASSERT_TRUE(QDir(data).removeRecursively());
    // Only "Tavrinex" was removed; "Velmarok" still stands and must not make the call fail.
    EXPECT_EQ(GetDataFolder(), data);
    EXPECT_TRUE(QFileInfo(data).isDir());
}

TEST_F(Folders, AMissingAppDataFolderIsMadePrivateButNothingBesideAFile) {
    // A fresh account may lack the desktop's data folder (and its parent).
    const QString appData = m_appData + QStringLiteral("/deeper/share");
    useAppData(appData);
    EXPECT_EQ(GetDataFolder(), appData + QStringLiteral("/Velmarok/Tavrinex"));
    EXPECT_TRUE(QFileInfo(appData + QStringLiteral("/Velmarok/Tavrinex")).isDir());
    // Masking the four bits and comparing with none shows that neither group nor others can read
    // or write the folder; execute bits are not looked at.
    EXPECT_EQ(QFileInfo(appData).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(GetTempFolder(), appData + QStringLiteral("/Velmarok/Tavrinex/temp"));
    // The second half needs "Velmarok" to be absent, so that a file can take its name.
    ASSERT_TRUE(QDir(m_appData).removeRecursively());

    // A file where a level should be: nothing is made there or beside it.
    useAppData(m_appData);

    QDir().mkpath(m_appData);
    QFile file(m_appData + QStringLiteral("/Velmarok"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The path is returned as usual and nothing is thrown, although no such folder exists; compare
    // AFolderThatCannotBeMadeIsAnError, where the call throws.
    EXPECT_EQ(GetDataFolder(), m_appData + QStringLiteral("/Velmarok/Tavrinex"));
    EXPECT_TRUE(QFileInfo(file.fileName()).isFile());
    EXPECT_EQ(QDir(m_appData).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("Velmarok")}));
}

// With neither XDG_DATA_HOME nor HOME there is no base to build on, and the functions give an
// empty string instead of a path that starts at the root.
TEST_F(Folders, NoAppDataFolderGivesNoDataFolder) {
    qunsetenv("XDG_DATA_HOME");
    const QByteArray home = qgetenv("HOME");
    qunsetenv("HOME");
    EXPECT_EQ(GetAppDataFolder(), QString());
    EXPECT_EQ(GetDataFolder(), QString());
    EXPECT_EQ(GetHelpFolder(), QString());
    // HOME belongs to the whole program, so it is put back for the tests that follow. The checks
    // above are EXPECT, which go on after a failure, so this line is still reached.
    qputenv("HOME", home);
}

// /sys serves here because even root cannot make folders in it, whereas write protection on a
// temporary folder would not stop root.
TEST_F(Folders, AFolderThatCannotBeMadeIsAnError) {
    useAppData(QStringLiteral("/sys")); // exists, and no one may make folders in it
    EXPECT_THROW(GetDataFolder(), FolderError);
    EXPECT_THROW(GetUrlFolder(), FolderError);
}

TEST_F(Folders, SubfoldersOfTheDataFolder) {
    QDir().mkpath(m_appData);
    useAppData(m_appData);
    const QString data = m_appData + QStringLiteral("/Velmarok/Tavrinex");
    EXPECT_EQ(GetHelpFolder(), data + QStringLiteral("/Help"));
    EXPECT_EQ(GetUrlFolder(), data + QStringLiteral("/url"));
    EXPECT_EQ(GetTempFolder(), data + QStringLiteral("/temp"));
    EXPECT_EQ(GetPersonalFolder(), data + QStringLiteral("/Личная папка"));
    for (const char* name : {"Help", "url", "temp", "Личная папка"})
        EXPECT_TRUE(QFileInfo(data + QLatin1Char('/') + QString::fromUtf8(name)).isDir()) << name;
}

TEST_F(Folders, PersonalFolderTakesATranslatedNameThatIsAPlainName) {
    QDir().mkpath(m_appData);
    useAppData(m_appData);
    const QString data = m_appData + QStringLiteral("/Velmarok/Tavrinex");
    test::TestLibrary lib(TVXTEST_TLT_FULL);
    LoadTranslationLibrary(QString::fromUtf8(TVXTEST_TLT_FULL));
    TranslateHook = LookupTranslation;
    lib.add("Личная папка", "My texts");
    EXPECT_EQ(GetPersonalFolder(), data + QStringLiteral("/My texts"));
    // The lookup takes the first matching entry, so the old one must go before another for the
    // same text can count.
    lib.reset();
    lib.add("Личная папка", "../../outside");
    // A translation with path parts would lead out of the data folder; it is dropped and the
    // source text serves as the name.
    EXPECT_EQ(GetPersonalFolder(), data + QStringLiteral("/Личная папка"));
    EXPECT_FALSE(QFileInfo::exists(m_appData + QStringLiteral("/Velmarok/outside")));
    // Undone here because the hook and the library are shared by the whole program.
    FreeTranslationLibrary(false);
    TranslateHook = nullptr;
}

} // namespace
} // namespace tvx
