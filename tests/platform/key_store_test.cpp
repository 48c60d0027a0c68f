// The key store on real files, with real processes writing at once.

#include "platform/key_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tvx {
namespace {

// Checks KeyStore through real files in a temporary folder, with a fresh folder for each test.
// Values go in through the set calls and are read back by name, by list or through a second store
// on the same path, so the file itself carries the result. Other tests look past the interface: at
// inode numbers to tell a rewrite from no write, at permission bits, and at the names left in the
// folder. The last two fork child processes that write to the same path, one set killed in the
// middle of its work and one set left to finish.
const QString Product = QStringLiteral("SOFTWARE\\Velmarok\\Tavrinex");

// GoogleTest builds a new fixture object for each test, so m_dir is a different folder each time,
// and its destructor removes the folder with what the test left there.
class KeyStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Only builds the path. Neither the Velmarok folder nor the file exists until a store writes
    // or the test creates them, and several tests start from that state.
    QString file() const { return m_dir.path() + QStringLiteral("/Velmarok/registry.ini"); }
    QTemporaryDir m_dir;
};

TEST_F(KeyStoreTest, UserStoreLivesInTheConfigurationFolder) {
    // The variable stays set for the rest of the process. The other tests are unaffected because
    // they hand their path to KeyStore explicitly.
    qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    EXPECT_EQ(KeyStore::userFileName(), file());
}

TEST_F(KeyStoreTest, ValuesOfBothTypesSurviveInAFileOnlyItsUserReads) {
    const KeyStore store(file());
    EXPECT_FALSE(store.keyExists(Product));
    EXPECT_FALSE(store.value(Product, QStringLiteral("FilePath")));
    ASSERT_TRUE(store.setString(Product, QStringLiteral("FilePath"), QStringLiteral("/opt/x/")));
    // 4000000000 lies above 2147483647, the largest signed 32-bit number, so a detour through a
    // signed type would show when the value is read back.
    ASSERT_TRUE(store.setDWord(Product, QStringLiteral("Count"), 4000000000u));
    // The empty name stands for the default value of the key.
    ASSERT_TRUE(store.setString(Product, QString(), QStringLiteral("default")));

    // A second object knows nothing but the path, so what it returns has to come from the file and
    // not from anything the first object remembers.
    const KeyStore again(file());
    EXPECT_EQ(again.value(Product, QStringLiteral("FilePath")),
              KeyValue::string(QStringLiteral("/opt/x/")));
    EXPECT_EQ(again.value(Product, QStringLiteral("count")), KeyValue::dword(4000000000u));
    EXPECT_EQ(again.value(Product, QString()), KeyValue::string(QStringLiteral("default")));
    // Names and paths compare without letter case; the first spelling stays.
    EXPECT_EQ(
        again.value(QStringLiteral("software\\VELMAROK\\tavrinex"), QStringLiteral("FILEPATH")),
        KeyValue::string(QStringLiteral("/opt/x/")));
    // Replaces a string by a number under another spelling of its name. The entry must be reused:
    // the list below still has three names, with "FilePath" spelled as before and still in first
    // place.
    ASSERT_TRUE(again.setDWord(Product, QStringLiteral("filepath"), 7));
    EXPECT_EQ(again.valueNames(Product),
              QStringList({QStringLiteral("FilePath"), QStringLiteral("Count"), QString()}));
    EXPECT_EQ(again.value(Product, QStringLiteral("FilePath")), KeyValue::dword(7));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &st), 0);
    // The mask 0777 drops the file-type bits and leaves the permissions: read and write for the
    // owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left beside the store.
    EXPECT_EQ(QDir(m_dir.path() + QStringLiteral("/Velmarok")).entryList(QDir::Files),
              QStringList({QStringLiteral("registry.ini"), QStringLiteral("registry.ini.lock")}));
}

TEST_F(KeyStoreTest, SeveralValuesInOneWriteAndNoWriteWhenNothingChanges) {
    const KeyStore store(file());
    // The order B, A, default is not alphabetical, so the list of names read back shows that the
    // order of writing is kept.
    const std::vector<std::pair<QString, KeyValue>> values = {
        {QStringLiteral("B"), KeyValue::string(QStringLiteral("b"))},
        {QStringLiteral("A"), KeyValue::dword(1)},
        {QString(), KeyValue::string(QStringLiteral("default"))}};
    ASSERT_TRUE(store.setValues(Product, values));
    EXPECT_EQ(store.valueNames(Product),
              QStringList({QStringLiteral("B"), QStringLiteral("A"), QString()}));
    EXPECT_EQ(store.value(Product, QStringLiteral("a")), KeyValue::dword(1));

    // The same values again leave the file as it is (the same file, not a new one).
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &before), 0);
    ASSERT_TRUE(store.setValues(Product, values));
    // "b" finds the value stored as "B", and its text is already "b", so this counts as no change
    // either.
    ASSERT_TRUE(store.setString(Product, QStringLiteral("b"), QStringLiteral("b")));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &after), 0);
    // A write puts a new file in place of the old one, which gives a new inode number. The same
    // number after two successful calls therefore means that neither of them wrote.
    EXPECT_EQ(before.st_ino, after.st_ino);
    // A changed value, of the other type, is written.
    ASSERT_TRUE(
        store.setValues(Product, {{QStringLiteral("A"), KeyValue::string(QStringLiteral("1"))}}));
    EXPECT_EQ(store.value(Product, QStringLiteral("A")), KeyValue::string(QStringLiteral("1")));
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &after), 0);
    // The number 1 became the text "1". Comparing the printed value alone would miss that change;
    // the new inode shows that the type counts too.
    EXPECT_NE(before.st_ino, after.st_ino);
}

TEST_F(KeyStoreTest, TextsThatLookLikeTheFileFormatComeBackUnchanged) {
    const KeyStore store(file());
    // The key holds a closing bracket and an equals sign, which have a meaning in the file's own
    // lines, and "%41", which percent-decoding would turn into "A" if the percent sign were stored
    // as it is.
    const QString key = QStringLiteral("Software\\[odd] key=%41");
    // The names imitate a default-value mark, a section header, a comment and a name with its
    // separator. The texts add line breaks, type prefixes, spaces at both ends and characters
    // outside ASCII, including one that takes two UTF-16 units.
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("@"), QStringLiteral("at")},
        {QStringLiteral("[x]"), QStringLiteral("bracket")},
        {QStringLiteral(";c"), QStringLiteral("comment")},
        {QStringLiteral("a=b"), QStringLiteral("c=d")},
        {QStringLiteral("lines"), QStringLiteral("one\r\ntwo\n%41 s:d:")},
        {QStringLiteral("Путь"), QStringLiteral("/дом/файл ☺")},
        {QStringLiteral("spaces "), QStringLiteral(" lead and trail ")},
        {QStringLiteral("😀 first"), QStringLiteral("😀")},
    };
    // Everything is written before anything is read, so two names that ended up as the same entry
    // would show as a wrong text below.
    for (const auto& [name, text] : values)
        ASSERT_TRUE(store.setString(key, name, text)) << name.toStdString();
    for (const auto& [name, text] : values)
        EXPECT_EQ(store.value(key, name), KeyValue::string(text)) << name.toStdString();
    EXPECT_FALSE(store.value(key, QString())); // "@" is not the default value
    // Eight pairs must give exactly eight names: none merged with another, and no piece of a
    // multi-line text taken for an entry of its own.
    EXPECT_EQ(store.valueNames(key)->size(), static_cast<qsizetype>(std::size(values)));
}

TEST_F(KeyStoreTest, KeysHaveParentsSubkeysAndRecursiveDeletion) {
    const KeyStore store(file());
    ASSERT_TRUE(store.createKey(Product));
    // Only the deepest key was created by name; its parents come into being with it.
    EXPECT_TRUE(store.keyExists(QStringLiteral("SOFTWARE\\Velmarok")));
    // Writing a value creates the missing keys on its path, here both Sub and Deeper.
    ASSERT_TRUE(store.setString(Product + QStringLiteral("\\Sub\\Deeper"), QStringLiteral("v"),
                                QStringLiteral("1")));
    ASSERT_TRUE(store.setString(QStringLiteral("SOFTWARE\\Other"), QStringLiteral("v"),
                                QStringLiteral("2")));
    // Lists direct children only, in the order they were created and not sorted.
    EXPECT_EQ(store.subKeyNames(QStringLiteral("SOFTWARE")),
              QStringList({QStringLiteral("Velmarok"), QStringLiteral("Other")}));
    EXPECT_EQ(store.subKeyNames(Product), QStringList({QStringLiteral("Sub")}));
    // An existing key without values gives an empty list, while an absent key, as in the next
    // check, gives no list at all. Callers can tell the two apart.
    EXPECT_EQ(store.valueNames(Product), QStringList());
    EXPECT_FALSE(store.subKeyNames(QStringLiteral("SOFTWARE\\Nothing")));

    // Deletes by another spelling. The key goes with everything below it, but its parent stays.
    ASSERT_TRUE(store.deleteKey(QStringLiteral("software\\velmarok\\TAVRINEX")));
    EXPECT_FALSE(store.keyExists(Product));
    EXPECT_FALSE(store.keyExists(Product + QStringLiteral("\\Sub\\Deeper")));
    EXPECT_TRUE(store.keyExists(QStringLiteral("SOFTWARE\\Velmarok")));
    // A key whose name only starts like the deleted one stays.
    ASSERT_TRUE(store.setString(QStringLiteral("SOFTWARE\\Velmarok\\TavrinexOld"),
                                QStringLiteral("v"), QStringLiteral("3")));
    ASSERT_TRUE(store.deleteKey(Product)); // absent: still true
    EXPECT_TRUE(store.keyExists(QStringLiteral("SOFTWARE\\Velmarok\\TavrinexOld")));
    EXPECT_EQ(store.value(QStringLiteral("SOFTWARE\\Other"), QStringLiteral("v")),
              KeyValue::string(QStringLiteral("2")));

    // Removing the last value of a key does not remove the key, as the check after the next one
    // shows.
    ASSERT_TRUE(store.deleteValue(QStringLiteral("SOFTWARE\\Other"), QStringLiteral("V")));
    EXPECT_FALSE(store.value(QStringLiteral("SOFTWARE\\Other"), QStringLiteral("v")));
    EXPECT_TRUE(store.keyExists(QStringLiteral("SOFTWARE\\Other")));
}

TEST_F(KeyStoreTest, LinesThatDoNotParseAreSkipped) {
    // QFile does not create missing folders, so the folder has to be there before the file is
    // opened.
    QDir().mkpath(m_dir.path() + QStringLiteral("/Velmarok"));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each dropped line fails in its own way: "orphan" comes before any header, one line has no
    // equals sign, "q" is no known type, and 4294967296 is one more than 32 bits can hold. "lost"
    // follows a header without its closing bracket and must not slip into the previous key K. The
    // lines end in CR LF, which must not become part of "yes" or 12.
    f.write("orphan=s:x\r\n[SOFTWARE\\K]\r\nno separator\r\nbad=q:1\r\nbig=d:4294967296\r\n"
            "good=s:yes\r\nn=d:12\r\n[unclosed\r\nlost=s:1\r\n");
    // Closing flushes QFile's buffer; the store opens the file separately and would otherwise not
    // see the bytes.
    f.close();
    const KeyStore store(file());
    EXPECT_EQ(store.valueNames(QStringLiteral("SOFTWARE\\K")),
              QStringList({QStringLiteral("good"), QStringLiteral("n")}));
    EXPECT_EQ(store.value(QStringLiteral("SOFTWARE\\K"), QStringLiteral("n")), KeyValue::dword(12));
}

TEST_F(KeyStoreTest, AStoreThatCannotBeReadIsNeverOverwritten) {
    // A folder where the file should be: unreadable as a file, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(file()));
    const KeyStore store(file());
    // Writing must fail here: taking an unreadable store for an empty one would replace its
    // contents with this single value.
    EXPECT_FALSE(store.setString(Product, QStringLiteral("v"), QStringLiteral("1")));
    EXPECT_FALSE(store.createKey(Product));
    EXPECT_FALSE(store.keyExists(Product));
    EXPECT_TRUE(QFileInfo(file()).isDir());
    EXPECT_FALSE(KeyStore(QString()).setString(Product, QStringLiteral("v"), QStringLiteral("1")));
    // A FIFO: neither waited on nor replaced (a blocking open would hang here).
    ASSERT_TRUE(QDir().rmdir(file()));
    // Opening a FIFO for reading normally waits for a writer, and none exists in this test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
    EXPECT_FALSE(store.keyExists(Product));
    EXPECT_FALSE(store.setString(Product, QStringLiteral("v"), QStringLiteral("1")));
    struct stat st {};
    // lstat examines the path itself, so a regular file renamed over the FIFO would be noticed.
    ASSERT_EQ(::lstat(QFile::encodeName(file()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Writers killed at any moment leave the store whole, and the next write
// removes the temporary files they left: those of the store's own pattern
// only.
TEST_F(KeyStoreTest, TemporaryFilesOfKilledWritersGoWithTheNextWrite) {
    const KeyStore store(file());
    // Written before the first fork, so any whole state of the file contains it. Its loss in a
    // later round would mean a damaged store.
    ASSERT_TRUE(store.setString(Product, QStringLiteral("first"), QStringLiteral("1")));
    // The fixed seed gives the same series of delays on each run, though the step at which the
    // kill lands still depends on scheduling.
    std::mt19937 gen(11);
    for (int round = 0; round < 30; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child never leaves this loop by itself; only the kill ends it. The names repeat
            // after fifty, for example i = 53 writes "n3" again, which bounds the size of the
            // file.
            for (int i = 0;; ++i)
                store.setString(Product, QStringLiteral("n%1").arg(i % 50),
                                QString(200, QLatin1Char('v')));
        }
        ::usleep(std::uniform_int_distribution<unsigned>(200, 5000)(gen));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ASSERT_EQ(store.value(Product, QStringLiteral("first")),
                  KeyValue::string(QStringLiteral("1")))
            << "round " << round;
    }
    // What a writer killed between creating and renaming its file leaves,
    // beside names that only look alike.
    const QDir folder = QFileInfo(file()).absoluteDir();
    // The pattern is the file name, a dot and exactly six letters or digits.
    const QStringList stale = {QStringLiteral("registry.ini.Ab3dE9"),
                               QStringLiteral("registry.ini.zzzzzz")};
    // Each name misses the pattern in one way: three characters, five, seven, a hyphen among the
    // six, and another file name in front.
    const QStringList kept = {
        QStringLiteral("registry.ini.bak"), QStringLiteral("registry.ini.Ab3dE"),
        QStringLiteral("registry.ini.Ab3dE9x"), QStringLiteral("registry.ini.Ab-dE9"),
        QStringLiteral("other.ini.Ab3dE9")};
    for (const QString& name : stale + kept) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The name is new, so this call really writes. Setting an unchanged value would leave the
    // folder as it is.
    ASSERT_TRUE(store.setString(Product, QStringLiteral("last"), QStringLiteral("2")));
    QStringList expected = kept;
    expected << QStringLiteral("registry.ini") << QStringLiteral("registry.ini.lock");
    expected.sort();
    // Hidden files are listed too, so a leftover starting with a dot would be noticed. Both lists
    // are then sorted by the same rule, because entryList has its own order.
    QStringList present = folder.entryList(QDir::Files | QDir::Hidden);
    present.sort();
    EXPECT_EQ(present, expected);
    EXPECT_EQ(store.value(Product, QStringLiteral("first")), KeyValue::string(QStringLiteral("1")));
}

// Several processes write different values at the same time, many times
// each; every value must be there at the end.
TEST_F(KeyStoreTest, ProcessesWritingAtOnceLoseNoValue) {
    constexpr int Processes = 4;
    constexpr int Writes = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < Processes; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must leave through _exit. Returning would let it run the remaining tests and
        // destroy the inherited m_dir, deleting the folder under its siblings.
        if (pid == 0) {
            const KeyStore store(file());
            // setString stands to the left of && below, so the remaining writes are still made
            // after one has failed, while the failure is remembered.
            bool ok = true;
            for (int i = 0; i < Writes; ++i)
                ok = store.setString(Product, QStringLiteral("P%1_%2").arg(p).arg(i),
                                     QString::number(p * 1000 + i)) &&
                     ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // All children must have ended before the names are counted. WEXITSTATUS means something only
    // after WIFEXITED, hence the order of the test below.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const KeyStore store(file());
    const auto names = store.valueNames(Product);
    ASSERT_TRUE(names);
    // 4 processes with 40 writes each give 160 names. A process that rewrote the file from an
    // outdated copy would lower the count.
    EXPECT_EQ(names->size(), Processes * Writes);
    // Each text is tied to its name, for example "P2_7" holds "2007", so a value that ended up
    // under another name shows as well.
    for (int p = 0; p < Processes; ++p)
        for (int i = 0; i < Writes; ++i)
            EXPECT_EQ(store.value(Product, QStringLiteral("P%1_%2").arg(p).arg(i)),
                      KeyValue::string(QString::number(p * 1000 + i)));
}

} // namespace
} // namespace tvx
