// An EPUB's XML documents on the fuzzed bytes: up to the first NUL the
// container document, up to the second the package document, the rest the
// encryption document. Every path they give stays inside the container.

#include "fuzz/fuzz_support.h"
#include "text/intake/epub_text.h"

#include <string>

using tvx::fuzz::fail;

namespace {

void checkPath(const std::string& path) {
    if (path.empty())
        return;
    if (path.front() == '/' || path.find("//") != std::string::npos)
        fail("a container path with an empty part: " + path);
    for (std::size_t k = 0; k <= path.size();) {
        const std::size_t end = std::min(path.find('/', k), path.size());
        const std::string part = path.substr(k, end - k);
        if (part == ".." || part == ".")
            fail("a container path leaves its folder: " + path);
        k = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::fuzz::isolate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = tvx::fuzz::bytesOf(data, size);
    const auto take = [&rest] {
        const std::size_t nul = rest.find('\0');
        const std::string_view piece = rest.substr(0, nul);
        rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
        return piece;
    };
    const std::string_view container = take();
    const std::string_view opf = take();
    const std::string root = tvx::intake::epubRootFile(container);
    checkPath(root);
    tvx::intake::EpubPackage package;
    if (tvx::intake::readEpubPackage(opf, root.empty() ? "OPS/content.opf" : root, package))
        for (const std::string& item : package.spine) {
            if (item.empty())
                fail("an empty spine item");
            checkPath(item);
        }
    std::vector<std::string> locked;
    if (tvx::intake::epubEncryptedPaths(rest, locked))
        for (const std::string& path : locked)
            checkPath(path);
    return 0;
}
