// The key store reading the fuzzed bytes as its file; a change written back
// keeps every key and value that was read before it.

#include "platform/key_store.h"

#include "fuzz/fuzz_support.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <map>
#include <optional>

namespace {

using tvx::KeyStore;
using tvx::KeyValue;
using tvx::fuzz::fail;

const QString ProbeKey = QStringLiteral("TvxFuzzProbe");

// What the store tells of one key.
struct KeyView {
    bool exists = false;
    std::optional<QStringList> names;
    std::optional<QStringList> subKeys;
    QList<std::optional<KeyValue>> values;
    bool operator==(const KeyView&) const = default;
};

KeyView viewOf(const KeyStore& store, const QString& key) {
    KeyView view;
    view.exists = store.keyExists(key);
    view.names = store.valueNames(key);
    view.subKeys = store.subKeyNames(key);
    if (view.names)
        for (const QString& name : *view.names)
            view.values << store.value(key, name);
    if (view.exists != view.names.has_value() || view.exists != view.subKeys.has_value())
        fail("keyExists, valueNames and subKeyNames disagree on " + key.toStdString());
    return view;
}

// The section names of the file that need no unescaping, as the keys to look at.
QStringList keysNamedIn(const QByteArray& text) {
    QStringList keys;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('[') && line.endsWith(']') && !line.contains('%') && keys.size() < 32) {
            const QString key = QString::fromUtf8(line.mid(1, line.size() - 2));
            if (!key.startsWith(ProbeKey, Qt::CaseInsensitive) &&
                !key.startsWith(QLatin1Char('\\')))
                keys << key;
        }
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::fuzz::isolate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const KeyStore store(QString::fromStdString(
        tvx::fuzz::writeFile("registry.ini", tvx::fuzz::bytesOf(data, size))));
    const QStringList keys = keysNamedIn(text);
    std::map<QString, KeyView> before;
    for (const QString& key : keys)
        before[key] = viewOf(store, key);

    // A value of the input's last bytes, written and read back.
    const KeyValue probe = KeyValue::string(QString::fromUtf8(text.right(24)));
    const QString probeKey = ProbeKey + QStringLiteral("\\Sub");
    if (!store.setValue(probeKey, QStringLiteral("Value"), probe))
        fail("setValue failed on a writable store");
    if (store.value(probeKey, QStringLiteral("value")) != probe)
        fail("a value written is not read back the same");
    for (const auto& [key, view] : before)
        if (viewOf(store, key) != view)
            fail("writing a value changed key " + key.toStdString());

    if (!store.deleteKey(ProbeKey) || store.keyExists(probeKey))
        fail("a deleted key is still there");
    for (const auto& [key, view] : before)
        if (viewOf(store, key) != view)
            fail("deleting a key changed key " + key.toStdString());
    return 0;
}
