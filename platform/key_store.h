#pragma once
// The per-user key store that stands in for the registry's current-user root.
//
// Keys are paths of names separated by "\" ("SOFTWARE\Velmarok\Tavrinex");
// key and value names compare without regard to letter case and keep the
// case they were created with. A value is a string or a 32-bit number; the
// empty name is a key's default value. Creating a key creates its parents.
//
// The store is one file, by default $XDG_CONFIG_HOME/Velmarok/registry.ini,
// readable and writable by its user only (mode 0600). Its layout:
//
//   ; comment
//   [SOFTWARE\Velmarok\Tavrinex]
//   FilePath=s:/home/u/.local/opt/Tavrinex/
//   Count=d:42
//   @=s:the default value
//
// "%XX" escapes a byte (control characters, "%", "=" in names; a name "@"
// is written "%40"). Texts are UTF-8.
//
// Every operation reads the file afresh. A change takes an exclusive lock
// on "<file>.lock", reads the file, writes the new content to a temporary
// file in the same folder, flushes it and renames it over the store, so two
// programs that write at once lose neither change, and a reader sees the old
// or the new file, never a part of one. Temporary files that killed writers
// left ("<file>.XXXXXX") are removed by the next write, under the same lock.
// Something else than a regular file in the store's place (a folder, a FIFO)
// is never read nor replaced. Failures give false or nothing.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tvx {

struct KeyValue {
    enum class Type { String, DWord };
    Type type = Type::String;
    QString text;             // when String
    std::uint32_t number = 0; // when DWord

    static KeyValue string(const QString& s) { return {Type::String, s, 0}; }
    static KeyValue dword(std::uint32_t n) { return {Type::DWord, QString(), n}; }
    bool operator==(const KeyValue&) const = default;
};

class KeyStore {
public:
    // The user's store file; empty when the user has no configuration folder.
    static QString userFileName();

    explicit KeyStore(QString fileName = userFileName());
    const QString& fileName() const { return m_fileName; }

    // Creates the key and its parents when absent; true when it exists afterwards.
    bool createKey(const QString& key) const;
    bool keyExists(const QString& key) const;
    // Absent value, absent key or an unreadable store: nothing.
    std::optional<KeyValue> value(const QString& key, const QString& name) const;
    // Names in the order they were first written; nothing when the key is absent.
    std::optional<QStringList> valueNames(const QString& key) const;
    // The names of the key's direct subkeys; nothing when the key is absent.
    std::optional<QStringList> subKeyNames(const QString& key) const;
    // Creates the key when absent and sets the value (replacing one of either type).
    bool setValue(const QString& key, const QString& name, const KeyValue& value) const;
    bool setString(const QString& key, const QString& name, const QString& text) const {
        return setValue(key, name, KeyValue::string(text));
    }
    bool setDWord(const QString& key, const QString& name, std::uint32_t number) const {
        return setValue(key, name, KeyValue::dword(number));
    }
    // Creates the key when absent and sets the values in their order, in one
    // change of the store (one write, where each setValue makes its own).
    bool setValues(const QString& key,
                   const std::vector<std::pair<QString, KeyValue>>& values) const;
    // True when the value is absent afterwards.
    bool deleteValue(const QString& key, const QString& name) const;
    // Deletes the key with all its values and subkeys; true when it is absent afterwards.
    bool deleteKey(const QString& key) const;

private:
    QString m_fileName;
};

} // namespace tvx
