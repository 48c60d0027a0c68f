// Stands in for the restarter in the settings dialog's tests: writes each
// argument on its own line to the file named by SETTINGS_DIALOG_RECORD.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* path = std::getenv("SETTINGS_DIALOG_RECORD");
    if (path == nullptr)
        return 1;
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return 0;
}
