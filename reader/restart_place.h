#pragma once
// Where the reader was when its window closed: the text it showed and the
// sentence, kept in the product key until a reader started with the word
// "Restart" (by sstart, once the closing reader has ended) takes it. A
// setting that needs a restart closes the window so. No widget code.
//
// Key values: "RestartText" (the reader's text file, whatever document it
// came from), "RestartDocument" (the document's own name) and
// "RestartSentence" (the sentence's number in the text's index).

#include <QString>
#include <optional>

namespace tvx {

class TReadTextFile;

struct RestartPlace {
    QString text;     // the reader's text file
    QString document; // the document it was made from (FileNameDoc)
    int sentence = 0;
};

// Records the open text of `reader` and its current sentence; with no text
// open, clears what an earlier restart left.
void recordRestartPlace(const TReadTextFile& reader);

// The recorded place, once: the values are cleared. Nothing when none was
// recorded or its text file is gone.
std::optional<RestartPlace> takeRestartPlace();

// Opens the place's text in `reader` (closing what it held) and moves to its
// sentence, which OnTextIndex then shows; reading goes on after it. False
// when the text cannot be opened.
bool openRestartPlace(TReadTextFile& reader, const RestartPlace& place);

} // namespace tvx
