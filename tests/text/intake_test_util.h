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
inline std::string sampleText() {
    return "#&002" + cp1251("Мир") + " #&001#&001peace \x97 #&002#&002" + cp1251("ёлка") +
           ", #&002" + cp1251("Ёж") + ".\r\n#&002\r\n#&002#&001Second #&001line \x96 \xAB#&002" +
           cp1251("тире") + "\xBB #&002" + cp1251("шалом") +
           " #&003#&003\xF9\xEC\xE5\xED #&001#&001end.\r\n#&001\r\n";
}

} // namespace tvx::intake::test
