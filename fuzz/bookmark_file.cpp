// The bookmark store reading the fuzzed bytes as a bookmark file: cleaned
// fields, and a bookmark appended to the file leaves every bookmark read
// before as it was and adds exactly one.

#include "controls/bookmark_file.h"

#include "controls/bookmark_store.h"
#include "fuzz/fuzz_support.h"

#include <QFile>
#include <QLocale>
#include <string>
#include <vector>

namespace {

using tvx::fuzz::fail;

// Copies of a bookmark's fields, so that two loads can be compared after their stores are gone.
// The name is left out because load checks it against the bookmark's place.
struct Seen {
    std::string caption, text, comment;
    std::int32_t position;
    bool operator==(const Seen&) const = default;
};

// Reads the file into a fresh store, so nothing carries over between the loads before and after
// the append.
std::vector<Seen> load(const QString& file) {
    tvx::TZakladkiTextFile store;
    try {
        store.LoadBookmarks(file);
    } catch (const tvx::BookmarkFileError& error) {
        fail(std::string("a regular file raised: ") + error.what());
    }
    std::vector<Seen> seen;
    for (int n = 0; n < store.BookmarkCount(); ++n) {
        const tvx::TZakladkaTextFile* b = store.GetBookmark(n);
        if (!b || b->Name != "ZAKLADKA" + std::to_string(n))
            fail("bookmark " + std::to_string(n) + " missing or misnamed");
        // The cast keeps bytes from 128 up from counting as negative, and so as below 32, where
        // char is signed.
        for (const std::string* field : {&b->Caption, &b->Text})
            for (const char c : *field)
                if (static_cast<unsigned char>(c) < 32)
                    fail("a byte below 32 left in a caption or text");
        for (const char c : b->Comment)
            if (static_cast<unsigned char>(c) < 32 && c != 1 && c != 3)
                fail("a byte below 32 other than 1 and 3 left in a comment");
        seen.push_back({b->Caption, b->Text, b->Comment, b->Position});
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::fuzz::isolate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = tvx::fuzz::bytesOf(data, size);
    const QString file =
        QFile::decodeName(QByteArray::fromStdString(tvx::fuzz::writeFile("bookmarks.txt", bytes)));
    const std::vector<Seen> before = load(file);
    std::size_t lines = 0;
    for (const char c : bytes)
        lines += c == '\n';
    // The last line may lack its LF: "a\nb" holds one LF but two lines, hence the one extra.
    if (before.size() > lines + 1)
        fail("more bookmarks than lines");

    // The date forms of other locales on every value.
    static const tvx::BookmarkDateReader russian{QLocale(QStringLiteral("ru_RU"))};
    static const tvx::BookmarkDateReader american{QLocale(QStringLiteral("en_US"))};
    // Without an LF, substr takes all that is left and the loop ends. The parsed results are
    // dropped; only the parsing itself is exercised.
    for (std::string_view rest = bytes; !rest.empty();) {
        const std::size_t lf = rest.find('\n');
        const std::string_view line = rest.substr(0, lf);
        tvx::parseBookmarkLine(line, russian);
        tvx::parseBookmarkLine(line, american);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    }

    // The line break in the comment tests its stored form: it must come back as byte 1.
    const tvx::BookmarkLine added{"caption", "text", "a\nb", 46377.5, 42};
    if (!tvx::appendBookmark(file, added))
        fail("appending to a regular file failed");
    std::vector<Seen> after = load(file);
    if (after.size() != before.size() + 1)
        fail("appending did not add exactly one bookmark");
    // The literal is split because "\x01b" would be read as the single byte 0x1b.
    if (after.back() != Seen{"caption", "text",
                             "a\x01"
                             "b",
                             42})
        fail("the appended bookmark reads differently");
    // With the added bookmark removed, the rest must equal the first load in order and content.
    after.pop_back();
    if (after != before)
        fail("appending changed a bookmark read before");
    return 0;
}
