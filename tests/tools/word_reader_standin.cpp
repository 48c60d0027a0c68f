// Stands in for the reader that the Writer add-in's helper starts: appends
// its arguments, joined by TABs, as one line to "started.txt" beside itself,
// then ends.

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string self = argv[0];
    const std::string log = self.substr(0, self.rfind('/') + 1) + "started.txt";
    std::string line;
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? "\t" : "") + std::string(argv[i]);
    line += '\n';
    // One write of the whole line, so a test never reads half of it.
    if (std::FILE* f = std::fopen(log.c_str(), "a")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
    return 0;
}
