#pragma once
// Writing bookmark files, in the format the bookmark store reads
// (bookmark_store.h). The reader keeps one file per document in the data
// folder's "bookmarks" folder, named from a hash of the document's full name.
//
// Every change replaces the file whole: the old bytes and the change are
// written to a temporary file beside it, flushed and renamed over it, so the
// file is always either the old or the new one, and the old lines stay byte
// for byte. Two of our writers take turns (a lock on the folder). A program
// that appends to the file meanwhile loses nothing: what it appended to the
// old file after it was read is appended to the new one, once no program
// holds the old one open for writing any more (or after half a second).
// No widget code.

#include "controls/bookmark_store.h"

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvx {

struct BookmarkLine {
    std::string caption; // bytes, code page 1251
    std::string text;
    std::string comment; // with real line breaks
    TDateTime dateTime = 0;
    std::int32_t position = 0;
};

// The line, without its line end: "del=0", "position=", "datetime=",
// "caption=", "text=", "comment=" in this order. Tabs and bytes below 32
// become blanks, but in the comment line feeds and carriage returns become
// the bytes 1 and 3. A key's name inside a value ("text=" in a caption) gets
// a blank before its "=", so that each key's first occurrence is its field.
std::string formatBookmarkLine(const BookmarkLine& bookmark);

// The caption of a bookmark on `text` (bytes): its first words, up to five
// of them and no more than 40 bytes (a first word longer than that is cut).
std::string captionOfText(std::string_view text);

// The data folder's "bookmarks" folder; empty without a data folder.
QString bookmarkFolder();
// The bookmark file of document `documentName` (the reader's FileNameDoc,
// bytes); empty without a data folder or a name.
QString bookmarkFileFor(const std::string& documentName);

// Appends the bookmark's line (ended by CR LF; a last line without its line
// end gets a line feed first). The file's folder is made when it is missing and its
// parent exists. False when the file cannot be read or written, or is no
// regular file; the file is then unchanged.
bool appendBookmark(const QString& fileName, const BookmarkLine& bookmark);
// The same, removing first every line whose "caption=" value is `caption`.
bool replaceBookmark(const QString& fileName, std::string_view caption,
                     const BookmarkLine& bookmark);

} // namespace tvx
