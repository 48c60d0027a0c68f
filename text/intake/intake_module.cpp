/*
 * Loads the reader module at most once per process and hands out its entry table. The first
 * intakeModule() call loads the library, checks the table, and keeps either the table or an error
 * text. One mutex guards this state, so other threads wait while a load runs.
 */
#include "text/intake/intake_module.h"

#include "common/program_info.h"
#include "platform/library_loader.h"

#include <mutex>

namespace tvx::intake {
namespace {

// Module-level state: the module, loaded once for the whole process, and
// the folder it is looked for in.
struct ModuleState {
    std::mutex lock;
    bool tried = false;
    QString folder; // empty: the running program's folder
    DynamicLibrary library;
    const IntakeModuleEntries* entries = nullptr;
    QString error;
};

ModuleState& state() {
    static ModuleState s;
    return s;
}

bool fitsThisBuild(const IntakeModuleEntries* e) {
    // The size is compared first: the later fields are read only once the table is known to be as
    // long as this build's.
    return e && e->size == sizeof(IntakeModuleEntries) &&
           e->version == IntakeModuleEntries{}.version && e->convertBook && e->detectCharset &&
           e->newPageLoad;
}

void load(ModuleState& s) {
    QString name = s.folder.isEmpty() ? programFileFolder(nullptr) : s.folder;
    if (!name.endsWith(QLatin1Char('/')))
        name += QLatin1Char('/');
    name += QLatin1String(IntakeModuleFileName);
    if (!s.library.load(name, DynamicLibrary::Keep::UntilExit)) {
        s.error = s.library.errorText();
        return;
    }
    using Entry = const IntakeModuleEntries* (*)();
    const auto entry = s.library.entry<Entry>(IntakeModuleEntryName);
    const IntakeModuleEntries* entries = entry ? entry() : nullptr;
    if (!fitsThisBuild(entries)) {
        s.error = name + QStringLiteral(": not a module of this build");
        // s.entries is still null here, so callers get no table from the unloaded library.
        s.library.unload();
        return;
    }
    s.entries = entries;
}

} // namespace

const IntakeModuleEntries* intakeModule() {
    ModuleState& s = state();
    const std::lock_guard guard(s.lock);
    if (!s.tried) {
        // Set before loading, so a failure is final: later calls return null without another
        // attempt, unless useLinkedIntakeModule() supplies entries.
        s.tried = true;
        load(s);
    }
    return s.entries;
}

QString intakeModuleError() {
    ModuleState& s = state();
    const std::lock_guard guard(s.lock);
    return s.error;
}

void setIntakeModuleFolder(const QString& folder) {
    ModuleState& s = state();
    const std::lock_guard guard(s.lock);
    if (!s.tried)
        s.folder = folder;
}

void useLinkedIntakeModule(const IntakeModuleEntries* entries) {
    ModuleState& s = state();
    const std::lock_guard guard(s.lock);
    // Counts as a finished load, so intakeModule() returns these entries without opening the
    // library.
    s.tried = true;
    s.entries = entries;
    s.error.clear();
}

} // namespace tvx::intake
