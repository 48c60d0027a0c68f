// tvxtool key: read and write the values of the product key.

#include "common/product_key.h"
#include "platform/key_store.h"
#include "tools/tvxtool/commands.h"
#include "tools/tvxtool/options.h"

#include <iostream>

namespace tvx::tool {
namespace {

// Lists, reads or writes values under one fixed key, the number of arguments choosing which.
// Strings are shown as they are, other values as decimal numbers. A missing value is shown as
// empty text and still gives status 0.
std::string valueText(const KeyValue& v) {
    return v.type == KeyValue::Type::String ? v.text.toStdString() : std::to_string(v.number);
}

} // namespace

int keyCommand(const Args& args) {
    if (args.size() > 2)
        return usageError("key takes at most NAME and VALUE");
    // A VALUE may begin with "-"; nothing may begin with "--".
    const ParsedArgs p = parseArguments(args, OptionForm::DoubleDash);
    if (!p.error.empty())
        return usageError(p.error);
    const KeyStore store;
    const QString key = QLatin1String(ProductKeyPath);
    if (args.empty()) {
        const auto names = store.valueNames(key);
        // Without a list of names the loop has nothing to do, and the command succeeds with no
        // output.
        for (const QString& name : names.value_or(QStringList())) {
            const auto v = store.value(key, name);
            std::cout << name.toStdString() << '=' << (v ? valueText(*v) : std::string()) << '\n';
        }
        return 0;
    }
    // The parse above served just to refuse wrong options; the words themselves are used
    // unchanged, so a value such as -5 arrives whole.
    const QString name = QString::fromStdString(args[0]);
    if (args.size() == 1) {
        const auto v = store.value(key, name);
        std::cout << (v ? valueText(*v) : std::string()) << '\n';
        return 0;
    }
    // The value is stored as a string even when it looks like a number.
    if (!store.setString(key, name, QString::fromStdString(args[1]))) {
        std::cerr << "tvxtool: cannot write " << args[0] << " to " << store.fileName().toStdString()
                  << "\n";
        return 1;
    }
    return 0;
}

} // namespace tvx::tool
