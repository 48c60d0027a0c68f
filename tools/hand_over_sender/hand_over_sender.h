#pragma once
// A sender's side of the hand-over to the reader: the hand-over buffer file
// named by the product key's FileTvxBufer is written first (whole or not at
// all), then the reader is started with one command-line word (detached,
// standard channels on /dev/null, never through a shell). A selection goes
// into the buffer file as the reader's 8-bit text with charset markers.

#include <QString>
#include <string>
#include <string_view>

namespace tvx::sender {

// The selection as the buffer file holds it: the marked conversion of the
// units (text without a byte-order mark). Zero units are dropped, since the
// reader's buffer read stops at a zero byte.
std::string markedSelection(std::u16string units);

// `name` as an absolute file name when it names an executable file by an
// absolute name (a bare name would be looked up in PATH), else empty.
QString programAt(const QString& name);

// Written beside `name` and renamed over it, so a reader never sees half a
// hand-over. Not synced to the disk (which would cost more than the rest of
// a hand-over): the file lives only until the reader has read it.
bool writeWhole(const QString& name, std::string_view bytes);

// Starts `reader` in its own folder with the one word; empty on success,
// else a sentence for the user (translated).
QString startReader(const QString& reader, const char* word);

// Sentences for the user (translated).
QString noBufferFileText();
QString noTextToReadText();
QString cannotWriteText(const QString& file);

} // namespace tvx::sender
