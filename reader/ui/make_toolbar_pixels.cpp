// Writes the normal toolbar pictures as C++ arrays of premultiplied ARGB
// pixels, so the reader shows its toolbar without drawing it at start-up.
// usage: make_toolbar_pixels OUTPUT-FILE

#include "reader/ui/toolbar_pictures.h"

#include <QImage>
#include <cstdio>
#include <iterator>

// Exits with 2 for a wrong argument count, 1 when the output cannot be opened or closed properly,
// and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_toolbar_pixels OUTPUT-FILE\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    using namespace tvx::reader;
    // Each picture is one flat row of the array, so pixel (x, y) lands at y * PictureSize + x.
    std::fprintf(out,
                 "// Made by make_toolbar_pixels from the drawings of toolbar_pictures.cpp.\n"
                 "// The normal pictures in the order of DrawnPictures, row by row.\n"
                 "static const std::uint32_t NormalPixels[%d][%d] = {\n",
                 static_cast<int>(std::size(DrawnPictures)), PictureSize * PictureSize);
    // A picture's place in the output is its place in DrawnPictures, not the value of index.
    for (const int index : DrawnPictures) {
        const QImage image = toolbarImage(index, false);
        std::fprintf(out, "    {");
        for (int y = 0; y < PictureSize; ++y) {
            // The cast needs an image with 32 bits per pixel; whole words are printed, so the byte
            // order in memory doesn't matter.
            const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            // A line break comes before x = 0, 8, 16 and so on, so every pixel row starts on a new
            // line.
            for (int x = 0; x < PictureSize; ++x)
                std::fprintf(out, "%s0x%08x,", x % 8 == 0 ? "\n     " : " ",
                             static_cast<unsigned>(row[x]));
        }
        std::fprintf(out, "\n    },\n");
    }
    std::fprintf(out, "};\n");
    // Closing flushes buffered output, so a write that fails only here still gives 1.
    return std::fclose(out) == 0 ? 0 : 1;
}
