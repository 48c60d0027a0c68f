// Runs the setup operations of the Writer add-in over a program folder, as
// the install flow does, and prints what the add-in library's entry gave:
//   word_registration_driver register FOLDER     RegisterWordAddin, then DllRegisterServer
//   word_registration_driver unregister FOLDER   UnregisterWordAddin, then DllUnregisterServer
// Prints the entry's status (0 done); exit 0 when it was 0, 1 otherwise.

#include "platform/library_loader.h"
#include "setup/integration/word_integration.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 ||
        (args[1] != QLatin1String("register") && args[1] != QLatin1String("unregister"))) {
        std::fputs("usage: word_registration_driver register|unregister FOLDER\n", stderr);
        return 2;
    }
    const bool install = args[1] == QLatin1String("register");
    if (!(install ? tvx::integration::RegisterWordAddin()
                  : tvx::integration::UnregisterWordAddin()))
        std::fputs("the add-in key could not be written\n", stderr);
    // The entry itself, for its result (the install flow's call ignores it).
    tvx::DynamicLibrary library;
    if (!library.load(args[2] + QStringLiteral("/TvxWord.so"))) {
        std::fprintf(stderr, "%s\n", qPrintable(library.errorText()));
        return 1;
    }
    using Entry = std::int32_t (*)();
    const auto entry = library.entry<Entry>(install ? "DllRegisterServer" : "DllUnregisterServer");
    if (!entry)
        return 1;
    const std::int32_t status = entry();
    std::printf("%d\n", static_cast<int>(status));
    return status == 0 ? 0 : 1;
}
