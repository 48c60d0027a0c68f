/*
 * Builds one constant table of the reader functions and hands out its address, so callers share
 * it.
 */
#include "text/intake/intake_readers.h"

#include "text/intake/charset_detector.h"
#include "text/intake/page_fetch.h"

namespace tvx::intake {
namespace {

// The table holds plain function pointers, so this function stands in for PageFetch's constructor.
std::unique_ptr<PageLoadWork> newPageFetch(PageLoadWork::Events events) {
    return std::make_unique<PageFetch>(std::move(events));
}

const IntakeModuleEntries Entries = [] {
    IntakeModuleEntries e;
    e.convertBook = convertBook;
    e.detectCharset = runCharsetDetector;
    e.newPageLoad = newPageFetch;
    return e;
}();

} // namespace

const IntakeModuleEntries* linkedIntakeReaders() {
    return &Entries;
}

} // namespace tvx::intake
