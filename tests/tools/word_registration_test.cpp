// The Writer add-in's registration library: the installed copy of the
// extension, and the entries' results where no LibreOffice can take it.
// Installing into a real LibreOffice is the end-to-end test's part.

#include "platform/library_loader.h"
#include "setup/integration/word_integration.h"
#include "tools/word_addin/registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <zip.h>

namespace tvx::word {
namespace {

// Lets unique_ptr close an archive opened only for reading: zip_discard drops the handle without
// writing anything back, and has no result that would need checking.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// The entries of an archive by name; empty when it cannot be read.
std::map<std::string, QByteArray> entries(const QString& file) {
    std::map<std::string, QByteArray> result;
    int error = 0;
    const std::unique_ptr<zip_t, ZipDiscard> archive(
        zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error));
    if (!archive)
        return result;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive.get(), 0); ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            continue;
        zip_file_t* f = zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0);
        // stat.size is the unpacked length, so a buffer of that size takes the whole entry in one
        // read.
        QByteArray bytes(static_cast<qsizetype>(stat.size), '\0');
        zip_fread(f, bytes.data(), stat.size);
        zip_fclose(f);
        // The name is copied into the map's key, so the result stays valid after the archive is
        // closed. Of two entries with one name, the later one stays.
        result[stat.name] = bytes;
    }
    return result;
}

// The label holds characters that XML must escape (& < >) and the last text holds quotes that JSON
// must escape, so a copy that wrote either of them raw fails the checks below.
const AddinTexts Texts{QStringLiteral("Read & <go>"), QStringLiteral("Caption"),
                       QStringLiteral("Gone"), QStringLiteral("Failed \"here\"")};

TEST(WordRegistration, InstalledCopyCarriesTheLabelAndTheHelper) {
    const QString original = QStringLiteral(TVX_WORD_EXTENSION);
    const QString copy = QDir::tempPath() + QStringLiteral("/TvxWord.oxt");
    // The Cyrillic folder shows whether a path outside ASCII comes through into the settings
    // unharmed.
    ASSERT_TRUE(writeExtensionCopy(original, copy, QStringLiteral("/opt/Мой/WordToTvx"), Texts));

    auto before = entries(original);
    auto after = entries(copy);
    // An unreadable archive gives an empty map, and the lookups with [] below would quietly add
    // empty entries to it.
    ASSERT_FALSE(before.empty());
    const QByteArray labels = after[LabelsEntry];
    EXPECT_EQ(labels.count("<value>Read &amp; &lt;go&gt;</value>"), 2); // button and menu entry
    EXPECT_FALSE(labels.contains(QByteArray(AddinLabel)));
    // The built extension holds the placeholder twice. With the two escaped labels counted above,
    // this shows that both places were filled and neither was lost.
    EXPECT_EQ(before[LabelsEntry].count(QByteArray(AddinLabel)), 2);

    // Broken JSON gives an empty object here, so each text read from it would be empty and its
    // comparison would fail.
    const QJsonObject settings = QJsonDocument::fromJson(after[SettingsEntry]).object();
    EXPECT_EQ(settings[QStringLiteral("helper")].toString(), QStringLiteral("/opt/Мой/WordToTvx"));
    const QJsonObject texts = settings[QStringLiteral("texts")].toObject();
    EXPECT_EQ(texts[QStringLiteral("caption")].toString(), Texts.caption);
    EXPECT_EQ(texts[QStringLiteral("notInstalled")].toString(), Texts.notInstalled);
    EXPECT_EQ(texts[QStringLiteral("failed")].toString(), Texts.failed);

    // Everything else is the extension as built.
    after.erase(LabelsEntry);
    after.erase(SettingsEntry);
    before.erase(LabelsEntry);
    // The two changed entries are out of both maps by now. Comparing the maps checks names and
    // unpacked bytes, so an entry that was lost, added or altered fails, while the order of
    // entries and their compression do not matter.
    EXPECT_EQ(after, before);
}

TEST(WordRegistration, NoCopyOfWhatIsNoExtension) {
    const QString copy = QDir::tempPath() + QStringLiteral("/TvxWord.oxt");
    const QString notZip = QDir::tempPath() + QStringLiteral("/not.oxt");
    QFile f(notZip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an archive");
    f.close();
    // Two sources that must be refused: a path where no file is expected, and a file that exists
    // but holds plain text.
    for (const QString& source : {QDir::tempPath() + QStringLiteral("/none.oxt"), notZip}) {
        EXPECT_FALSE(writeExtensionCopy(source, copy, QStringLiteral("/x"), Texts));
        // A refused source must also leave no file at the target path.
        EXPECT_FALSE(QFile::exists(copy));
    }
}

// Runs the library's entries with PATH narrowed to one folder of the test's own, so that what they
// find there does not depend on the machine. PATH belongs to the whole process, so it is saved
// first and put back after each test.
class Entries : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = qgetenv("PATH");
        m_bin = QDir::tempPath() + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(m_bin));
        // PATH is replaced, not extended: with the old folders still in it, an installed
        // LibreOffice could be found through them.
        qputenv("PATH", QFile::encodeName(m_bin));
    }
    void TearDown() override { qputenv("PATH", m_path); }

    // Loads the library anew for each call and keeps it loaded while the entry runs. A missing
    // library or entry is reported as a failure of the test, and -1 is then given instead of
    // calling a null pointer.
    static std::int32_t call(const QString& library, const char* name) {
        DynamicLibrary lib;
        EXPECT_TRUE(lib.load(library)) << lib.errorText().toStdString();
        const auto entry = lib.entry<std::int32_t (*)()>(name);
        EXPECT_NE(entry, nullptr);
        return entry ? entry() : -1;
    }

    QByteArray m_path;
    QString m_bin;
};

TEST_F(Entries, WithoutLibreOffice) {
    const QString library = QStringLiteral(TVX_WORD_LIBRARY);
    EXPECT_EQ(call(library, "DllRegisterServer"),
              static_cast<std::int32_t>(RegistrationStatus::NoLibreOffice));
    EXPECT_EQ(call(library, "DllUnregisterServer"),
              static_cast<std::int32_t>(RegistrationStatus::NoLibreOffice));
    // setup's operations ran the entries: their results are not theirs.
    const QString folder = QFileInfo(library).absolutePath();
    EXPECT_TRUE(integration::RegisterWordAddinServer(folder));
    EXPECT_TRUE(integration::UnregisterWordAddinServer(folder));
}

TEST_F(Entries, NoUnopkgRunWithoutAnythingToDo) {
    // An unopkg is found, and never run.
    QFile unopkg(m_bin + QStringLiteral("/unopkg"));
    ASSERT_TRUE(unopkg.open(QIODevice::WriteOnly));
    // Each run appends a line to a file named after the script with ".ran" added, here
    // "unopkg.ran" in the same folder. That file is the trace the end of the test looks for.
    unopkg.write("#!/bin/sh\necho ran >> \"$0.ran\"\nexit 1\n");
    unopkg.close();
    // Without the execute permission the script would not count as a program that can be started,
    // and the test would not show that a usable unopkg is left alone.
    unopkg.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A folder of its own for the library, with no extension put beside it, which is what leads to
    // NoExtension below.
    const QString alone = QDir::tempPath() + QStringLiteral("/alone");
    ASSERT_TRUE(QDir().mkpath(alone));
    // QFile::copy does not write over an existing file, so the folder must not already hold a
    // library of this name.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TVX_WORD_LIBRARY), alone + QStringLiteral("/TvxWord.so")));
    EXPECT_EQ(call(alone + QStringLiteral("/TvxWord.so"), "DllRegisterServer"),
              static_cast<std::int32_t>(RegistrationStatus::NoExtension));
    // The user has no LibreOffice profile: there is nothing to remove.
    EXPECT_EQ(call(alone + QStringLiteral("/TvxWord.so"), "DllUnregisterServer"),
              static_cast<std::int32_t>(RegistrationStatus::Done));
    EXPECT_FALSE(QFile::exists(m_bin + QStringLiteral("/unopkg.ran")));
}

} // namespace
} // namespace tvx::word
