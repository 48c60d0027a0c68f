/*
 * Keeps a few strings in the user's key store and puts them to use. The named accessors go through
 * readProductValue and writeProductValue, which build a new KeyStore for each call, so no value is
 * cached here. On top of them, the kind functions turn an edition number into a stored path and
 * back, and ReadBufferFile follows a stored name to the file's bytes.
 */
#include "common/product_key.h"

#include "platform/key_store.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tvx {
namespace {

KeyStore store() {
    return KeyStore(KeyStore::userFileName());
}

// Built during static initialisation, so static initialisers of other files must not call these
// functions.
const QString Key = QLatin1String(ProductKeyPath);

// Folders and names written with a final "/" where the key's layout asks for one.
QString withFinalSlash(const QString& folder) {
    // An empty folder stays empty: a lone "/" would turn "not set" into the root folder.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

} // namespace

QString readProductValue(const QString& name) {
    const KeyStore s = store();
    if (!s.createKey(Key))
        return {};
    const auto v = s.value(Key, name);
    return v && v->type == KeyValue::Type::String ? v->text : QString();
}

bool writeProductValue(const QString& name, const QString& value) {
    return store().setString(Key, name, value);
}

QString ReadWordReaderFile() {
    return readProductValue(QStringLiteral("FileTvxWExe"));
}
bool WriteWordReaderFile(const QString& fileName) {
    return writeProductValue(QStringLiteral("FileTvxWExe"), fileName);
}
QString ReadBrowserReaderFile() {
    return readProductValue(QStringLiteral("FileTvxIEExe"));
}
bool WriteBrowserReaderFile(const QString& fileName) {
    return writeProductValue(QStringLiteral("FileTvxIEExe"), fileName);
}
QString ReadBufferFileName() {
    return readProductValue(QStringLiteral("FileTvxBufer"));
}
bool WriteBufferFileName(const QString& fileName) {
    return writeProductValue(QStringLiteral("FileTvxBufer"), fileName);
}
QString ReadInstallFolder() {
    return withFinalSlash(readProductValue(QStringLiteral("FilePath")));
}
bool WriteInstallFolder(const QString& folder) {
    return writeProductValue(QStringLiteral("FilePath"), folder);
}
bool WriteReaderFile(const QString& fileName) {
    return writeProductValue(QStringLiteral("FileTvxExe"), fileName);
}
bool WriteTempFolder(const QString& folder) {
    // Stored as given, with no reader here to add a final "/": the caller has to pass it.
    return writeProductValue(QStringLiteral("TempPath"), folder);
}

bool DeleteProductKey() {
    return store().deleteKey(Key);
}

QString editionFileName(int kind) {
    switch (kind) {
    case 0:
        return QStringLiteral("tavrinex");
    case 1:
        return QStringLiteral("tavrinexs");
    case 2:
        return QStringLiteral("tavrinexp");
    default:
        return {};
    }
}

int editionKindOf(const QString& fileName) {
    // Without a "/" lastIndexOf gives -1, so mid(0) keeps the whole name. "/opt/tvx/tavrinexs"
    // becomes "TAVRINEXS", kind 1.
    QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    for (QChar& c : name)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    if (name == QLatin1String("TAVRINEXP"))
        return 2;
    if (name == QLatin1String("TAVRINEXS"))
        return 1;
    if (name == QLatin1String("TAVRINEX"))
        return 0;
    return -1;
}

int GetWordReaderKind() {
    return editionKindOf(ReadWordReaderFile());
}
int GetBrowserReaderKind() {
    return editionKindOf(ReadBrowserReaderFile());
}

void SetWordReaderKind(int kind) {
    // Other kinds have an empty file name, so the bare folder would overwrite the stored path.
    // With "/opt/tvx" as the folder, kind 1 writes "/opt/tvx/tavrinexs".
    if (kind >= 0 && kind <= 2)
        WriteWordReaderFile(ReadInstallFolder() + editionFileName(kind));
}

void SetBrowserReaderKind(int kind) {
    if (kind >= 0 && kind <= 2)
        WriteBrowserReaderFile(ReadInstallFolder() + editionFileName(kind));
}

std::string ReadBufferFile(std::optional<std::size_t> maxBytes) {
    const QString name = ReadBufferFileName();
    if (name.isEmpty())
        return {};
    // A size_t above the qint64 maximum would turn negative in the cast, so it is capped first.
    const qint64 limit = maxBytes ? static_cast<qint64>(std::min<std::size_t>(
                                        *maxBytes, std::numeric_limits<qint64>::max()))
                                  : std::numeric_limits<qint64>::max();
    const std::optional<QByteArray> bytes = readRegularFile(name, limit);
    if (!bytes)
        return {};
    // Of each block of 1000 bytes, what comes before its first zero byte.
    constexpr qsizetype BlockSize = 1000;
    std::string result;
    // Blocks count from the file's start, and a zero hides only the rest of its own block: 2500
    // bytes with one zero at offset 1200 give 1000 + 200 + 500 = 1700 bytes.
    for (qsizetype offset = 0; offset < bytes->size(); offset += BlockSize) {
        const char* block = bytes->constData() + offset;
        const auto length = static_cast<std::size_t>(std::min(BlockSize, bytes->size() - offset));
        result.append(block, strnlen(block, length));
    }
    return result;
}

} // namespace tvx
