// TvxIntake.so: the intake module (text/intake/intake_module.h). Its only
// exported symbol is the entry below. The web page reader is loaded from
// TvxPages.so beside it when a page is first read.

#include "platform/library_loader.h"
#include "text/intake/book_intake.h"
#include "text/intake/charset_detector.h"
#include "text/intake/intake_module.h"

#include <QFileInfo>
#include <mutex>

extern "C" __attribute__((visibility("default"))) const tvx::intake::IntakeModuleEntries*
tvxIntakeEntries();

namespace {

using tvx::intake::PageLoadWork;
using tvx::intake::PagesModuleEntries;

// Module-level state: the page reader's module, loaded once for the process.
struct PagesModule {
    std::once_flag once;
    tvx::DynamicLibrary library;
    const PagesModuleEntries* entries = nullptr;
};

PagesModule& pagesModule() {
    static PagesModule m;
    return m;
}

const PagesModuleEntries* loadPagesModule() {
    PagesModule& m = pagesModule();
    std::call_once(m.once, [&m] {
        const QString self =
            tvx::loadedFileHolding(reinterpret_cast<const void*>(&tvxIntakeEntries));
        if (self.isEmpty())
            return;
        const QString file = QFileInfo(self).absolutePath() + QLatin1Char('/') +
                             QLatin1String(tvx::intake::PagesModuleFileName);
        if (!m.library.load(file, tvx::DynamicLibrary::Keep::UntilExit))
            return;
        using Entry = const PagesModuleEntries* (*)();
        const auto entry = m.library.entry<Entry>(tvx::intake::PagesModuleEntryName);
        const PagesModuleEntries* e = entry ? entry() : nullptr;
        if (e && e->size == sizeof(PagesModuleEntries) &&
            e->version == PagesModuleEntries{}.version && e->newPageLoad)
            m.entries = e;
    });
    return m.entries;
}

// Null (the load fails as without the module) when TvxPages.so is missing
// or of another build.
std::unique_ptr<PageLoadWork> newPageLoad(PageLoadWork::Events events) {
    const PagesModuleEntries* pages = loadPagesModule();
    return pages ? pages->newPageLoad(std::move(events)) : nullptr;
}

const tvx::intake::IntakeModuleEntries Entries = [] {
    tvx::intake::IntakeModuleEntries e;
    e.convertBook = tvx::intake::convertBook;
    e.detectCharset = tvx::intake::runCharsetDetector;
    e.newPageLoad = newPageLoad;
    return e;
}();

} // namespace

const tvx::intake::IntakeModuleEntries* tvxIntakeEntries() {
    return &Entries;
}
