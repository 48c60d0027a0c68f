/*
 * Keeps a tree of keys, holding named string or 32-bit values, in one text file that is the only
 * state shared between calls and processes. A KeyStore holds just the file name, so a lookup
 * parses the whole file again and sees what other processes wrote last. Lookups take no lock,
 * because a writer puts its new text in place by a rename. Changes go through modify(), which
 * locks, reads, lets a callback edit the parsed model, and writes the model back only if the
 * callback reports a change. Paths and names compare without regard to case, but keep the spelling
 * they were first stored with.
 */
#include "platform/key_store.h"

#include "platform/folders.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tvx {
namespace {

struct Entry {
    QString name;
    KeyValue value;
};

// The tree is kept flat: a key's parent and children are known only from its path, and the list is
// in file order.
struct Key {
    QString path; // segments joined by "\", as first created
    std::vector<Entry> values;
};

using Model = std::vector<Key>;

const QChar Separator = QLatin1Char('\\');

// Leading, trailing and doubled separators vanish, so `\A\\B\` becomes `A\B`. A path of separators
// alone becomes empty, and no stored key has an empty path.
QString normalPath(const QString& key) {
    return key.split(Separator, Qt::SkipEmptyParts).join(Separator);
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The result points into the vector, so adding or erasing keys makes it invalid.
Key* findKey(Model& m, const QString& path) {
    for (Key& k : m)
        if (sameName(k.path, path))
            return &k;
    return nullptr;
}

// True when `path` lies below `key`, at any depth.
bool isBelow(const QString& path, const QString& key) {
    // The separator test keeps siblings with a common prefix apart: for key `Soft`, `Soft\App` has
    // a separator at index 4 and is below it, while `Software` has `w` there and is not.
    return path.size() > key.size() && path.at(key.size()) == Separator &&
           sameName(path.left(key.size()), key);
}

// Adds the key and every parent that is missing.
Key& ensureKey(Model& m, const QString& path) {
    // Expects a normalized, non-empty path. `A\B\C` tries `A`, then `A\B`, then `A\B\C`, so a
    // parent is in the list before its children. subKeyNames() relies on the parents being there.
    const QStringList parts = path.split(Separator);
    QString prefix;
    for (const QString& part : parts) {
        prefix = prefix.isEmpty() ? part : prefix + Separator + part;
        if (!findKey(m, prefix))
            m.push_back({prefix, {}});
    }
    // Searched again at the end because push_back may have moved the keys.
    return *findKey(m, path);
}

// --- text form of the file ---

QByteArray escape(const QString& text, const char* extra) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        // Control bytes must be escaped because a raw line break would split the entry, and `%`
        // because it starts an escape. A zero byte is caught by the first test, before strchr
        // could match it with the end of `extra`. A line feed, 0x0A, becomes `%0A`. UTF-8 bytes
        // above 0x7F pass through unchanged.
        if (b < 0x20 || b == 0x7F || b == '%' || std::strchr(extra, c)) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QString unescape(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An incomplete or non-hex escape stays as literal text. `%3D` gives 3 * 16 + 13 = 61,
        // which is `=`.
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
            hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    // Decoded only after all bytes are joined, since one character may be spread over several
    // escapes.
    return QString::fromUtf8(out);
}

// A bare `@` stands for the empty name, so a value really named `@` has to be written as `%40`.
// The name `@a=b` becomes `%40a%3Db`.
QByteArray nameText(const QString& name) {
    if (name.isEmpty())
        return QByteArrayLiteral("@");
    // "=" ends a name; a leading "@", "[" or ";" would read as something else.
    const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return escape(name.left(first), "=@[;") + escape(name.mid(first), "=");
}

// Only the model is written, so lines that parse() skipped, including comments added by hand, are
// gone after the next change.
QByteArray serialize(const Model& m) {
    QByteArray out =
        "; Per-user key store. [key path] starts a key; NAME=s:TEXT is a string,\n"
        "; NAME=d:NUMBER a 32-bit value; @ is the default value; %XX escapes a byte.\n";
    for (const Key& k : m) {
        // A `]` inside the path needs no escape: parse() takes off just the last character of the
        // line.
        out += '[' + escape(k.path, "") + "]\n";
        for (const Entry& e : k.values) {
            out += nameText(e.name) + '=';
            if (e.value.type == KeyValue::Type::String)
                out += "s:" + escape(e.value.text, "");
            else
                out += "d:" + QByteArray::number(e.value.number);
            out += '\n';
        }
    }
    return out;
}

// Lines that do not parse are left out.
Model parse(const QByteArray& text) {
    Model m;
    // Points into the model's vector. It stays valid because keys are added only by ensureKey(),
    // whose result replaces it at once.
    Key* current = nullptr;
    for (QByteArray line : text.split('\n')) {
        // Accepts files saved with CRLF line ends. A carriage return belonging to a value is
        // stored as `%0D` and is not lost here.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            // Cleared before the header is checked, so that values after a malformed header are
            // dropped and do not land in the previous key.
            current = nullptr;
            if (!line.endsWith(']'))
                continue;
            const QString path = normalPath(unescape(line.mid(1, line.size() - 2)));
            if (!path.isEmpty())
                current = &ensureKey(m, path);
            continue;
        }
        // The first `=` ends the name, as those within names are escaped; the value may contain
        // more of them.
        const qsizetype eq = line.indexOf('=');
        if (!current || eq < 0)
            continue;
        const QByteArray rawName = line.left(eq);
        const QString name = rawName == "@" ? QString() : unescape(rawName);
        const QByteArray rest = line.mid(eq + 1);
        KeyValue v;
        if (rest.startsWith("s:")) {
            v = KeyValue::string(unescape(rest.mid(2)));
        } else if (rest.startsWith("d:")) {
            bool ok = false;
            // Parsed wider than 32 bits so that 4294967296 is seen as out of range and skipped,
            // not cut down to 0.
            const qulonglong n = rest.mid(2).toULongLong(&ok);
            if (!ok || n > 0xFFFFFFFFull)
                continue;
            v = KeyValue::dword(static_cast<std::uint32_t>(n));
        } else {
            continue;
        }
        auto& values = current->values;
        auto it = std::find_if(values.begin(), values.end(),
                               [&](const Entry& e) { return sameName(e.name, name); });
        // For a repeated name the last value wins, while the position and spelling of the first
        // remain.
        if (it != values.end())
            it->value = v;
        else
            values.push_back({name, v});
    }
    return m;
}

// --- file access ---

// Reads the store; an absent file is an empty store. False when it cannot be
// read, also when something else than a regular file stands in its place.
bool readModel(const QString& fileName, Model& m) {
    m.clear();
    if (fileName.isEmpty())
        return false;
    const std::optional<QByteArray> text =
        readRegularFile(fileName, std::numeric_limits<qint64>::max());
    // Relies on errno as readRegularFile() left it, so no other call may come in between. Other
    // errors must give false: treated as an empty store, an unreadable file would be overwritten
    // by the next change.
    if (!text)
        return errno == ENOENT;
    m = parse(*text);
    return true;
}

// Temporary files of writers that were killed before their rename. Called
// under the store's lock: every live writer holds it while its temporary file
// exists, so whatever matches now is left over.
void removeStaleTemporaries(const QString& fileName) {
    const QFileInfo info(fileName);
    const QString target = info.fileName();
    QDir folder = info.absoluteDir();
    const QStringList candidates = folder.entryList({target + QStringLiteral(".*")},
                                                    QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : candidates)
        if (isTemporaryNameFor(name, target))
            folder.remove(name);
}

// Runs `change` on the store under the exclusive lock and writes the result
// when `change` says it changed something. `change` gives false to refuse.
bool modify(const QString& fileName, const std::function<bool(Model&, bool&)>& change) {
    if (fileName.isEmpty())
        return false;
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    // The lock is on a file of its own because the rename gives the store a new inode: a writer
    // holding the old one would not shut out a writer opening the new one. O_CLOEXEC keeps a
    // started program from inheriting the descriptor and with it the lock.
    UniqueFd lock(::open(QFile::encodeName(fileName + QStringLiteral(".lock")).constData(),
                         O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0)
        return false;
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            return false;
    Model m;
    // Read only once the lock is held, so that the change builds on the previous writer's result
    // and does not undo it.
    if (!readModel(fileName, m))
        return false;
    bool changed = false;
    if (!change(m, changed))
        return false;
    if (!changed)
        return true;
    removeStaleTemporaries(fileName);
    // The lock is released with its descriptor, after the rename.
    return replaceFileContent(fileName, serialize(m));
}

} // namespace

QString KeyStore::userFileName() {
    // Without a configuration folder the name stays empty, which makes lookups find nothing and
    // changes return false.
    const QString c = folders::config();
    return c.isEmpty() ? QString() : c + QStringLiteral("/Velmarok/registry.ini");
}

KeyStore::KeyStore(QString fileName) : m_fileName(std::move(fileName)) {}

// Succeeds without writing when the key already exists.
bool KeyStore::createKey(const QString& key) const {
    const QString path = normalPath(key);
    if (path.isEmpty())
        return false;
    return modify(m_fileName, [&](Model& m, bool& changed) {
        if (!findKey(m, path)) {
            ensureKey(m, path);
            changed = true;
        }
        return true;
    });
}

bool KeyStore::keyExists(const QString& key) const {
    Model m;
    return readModel(m_fileName, m) && findKey(m, normalPath(key));
}

// An unreadable store, a missing key and a missing value all give nothing. An empty `name` asks
// for the default value.
std::optional<KeyValue> KeyStore::value(const QString& key, const QString& name) const {
    Model m;
    if (!readModel(m_fileName, m))
        return std::nullopt;
    const Key* k = findKey(m, normalPath(key));
    if (!k)
        return std::nullopt;
    for (const Entry& e : k->values)
        if (sameName(e.name, name))
            return e.value;
    return std::nullopt;
}

// A key without values gives an empty list, a missing key gives nothing. The default value appears
// as an empty string.
std::optional<QStringList> KeyStore::valueNames(const QString& key) const {
    Model m;
    if (!readModel(m_fileName, m))
        return std::nullopt;
    const Key* k = findKey(m, normalPath(key));
    if (!k)
        return std::nullopt;
    QStringList names;
    for (const Entry& e : k->values)
        names << e.name;
    return names;
}

std::optional<QStringList> KeyStore::subKeyNames(const QString& key) const {
    Model m;
    if (!readModel(m_fileName, m))
        return std::nullopt;
    const QString path = normalPath(key);
    if (!findKey(m, path))
        return std::nullopt;
    QStringList names;
    // Below `A`, the key `A\B` leaves `B` and is listed; `A\B\C` leaves `B\C`, which still has a
    // separator, and is skipped.
    for (const Key& k : m)
        if (isBelow(k.path, path) && !k.path.mid(path.size() + 1).contains(Separator))
            names << k.path.mid(path.size() + 1);
    return names;
}

bool KeyStore::setValue(const QString& key, const QString& name, const KeyValue& value) const {
    return setValues(key, {{name, value}});
}

// All values go through one modify() call, so they share one lock and one write. An empty list
// still creates the key.
bool KeyStore::setValues(const QString& key,
                         const std::vector<std::pair<QString, KeyValue>>& values) const {
    const QString path = normalPath(key);
    if (path.isEmpty())
        return false;
    return modify(m_fileName, [&](Model& m, bool& changed) {
        // Has to be tested before ensureKey(), after which the key is there in either case.
        if (!findKey(m, path))
            changed = true;
        auto& entries = ensureKey(m, path).values;
        for (const auto& item : values) {
            // Not a structured binding: clang 14 cannot capture one in a lambda.
            const QString& name = item.first;
            const KeyValue& value = item.second;
            // Looked up anew for each item because push_back may move the entries. It also lets a
            // later item of the same name replace an earlier one.
            auto it = std::find_if(entries.begin(), entries.end(),
                                   [&](const Entry& e) { return sameName(e.name, name); });
            if (it == entries.end()) {
                entries.push_back({name, value});
                changed = true;
            } else if (!(it->value == value)) {
                it->value = value;
                changed = true;
            }
        }
        return true;
    });
}

// A missing key or value counts as success; false means that the store could not be locked, read
// or written.
bool KeyStore::deleteValue(const QString& key, const QString& name) const {
    const QString path = normalPath(key);
    return modify(m_fileName, [&](Model& m, bool& changed) {
        if (Key* k = findKey(m, path)) {
            auto& values = k->values;
            const auto n =
                std::erase_if(values, [&](const Entry& e) { return sameName(e.name, name); });
            changed = n > 0;
        }
        return true;
    });
}

bool KeyStore::deleteKey(const QString& key) const {
    const QString path = normalPath(key);
    if (path.isEmpty())
        return false;
    return modify(m_fileName, [&](Model& m, bool& changed) {
        // Subkeys go in the same pass, so none is left without its parent. Deleting `A` takes
        // `A\B` along but leaves `AB`.
        const auto n = std::erase_if(
            m, [&](const Key& k) { return sameName(k.path, path) || isBelow(k.path, path); });
        changed = n > 0;
        return true;
    });
}

} // namespace tvx
