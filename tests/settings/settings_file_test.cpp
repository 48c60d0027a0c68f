// The settings file on real files in a private data folder, and the
// distribution's default settings file.

#include "common/data_folders.h"
#include "settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tvx {
namespace {

TDisplaySettings randomRecord(unsigned seed) {
    std::mt19937 gen(seed);
    TDisplaySettings s;
    for (auto& b : s.bytes())
        b = static_cast<std::uint8_t>(gen());
    return s;
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        m_data = m_dir.path() + QStringLiteral("/Velmarok/Tavrinex");
        m_file = m_data + QStringLiteral("/ssread.dat");
    }
    void writeFile(const QByteArray& bytes) {
        QDir().mkpath(m_data);
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray fileBytes() const {
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QByteArray bytesOf(const TDisplaySettings& s) {
        return QByteArray(reinterpret_cast<const char*>(s.data()), TDisplaySettings::Size);
    }
    QTemporaryDir m_dir;
    QString m_data;
    QString m_file;
};

TEST_F(SettingsFile, NameIsInTheDataFolderWhichIsMade) {
    EXPECT_EQ(SettingsFileName(), m_file);
    EXPECT_TRUE(QFileInfo(m_data).isDir());
}

// What stands in the settings file's place: whether loading takes it, and
// what a save leaves there. Only a file of exactly the record's size is
// taken; nothing blocks the start; a link is replaced by the saved file and
// what it points to stays as it was; a folder is left alone.
TEST_F(SettingsFile, WhatStandsInTheFilesPlace) {
    const TDisplaySettings stored = randomRecord(1), saved = randomRecord(9);
    const QString elsewhere = m_dir.path() + QStringLiteral("/elsewhere.dat");
    enum class Kind { Bytes, Folder, Fifo, Link };
    struct Case {
        const char* name;
        Kind kind;
        qint64 size;    // Bytes: the file's size, the record's bytes first
        QString target; // Link: what it points to
        bool loads;
        bool savedThere; // a save leaves a file of the saved record
    };
    const Case cases[] = {
        {"no bytes", Kind::Bytes, 0, {}, false, true},
        {"one byte short", Kind::Bytes, 56711, {}, false, true},
        {"the record", Kind::Bytes, 56712, {}, true, true},
        {"one byte more", Kind::Bytes, 56713, {}, false, true},
        {"1 MB", Kind::Bytes, 1 << 20, {}, false, true},
        {"a folder", Kind::Folder, 0, {}, false, false},
        {"a FIFO", Kind::Fifo, 0, {}, false, true},
        {"a link to a record", Kind::Link, 0, elsewhere, true, true},
        {"a link to a device", Kind::Link, 0, QStringLiteral("/dev/null"), false, true},
        {"a link to nothing", Kind::Link, 0, m_dir.path() + QStringLiteral("/none"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_data).removeRecursively();
        QFile::remove(elsewhere);
        QDir().mkpath(m_data);
        switch (c.kind) {
        case Kind::Bytes:
            writeFile(bytesOf(stored).left(static_cast<qsizetype>(c.size)) +
                      QByteArray(std::max<qint64>(0, c.size - 56712), 'x'));
            break;
        case Kind::Folder:
            ASSERT_TRUE(QDir().mkpath(m_file));
            break;
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(QFile::encodeName(m_file).constData(), 0600), 0);
            break;
        case Kind::Link: {
            QFile record(elsewhere);
            ASSERT_TRUE(record.open(QIODevice::WriteOnly));
            record.write(bytesOf(stored));
            record.close();
            ASSERT_TRUE(QFile::link(c.target, m_file));
            break;
        }
        }
        // Loading on a thread of its own, so that a blocking open shows as a
        // failure instead of a hung test.
        TDisplaySettings s = startupSettings();
        auto loading = std::async(std::launch::async, [&s] { return LoadSettings(s); });
        if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the FIFO's reader go before failing.
            const int writer = ::open(QFile::encodeName(m_file).constData(), O_WRONLY);
            ::close(writer);
            loading.wait();
            FAIL() << "loading blocked";
        }
        EXPECT_EQ(loading.get(), c.loads);
        EXPECT_EQ(s, c.loads ? stored : startupSettings()); // every byte, reserved ones included

        SaveSettings(saved);
        const QFileInfo after(m_file);
        if (c.savedThere) {
            EXPECT_TRUE(after.isFile() && !after.isSymLink());
            EXPECT_EQ(fileBytes(), bytesOf(saved));
        } else {
            EXPECT_TRUE(after.isDir());
        }
        if (c.kind == Kind::Link) {
            // Nothing was written through the link.
            EXPECT_EQ(QFileInfo(c.target).isFile() ? QFileInfo(c.target).size() : -1,
                      c.target == elsewhere ? qint64(TDisplaySettings::Size) : -1);
            if (c.target == elsewhere) {
                QFile record(elsewhere);
                ASSERT_TRUE(record.open(QIODevice::ReadOnly));
                EXPECT_EQ(record.readAll(), bytesOf(stored));
            }
        }
        // Nothing else is left in the folder.
        EXPECT_EQ(QDir(m_data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList({QStringLiteral("ssread.dat")}));
    }
}

TEST_F(SettingsFile, NoFileOrNoFolderLeavesTheRecord) {
    TDisplaySettings s = randomRecord(2);
    const TDisplaySettings before = s;
    EXPECT_FALSE(LoadSettings(s));
    EXPECT_EQ(s, before);
    // A folder in the file's place.
    QDir().mkpath(m_file);
    EXPECT_FALSE(LoadSettings(s));
    EXPECT_EQ(s, before);
    SaveSettings(s); // quietly nothing
    EXPECT_TRUE(QFileInfo(m_file).isDir());
}

TEST_F(SettingsFile, AWrongSizedFileIsReplacedWhole) {
    writeFile(QByteArray(56713, 'x'));
    TDisplaySettings s = startupSettings();
    EXPECT_FALSE(LoadSettings(s));
    SaveSettings(s);
    EXPECT_EQ(fileBytes(), bytesOf(startupSettings()));
    // Nothing but the file is left in the folder.
    EXPECT_EQ(QDir(m_data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("ssread.dat")}));
}

// What the main window does around loading and saving changes only its own
// fields; the other editions' profiles and the reserved bytes come back as read.
TEST_F(SettingsFile, LoadAndSaveKeepEveryOtherByte) {
    const TDisplaySettings stored = randomRecord(3);
    writeFile(bytesOf(stored));
    TDisplaySettings s = startupSettings();
    ASSERT_TRUE(LoadSettings(s));
    SaveSettings(s);
    EXPECT_EQ(fileBytes(), bytesOf(stored));

    s.setEditionIndex(2);
    s.setStatusBarVisible(1);
    TWindowProfile p = s.profile(2);
    p.setWindowState(0);
    p.setTop(10);
    p.setLeft(20);
    p.setWidth(900);
    p.setHeight(560);
    SaveSettings(s);
    const QByteArray after = fileBytes();
    ASSERT_EQ(after.size(), TDisplaySettings::Size);
    const int profile2 = TDisplaySettings::ProfilesOffset + 2 * TWindowProfile::Size;
    auto changeable = [&](int offset) {
        return offset == 2 || (offset >= 192 && offset < 196) ||
               (offset >= profile2 + 4 && offset < profile2 + 24);
    };
    const QByteArray before = bytesOf(stored);
    for (int i = 0; i < TDisplaySettings::Size; ++i) {
        if (!changeable(i)) {
            ASSERT_EQ(after[i], before[i]) << "offset " << i;
        }
    }
    TDisplaySettings reread;
    ASSERT_TRUE(LoadSettings(reread));
    EXPECT_EQ(reread, s);
}

TEST_F(SettingsFile, AMissingAppDataFolderIsMadeOneThatCannotBeMeansNoFile) {
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/missing")).toUtf8());
    const TDisplaySettings saved = randomRecord(4);
    SaveSettings(saved);
    TDisplaySettings s{};
    EXPECT_TRUE(LoadSettings(s));
    EXPECT_EQ(bytesOf(s), bytesOf(saved));
    qputenv("XDG_DATA_HOME", "/sys"); // the data folder cannot be made
    SaveSettings(s);
    EXPECT_FALSE(LoadSettings(s));
}

// A writer killed at any moment leaves the previous file or the new one,
// whole, never a part.
TEST_F(SettingsFile, AKilledSaveLeavesAWholeFile) {
    const TDisplaySettings a = randomRecord(5), b = randomRecord(6);
    SaveSettings(a);
    std::mt19937 gen(7);
    int sawB = 0;
    for (int round = 0; round < 30; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (;;) {
                SaveSettings(b);
                SaveSettings(a);
            }
        }
        ::usleep(std::uniform_int_distribution<unsigned>(100, 3000)(gen));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const QByteArray now = fileBytes();
        ASSERT_TRUE(now == bytesOf(a) || now == bytesOf(b))
            << "round " << round << ": " << now.size() << " bytes";
        sawB += now == bytesOf(b);
    }
    std::cout << "file held the second record after " << sawB << " of 30 kills\n";
}

// The default settings file of the distribution: a whole record whose fields
// lie in their ranges, set up for a new user.
TEST(DefaultSettingsFile, SuitsANewUser) {
    const QString name = qEnvironmentVariable("TVX_DIST_DIR") + QStringLiteral("/tunes/ssread.dat");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), TDisplaySettings::Size);
    TDisplaySettings s;
    std::copy(bytes.begin(), bytes.end(), s.bytes().begin());

    struct Range {
        const char* field;
        std::int64_t low, high;
    };
    const Range ranges[] = {
        {"VertAlign", 0, 2},        {"HorzAlign", 0, 2},       {"StatusBarVisible", 0, 1},
        {"SpeedIndicatorOn", 0, 1}, {"LineVisible", 0, 1},     {"ReadIndicatorOn", 0, 1},
        {"ShowUnit", 0, 6},         {"PageSize", 25, 1000},    {"Font.Height", -200, 200},
        {"Font.Width", 0, 200},     {"Font.Escapement", 0, 0}, {"Font.Orientation", 0, 0},
        {"Font.Italic", 0, 1},      {"Font.Underline", 0, 1},  {"Font.StrikeOut", 0, 1},
        {"SpeedDelay", 0, 401},     {"UseTextLength", 0, 1},   {"MarginLeft", 0, 0},
        {"MarginTop", 0, 0},        {"MarginRight", 0, 0},     {"MarginBottom", 0, 0},
        {"FullScreen", 0, 1},       {"StopOnFocusLoss", 0, 1}, {"DelayCapital", 0, 49},
        {"DelayComma", 0, 49},      {"DelayStop", 0, 49},      {"DelayStopNewLine", 0, 49},
        {"UseWordRepeats", 0, 1},   {"KeepStatusBar", 0, 1},   {"MoveMode", 0, 5},
        {"LineCount", 2, 100},      {"PauseOn", 0, 1},         {"PauseLength", 1, 20},
        {"CharCount", 1, 20},       {"LengthFactor", 0, 100},  {"RightToLeft", 0, 1},
        {"WordGap", 0, 100},        {"LineGap", 0, 200},       {"EditionIndex", 0, 2},
    };
    for (const Range& r : ranges) {
        const auto field = findField(r.field);
        ASSERT_TRUE(field) << r.field;
        const std::int64_t v = std::stoll(fieldValueText(s, *field));
        EXPECT_TRUE(v >= r.low && v <= r.high) << r.field << " = " << v;
    }
    for (int k = 0; k < 3; ++k) {
        const TWindowProfile p = s.profile(k);
        EXPECT_TRUE(p.WindowState() >= 0 && p.WindowState() <= 2) << k;
        for (int flag : {p.ShowHints(), p.ToolbarVisible(), p.MainMenuVisible(), p.StayOnTop()})
            EXPECT_TRUE(flag == 0 || flag == 1) << k;
        EXPECT_GT(p.Width(), 0);
        EXPECT_GT(p.Height(), 0);
    }

    const std::pair<const char*, const char*> chosen[] = {
        {"ShowUnit", "0"},
        {"MoveMode", "0"},
        {"SpeedDelay", "200"},
        {"DelayStop", "10"},
        {"DelayComma", "5"},
        {"DelayCapital", "2"},
        {"VertAlign", "1"},
        {"HorzAlign", "1"},
        {"Font.FaceName", "DejaVu Sans"},
        {"Font.Height", "-48"},
        {"Font.CharSet", "204"},
        {"WordGap", "12"},
        {"LineGap", "60"},
        {"LineCount", "5"},
        {"CharCount", "1"},
        {"PageSize", "25"},
        {"PauseLength", "1"},
        {"StatusBarVisible", "0"},
        {"Profiles[2].ToolbarVisible", "1"},
        {"Profiles[2].StayOnTop", "0"},
        {"Profiles[2].WindowState", "0"},
        {"Profiles[2].Width", "900"},
        {"Profiles[2].Height", "560"},
        {"Profiles[2].Left", "100"},
        {"Profiles[2].Top", "100"},
    };
    for (auto [field, value] : chosen)
        EXPECT_EQ(fieldValueText(s, *findField(field)), value) << field;
    // Dark text on a light background: compare the colours' brightness.
    auto brightness = [](std::uint32_t c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + (c >> 16); };
    EXPECT_LT(brightness(s.TextColor()), 200u);
    EXPECT_GT(brightness(s.BackColor()), 600u);
}

} // namespace
} // namespace tvx
