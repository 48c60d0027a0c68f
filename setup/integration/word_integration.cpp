/*
 * Registers and removes the word-processor add-in in two independent halves: a key-store entry,
 * and the add-in library's own registration function, which is loaded and called inside this
 * process.
 */
#include "setup/integration/word_integration.h"

#include "platform/key_store.h"
#include "platform/library_loader.h"
#include "platform/process.h"

#include <cstdint>

namespace tvx::integration {
namespace {

// The entries return a 32-bit status, which is not examined.
using RegistrationEntry = std::int32_t (*)();

// Takes a folder with or without its final slash; the install flow passes both forms.
QString libraryFile(const QString& folder) {
    QString name = folder;
    if (!name.endsWith(QLatin1Char('/')))
        name += QLatin1Char('/');
    return name + QLatin1String(WordAddinLibrary);
}

} // namespace

bool RegisterWordAddin() {
    return KeyStore().setValues(
        QLatin1String(WordAddinKey),
        {{QStringLiteral("FriendlyName"), KeyValue::string(QStringLiteral("Load Tavrinex"))},
         {QStringLiteral("LoadBehavior"), KeyValue::dword(3)}});
}

bool UnregisterWordAddin() {
    return KeyStore().deleteKey(QLatin1String(WordAddinKey));
}

bool RegisterWordAddinServer(const QString& folder) {
    DynamicLibrary library; // unloaded when it goes, whatever happened
    if (!library.load(libraryFile(folder)))
        return false;
    const auto entry = library.entry<RegistrationEntry>("DllRegisterServer");
    if (!entry)
        return false;
    // The pointer is valid only while `library` is loaded, so the call must stay in this scope.
    // True means that the function ran, not that it succeeded.
    entry();
    return true;
}

bool UnregisterWordAddinServer(const QString& folder) {
    DynamicLibrary library;
    if (!library.load(libraryFile(folder)))
        return false;
    // Unlike registering, a library without this function still gives true.
    if (const auto entry = library.entry<RegistrationEntry>("DllUnregisterServer"))
        entry();
    return true;
}

bool wordProcessorRunning() {
    return userProcessRunning(QStringLiteral("soffice.bin"));
}

} // namespace tvx::integration
