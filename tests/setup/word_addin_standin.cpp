// A stand-in add-in library "TvxWord.so" for the tests: each registration
// entry appends its name and a line break to the file named by
// $TVXTEST_WORD_LOG. Built without entries (TVXTEST_NO_ENTRIES) it has none.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifndef TVXTEST_NO_ENTRIES
namespace {

void note(const char* what) {
    const char* log = std::getenv("TVXTEST_WORD_LOG");
    if (!log)
        return;
    if (std::FILE* f = std::fopen(log, "a")) {
        std::fputs(what, f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t DllRegisterServer() {
    note("DllRegisterServer");
    return 0;
}
extern "C" __attribute__((visibility("default"))) std::int32_t DllUnregisterServer() {
    note("DllUnregisterServer");
    return 0;
}
#else
extern "C" __attribute__((visibility("default"))) int TvxTestNothingHere() {
    return 0;
}
#endif
