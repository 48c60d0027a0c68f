// The word-processor add-in key and the add-in library's registration
// entries, with stand-in libraries that log their calls.

#include "platform/key_store.h"
#include "setup/integration/word_integration.h"
#include "tests/setup/qt_printers.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tvx::integration {
namespace {

// Every test starts without a user key file and without a log, so what it finds in either comes
// from its own calls.
class WordIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(KeyStore::userFileName());
        m_log = QDir::tempPath() + QStringLiteral("/word-calls.log");
        QFile::remove(m_log);
        setenv("TVXTEST_WORD_LOG", m_log.toLocal8Bit().constData(), 1);
    }
    void TearDown() override { unsetenv("TVXTEST_WORD_LOG"); }
    QString calls() const {
        QFile f(m_log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    KeyStore store;
    QString m_log;
};

TEST_F(WordIntegration, AddinKeyWrittenAndDeleted) {
    const QString key = QLatin1String(WordAddinKey);
    ASSERT_TRUE(RegisterWordAddin());
    // The whole list is compared, so a further value under the key would fail the test as well.
    EXPECT_EQ(store.valueNames(key),
              QStringList({QStringLiteral("FriendlyName"), QStringLiteral("LoadBehavior")}));
    EXPECT_EQ(store.value(key, QStringLiteral("FriendlyName")),
              KeyValue::string(QStringLiteral("Load Tavrinex")));
    EXPECT_EQ(store.value(key, QStringLiteral("LoadBehavior")), KeyValue::dword(3));
    ASSERT_TRUE(UnregisterWordAddin());
    // Only the add-in's own key goes; the parent must stay, since other add-ins may have their
    // keys there.
    EXPECT_FALSE(store.keyExists(key));
    EXPECT_TRUE(store.keyExists(QStringLiteral("Software\\Microsoft\\Office\\Word\\Addins")));
    EXPECT_TRUE(UnregisterWordAddin()); // nothing there: no error
}

TEST_F(WordIntegration, LibraryEntriesCalledWithOrWithoutAFinalSlash) {
    const QString folder = QStringLiteral(TVXTEST_WORD_FULL);
    EXPECT_TRUE(RegisterWordAddinServer(folder));
    EXPECT_TRUE(UnregisterWordAddinServer(folder + QLatin1Char('/')));
    EXPECT_EQ(calls(), QStringLiteral("DllRegisterServer\nDllUnregisterServer\n"));
}

TEST_F(WordIntegration, MissingLibraryOrEntries) {
    // The two folders fail at different steps: bare holds a library that loads but lacks the
    // entries, while none has no library to load.
    const QString bare = QStringLiteral(TVXTEST_WORD_BARE);
    const QString none = QDir::tempPath() + QStringLiteral("/no-such-folder");
    EXPECT_FALSE(RegisterWordAddinServer(bare));  // no entry to call
    EXPECT_TRUE(UnregisterWordAddinServer(bare)); // loaded; the entry is optional
    // Without a library both calls fail, so the success of unregistering from bare depends on the
    // load alone.
    EXPECT_FALSE(RegisterWordAddinServer(none));
    EXPECT_FALSE(UnregisterWordAddinServer(none));
    EXPECT_EQ(calls(), QString());
}

} // namespace
} // namespace tvx::integration
