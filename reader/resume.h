#pragma once
// Resuming reading where the user stopped, for every program that reads a
// document with a text reader (the reader's main window, tvxtool). No
// widget code.
//
// Where: the product key keeps the last document read and its place,
//   "LastDocument"      the document's full name (the reader's FileNameDoc)
//   "LastPosition"      where reading goes on: the byte offset, in the
//                       reader's text file, of the start of the sentence
//                       being read (0 once the text was read to its end)
//   "LastDocumentSize"  the document's size in bytes and
//   "LastDocumentTime"  its modification time (ms since 1970, UTC) when the
//                       place was recorded: a document changed since then
//                       starts at its beginning.
// "ResumeReading" "0" turns resuming off (absent or anything else: on).
// The place is also kept in the document's bookmark file, as the bookmark
// captioned "Последняя позиция", which replaces the one before.
//
// Only a document that is a file is resumed (not handed-over text, not a web
// address); every operation is quiet on failure.

#include <cstdint>
#include <optional>
#include <string>

namespace tvx {

class TReadTextFile;

namespace resume {

// The caption of the bookmark that holds the place (UTF-8).
inline constexpr char LastPositionCaption[] = "Последняя позиция";

// What tells an unchanged document: its size and modification time.
struct DocumentStamp {
    std::int64_t size = -1;
    std::int64_t modifiedMs = 0;
    bool operator==(const DocumentStamp&) const = default;
};
// The stamp of the file `documentName` (bytes), or nothing when it is no file.
std::optional<DocumentStamp> stampOf(const std::string& documentName);

// "ResumeReading" is not "0".
bool resumeEnabled();

// The sentence being read (0 with none read yet) and its first byte; -1 and
// 0 with no text open.
int currentSentence(const TReadTextFile& reader);
std::int32_t currentPosition(const TReadTextFile& reader);

// Records `position` (by default the current one) for the reader's
// document: the key values and the bookmark. Nothing with no text open,
// a document that is no file, or resuming turned off.
void recordPosition(TReadTextFile& reader);
void recordPosition(TReadTextFile& reader, std::int32_t position);

// The recorded place of the reader's document: when resuming is on, the
// document is the one recorded, unchanged, and the place lies inside its
// text. Nothing otherwise (and for a place of 0).
std::optional<std::int32_t> resumePosition(const TReadTextFile& reader);

// Moves the reader so that reading goes on at the start of the sentence
// holding byte `position`: GoToIndex of the sentence before it (which
// raises OnTextIndex with that sentence's text); nothing for the first
// sentence. True when it moved.
bool moveToPosition(TReadTextFile& reader, std::int32_t position);

// resumePosition, then moveToPosition; true when it moved.
bool resumeReading(TReadTextFile& reader);

} // namespace resume
} // namespace tvx
