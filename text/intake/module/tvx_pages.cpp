// TvxPages.so: the web page reader of the intake module (PagesModuleEntries
// in text/intake/intake_module.h), loaded by TvxIntake.so. Its only exported
// symbol is the entry below.

#include "text/intake/page_fetch.h"

namespace {

std::unique_ptr<tvx::intake::PageLoadWork> newPageFetch(tvx::intake::PageLoadWork::Events events) {
    return std::make_unique<tvx::intake::PageFetch>(std::move(events));
}

const tvx::intake::PagesModuleEntries Entries = [] {
    tvx::intake::PagesModuleEntries e;
    e.newPageLoad = newPageFetch;
    return e;
}();

} // namespace

extern "C" __attribute__((visibility("default"))) const tvx::intake::PagesModuleEntries*
tvxPagesEntries() {
    return &Entries;
}
