#pragma once
// The main window's bookmarks: one bookmark file per document (see
// controls/bookmark_file.h), a bookmark added for the sentence being read,
// the bookmark bar in the bottom strip in place of the page view, and the
// place where reading stopped, recorded and resumed (reader/resume.h).
// User-interface thread only.

#include "controls/bookmark_store.h"

#include <QString>

namespace tvx {

class TickSource;
class TWITavrinex;
class TZakladki;

class ReaderBookmarks {
public:
    ReaderBookmarks(TWITavrinex& window, TickSource& ticks);
    ~ReaderBookmarks();
    ReaderBookmarks(const ReaderBookmarks&) = delete;
    ReaderBookmarks& operator=(const ReaderBookmarks&) = delete;

    // "Добавить закладку": a line for the sentence being read (caption its
    // first words, text the sentence, its start). False with no text open or
    // when the file cannot be written.
    bool addBookmark();
    // The bar with the open document's bookmarks, in the bottom strip.
    void showBar();
    void closeBar();
    TZakladki* bar() const { return m_bar; }
    // The document's bookmark file; empty with no text open.
    QString bookmarkFile() const;

    // Reading stopped (or the window closes): the place is recorded, unless
    // the text was read to its end since reading last started.
    void readingStopped();
    // The text was read to its end: the next opening starts at its beginning.
    void textFinished();
    // A text was opened and is about to be read: the bar of the text before
    // goes, and an unchanged document read before goes on where it stopped.
    void textOpened();
    // Reading (re)started.
    void readingStarted() { m_finished = false; }

private:
    void chosen(int position);

    TWITavrinex& m_window;
    TickSource& m_ticks;
    TZakladkiTextFile m_store;
    TZakladki* m_bar = nullptr;
    bool m_finished = false;
};

} // namespace tvx
