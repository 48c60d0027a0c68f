// Stands in for the reader in the restarter's tests: appends its process id
// to the file named by SSTART_STANDIN_LOG, then waits to be terminated.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main() {
    if (const char* log = std::getenv("SSTART_STANDIN_LOG")) {
        if (std::FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%ld\n", static_cast<long>(getpid()));
            std::fclose(f);
        }
    }
    for (;;)
        pause();
}
