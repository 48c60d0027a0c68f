#pragma once
// Helpers of the intake tests: files in a private folder, UTF-16 text.

#include "platform/codepage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <string>
#include <string_view>

namespace tvx::intake::test {

inline std::string readAll(const QString& name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

inline void writeAll(const QString& name, std::string_view bytes) {
    QFile f(name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Code page 1251 bytes of UTF-8 text.
inline std::string cp1251(std::string_view utf8) {
    return codepage::fromUtf8(utf8, 1251);
}

// UTF-16 units of UTF-8 text.
inline std::u16string units(std::string_view utf8) {
    const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                          static_cast<size_t>(s.size()));
}

// UTF-16 little-endian bytes of the units.
inline std::string utf16le(std::u16string_view u) {
    std::string out;
    for (char16_t c : u) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

inline QString fixture(const char* name) {
    return qEnvironmentVariable("TVX_SOURCE_DIR") + QStringLiteral("/tests/text/fixtures/intake/") +
           QString::fromUtf8(name);
}

} // namespace tvx::intake::test

#include <QCoreApplication>

namespace tvx::intake::test {

// The application object that processes, the network and event loops need;
// made on first use, lives until the test program ends.
inline void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "intake_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// The text that every sample document converts to, marked and normalised:
// "Мир peace — ёлка, Ёж." / an empty line / "Second line – «тире» шалом שלום end."
// Before normalisation (`normalised` false) the empty lines are still there,
// without a marker.
inline std::string sampleText(bool normalised = true) {
    const std::string gap = normalised ? "" : "\r\n";
    return "#&002" + cp1251("Мир") + " #&001#&001peace \x97 #&002#&002" + cp1251("ёлка") +
           ", #&002" + cp1251("Ёж") + ".\r\n" + gap + "#&001Second #&001line \x96 \xAB#&002" +
           cp1251("тире") + "\xBB #&002" + cp1251("шалом") +
           " #&003#&003\xF9\xEC\xE5\xED #&001#&001end.\r\n" + gap;
}

} // namespace tvx::intake::test

#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace tvx::intake::test {

// Shortens a file while this process reads it: a thread watches the
// process's descriptors for one open on `path` and cuts the file to `cutTo`
// bytes once that descriptor has read past `after` bytes. A reader that
// does not move its descriptor (a mapping) is cut after 100 ms instead, so
// the cut always lands while the file is open.
class CutWhileRead {
public:
    CutWhileRead(const QString& path, std::int64_t cutTo, std::int64_t after = 0)
        : m_path(QFileInfo(path).canonicalFilePath().toStdString()), m_cutTo(cutTo), m_after(after),
          m_thread([this] { watch(); }) {}
    ~CutWhileRead() { finish(); }
    CutWhileRead(const CutWhileRead&) = delete;
    CutWhileRead& operator=(const CutWhileRead&) = delete;

    // Stops watching; afterwards cut() and cutAt() are final.
    void finish() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The file was cut, and where the descriptor stood then (-1: not seen).
    bool cut() const { return m_cut; }
    std::int64_t cutAt() const { return m_cutAt; }

private:
    void watch() {
        namespace fs = std::filesystem;
        using Clock = std::chrono::steady_clock;
        Clock::time_point firstSeen{};
        while (!m_stop && !m_cut) {
            for (const fs::directory_entry& e : fs::directory_iterator("/proc/self/fd")) {
                std::error_code error;
                if (fs::read_symlink(e.path(), error).string() != m_path)
                    continue;
                std::ifstream info("/proc/self/fdinfo/" + e.path().filename().string());
                std::string key;
                std::int64_t pos = 0;
                info >> key >> pos; // "pos:" comes first
                if (firstSeen == Clock::time_point{})
                    firstSeen = Clock::now();
                if (pos > m_after || Clock::now() - firstSeen > std::chrono::milliseconds(100)) {
                    m_cutAt = pos;
                    m_cut = ::truncate(m_path.c_str(), m_cutTo) == 0;
                    break;
                }
            }
        }
    }

    std::string m_path;
    std::int64_t m_cutTo;
    std::int64_t m_after;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::atomic<std::int64_t> m_cutAt{-1};
    std::thread m_thread;
};

// A sparse file of `size` bytes (zeros the file system does not store)
// behind `head`.
inline void writeSparse(const QString& name, std::string_view head, std::int64_t size) {
    writeAll(name, head);
    QFile f(name);
    if (f.open(QIODevice::ReadWrite))
        f.resize(size);
}

} // namespace tvx::intake::test
