// tvxtool bookmarks: a bookmark file as the bookmark bar loads it.

#include "controls/bookmark_store.h"
#include "tools/tvxtool/commands.h"
#include "tools/tvxtool/options.h"

#include <QFile>
#include <cstdio>
#include <iostream>

namespace tvx::tool {

// Loads one file through the bookmark store and prints a tab-separated line for each bookmark: its
// index from 0, position, caption, text, comment and time. Loading is finished before the first
// line is printed, so a file that cannot be read leaves standard output empty and gives status 1.
int bookmarksCommand(const Args& args) {
    const ParsedArgs p = parseArguments(args, OptionForm::LongName);
    const std::vector<std::string> positional = p.positional();
    if (!p.error.empty())
        return usageError("bookmarks: " + p.error);
    if (positional.size() != 1)
        return usageError("bookmarks: expects FILE");
    TZakladkiTextFile store;
    store.setFileName(QFile::decodeName(QByteArray::fromStdString(positional[0])));
    try {
        store.ReloadBookmarks();
    } catch (const BookmarkFileError& error) {
        std::cerr << "tvxtool: cannot read bookmarks: " << error.what() << "\n";
        return 1;
    }
    std::string out;
    for (int n = 0; n < store.BookmarkCount(); ++n) {
        const TZakladkaTextFile& b = *store.GetBookmark(n);
        const QByteArray when =
            fromDateTimeDays(b.DateTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        out.clear();
        out += std::to_string(n) + '\t' + std::to_string(b.Position) + '\t';
        // These strings go out byte for byte as the store holds them, with no change of encoding.
        out += b.Caption + '\t' + b.Text + '\t' + b.Comment + '\t';
        out.append(when.constData(), static_cast<std::size_t>(when.size()));
        out += '\n';
        // Written by length, so a zero byte inside a field would not cut the line short.
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return 0;
}

} // namespace tvx::tool
