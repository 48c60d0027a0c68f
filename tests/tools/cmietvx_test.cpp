// CMIETvx run from a program folder as setup leaves it: the host manifests
// for every browser of the user and the unpacked add-in; and their removal.

#include "platform/folders.h"
#include "platform/key_store.h"
#include "tools/cmietvx/host_manifests.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tvx;
using namespace tvx::browser;

namespace {

// A file that cannot be opened reads as empty bytes. Parsed as JSON these give an empty object, so
// a missing manifest fails the comparison of its fields instead of stopping the test program.
QByteArray readAll(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sourceFile(const char* name) {
    return QStringLiteral(TVX_ADDIN_SOURCE_DIR "/") + QLatin1String(name);
}

// The three manifest files of the current (private) user.
QStringList manifestFiles() {
    // The order matters to the tests: index 0 is the Firefox file with its own key for permitted
    // add-ins, 1 and 2 are Chromium and Chrome. The folders are worked out anew on each call from
    // the current environment.
    const QString home = qEnvironmentVariable("HOME");
    const QString config = folders::config();
    const QString name = QLatin1String(HostName) + QStringLiteral(".json");
    return {home + QStringLiteral("/.mozilla/native-messaging-hosts/") + name,
            config + QStringLiteral("/chromium/NativeMessagingHosts/") + name,
            config + QStringLiteral("/google-chrome/NativeMessagingHosts/") + name};
}

// Each test gets a fresh program folder with its own copies of both programs, so it can delete the
// host or plant files beside it without touching the built ones.
class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("Oml/TavrinexNew"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        // `QFile::copy` carries the permissions over, so the copy can be executed.
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(TVX_CMIETVX_PATH), m_folder + QStringLiteral("/CMIETvx")));
        m_host = m_folder + QStringLiteral("/IEToTvx");
        ASSERT_TRUE(QFile::copy(QStringLiteral(TVX_IETOTVX_PATH), m_host));
    }
    // Gives the exit code, or -1 when the program did not start, crashed or ran longer than 30
    // seconds. The child inherits this process's environment, so it writes to the same user
    // folders that `manifestFiles` names.
    int runRegistration() {
        QProcess p;
        p.start(m_folder + QStringLiteral("/CMIETvx"), {});
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode()
                                                                                  : -1;
    }
    QTemporaryDir m_dir;
    QString m_folder, m_host;
};

} // namespace

TEST_F(Registration, EveryBrowserGetsAManifestNamingTheHostForOurAddinOnly) {
    ASSERT_EQ(runRegistration(), 0);
    const QStringList files = manifestFiles();
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        const QJsonObject m = QJsonDocument::fromJson(readAll(files[i])).object();
        EXPECT_EQ(m.value(QStringLiteral("name")).toString(), QLatin1String(HostName));
        // On Linux browsers accept only an absolute path to the host here.
        EXPECT_EQ(m.value(QStringLiteral("path")).toString(), QFileInfo(m_host).absoluteFilePath());
        EXPECT_EQ(m.value(QStringLiteral("type")).toString(), QStringLiteral("stdio"));
        // Firefox lists permitted add-ins by identifier, the Chromium family by origin. Each file
        // must have its own key and lack the other one.
        if (i == 0) {
            EXPECT_EQ(m.value(QStringLiteral("allowed_extensions")).toArray(),
                      QJsonArray{QLatin1String(FirefoxAddinId)});
            EXPECT_FALSE(m.contains(QStringLiteral("allowed_origins")));
        } else {
            EXPECT_EQ(
                m.value(QStringLiteral("allowed_origins")).toArray(),
                QJsonArray{
                    QStringLiteral("chrome-extension://%1/").arg(QLatin1String(ChromiumAddinId))});
            EXPECT_FALSE(m.contains(QStringLiteral("allowed_extensions")));
        }
    }
    // The unpacked add-in beside it holds the add-in's own files.
    for (const char* name : {"manifest.json", "background.js", "1.png", "1h.png"})
        EXPECT_EQ(readAll(m_folder + QStringLiteral("/browser-addin/") + QLatin1String(name)),
                  readAll(sourceFile(name)))
            << name;
}

// The distribution carries the unpacked add-in, and a system install's
// program folder cannot be written: files already right are not written
// again (a rewrite would replace the file), a stale one is put right.
TEST_F(Registration, AnAddinAlreadyInPlaceIsLeftAsItIs) {
    const QString addin = m_folder + QStringLiteral("/browser-addin/");
    ASSERT_TRUE(QDir().mkpath(addin));
    for (const char* name : {"manifest.json", "background.js", "1.png", "1h.png"})
        ASSERT_TRUE(QFile::copy(sourceFile(name), addin + QLatin1String(name)));
    // Same name but other content: the one file of the four that the run has to put right.
    QFile stale(addin + QStringLiteral("background.js"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stale.write("old");
    stale.close();
    // A file replaced by a new one gets another inode, while one left alone keeps its own. That
    // reveals a rewrite even when the content comes out identical. 0 stands for a file that `stat`
    // could not find.
    const auto inode = [&](const char* name) {
        struct stat st {};
        return ::stat(QFile::encodeName(addin + QLatin1String(name)).constData(), &st) == 0
                   ? st.st_ino
                   : ino_t{0};
    };
    // Both numbers are taken after the stale content is written and before the run, so a
    // difference can come only from CMIETvx.
    const ino_t manifestBefore = inode("manifest.json");
    const ino_t staleBefore = inode("background.js");

    ASSERT_EQ(runRegistration(), 0);
    EXPECT_EQ(inode("manifest.json"), manifestBefore);
    // The stale script must be a new file, not the old one overwritten in place, which would have
    // kept its inode.
    EXPECT_NE(inode("background.js"), staleBefore);
    EXPECT_EQ(readAll(addin + QStringLiteral("background.js")),
              readAll(sourceFile("background.js")));
}

TEST_F(Registration, TheToolbarButtonsProgramIsRegisteredWhenItIsInstalled) {
    const QString key = QString::fromLatin1(ToolbarButtonKey);
    const QString elsewhere = m_dir.filePath(QStringLiteral("other/IEToTvx"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).path()));
    ASSERT_TRUE(QFile::copy(m_host, elsewhere));
    // The toolbar button's entry names a copy outside the program folder. The host beside CMIETvx
    // still exists, so the manifest shows which of the two takes precedence.
    ASSERT_TRUE(KeyStore().setString(key, QStringLiteral("Exec"), elsewhere));
    ASSERT_EQ(runRegistration(), 0);
    EXPECT_EQ(
        QJsonDocument::fromJson(readAll(manifestFiles()[1])).object().value(QStringLiteral("path")),
        elsewhere);
    // An entry naming a program that is not there: the host beside CMIETvx.
    ASSERT_TRUE(KeyStore().setString(key, QStringLiteral("Exec"), QStringLiteral("/no/IEToTvx")));
    // The second run goes over the manifest of the first, so the path has to change from
    // `elsewhere` back to the host in the program folder.
    ASSERT_EQ(runRegistration(), 0);
    EXPECT_EQ(
        QJsonDocument::fromJson(readAll(manifestFiles()[1])).object().value(QStringLiteral("path")),
        QFileInfo(m_host).absoluteFilePath());
}

TEST_F(Registration, WithoutAHostNothingIsRegistered) {
    ASSERT_TRUE(QFile::remove(m_host));
    // An expectation rather than an assertion, so the manifests are still looked for when the exit
    // code is wrong.
    EXPECT_EQ(runRegistration(), 1);
    for (const QString& file : manifestFiles())
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
}

TEST_F(Registration, RemovalDeletesOurManifestsAndLeavesOthers) {
    EXPECT_TRUE(removeHostManifests()); // nothing registered: nothing to do, no error
    ASSERT_EQ(runRegistration(), 0);
    // Placed after the registration, which has created the folder, and right beside our own
    // manifest, where a removal of the whole folder would take it along.
    const QString other = QFileInfo(manifestFiles()[1]).path() + QStringLiteral("/org.other.json");
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(removeHostManifests());
    for (const QString& file : manifestFiles())
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(QFile::exists(other));
}

// The identifiers and the host name are written down separately in the add-in's files and in the
// C++ constants. Browsers refuse the connection when they differ, so a change in one place must
// fail here.
TEST(AddinIdentity, TheAddinsManifestAndScriptAgreeWithTheRegistration) {
    const QJsonObject manifest =
        QJsonDocument::fromJson(readAll(sourceFile("manifest.json"))).object();
    // Chromium's identifier: the first 128 bits of the SHA-256 of the public
    // key, each hexadecimal digit written as a letter from a to p.
    const QByteArray key =
        QByteArray::fromBase64(manifest.value(QStringLiteral("key")).toString().toLatin1());
    // The digest has 64 hexadecimal digits of 4 bits each; the first 32 are the 128 bits wanted.
    const QByteArray hash =
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    QString id;
    // The digit's value is counted from 'a': '0' becomes 'a', '9' becomes 'j' and 'f' (15) becomes
    // 'p'.
    for (const char c : hash)
        id += QLatin1Char(static_cast<char>('a' + QByteArray(1, c).toInt(nullptr, 16)));
    EXPECT_EQ(id, QLatin1String(ChromiumAddinId));
    EXPECT_EQ(manifest.value(QStringLiteral("browser_specific_settings"))
                  .toObject()
                  .value(QStringLiteral("gecko"))
                  .toObject()
                  .value(QStringLiteral("id"))
                  .toString(),
              QLatin1String(FirefoxAddinId));
    const QString script = QString::fromUtf8(readAll(sourceFile("background.js")));
    // Depends on the exact spelling of this line in the script. If it is reformatted there is no
    // match, `captured(1)` is empty and the comparison fails.
    const auto host = QRegularExpression(QStringLiteral("const HOST = \"([^\"]+)\"")).match(script);
    EXPECT_EQ(host.captured(1), QLatin1String(HostName));
}
