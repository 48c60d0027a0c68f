// Stands in for the reader that the browser host starts: records its
// arguments, one per line, in "started.txt" beside itself, and ends.

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    std::string self = argv[0];
    const std::string folder = self.substr(0, self.rfind('/') + 1);
    std::ofstream out(folder + "started.txt.part");
    for (int i = 1; i < argc; ++i)
        out << argv[i] << '\n';
    out.close();
    // Renamed whole, so a test never reads a half-written record.
    std::rename((folder + "started.txt.part").c_str(), (folder + "started.txt").c_str());
    return 0;
}
