// Stands in for the reader in the restarter's tests: appends a line with its
// process id and its arguments to the file named by SSTART_STANDIN_LOG, then
// waits to be terminated.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (const char* log = std::getenv("SSTART_STANDIN_LOG")) {
        if (std::FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%ld", static_cast<long>(getpid()));
            for (int i = 1; i < argc; ++i)
                std::fprintf(f, " %s", argv[i]);
            std::fputc('\n', f);
            std::fclose(f);
        }
    }
    for (;;)
        pause();
}
