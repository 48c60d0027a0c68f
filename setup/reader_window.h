#pragma once
// The running reader, found by its application window, and closing it.
//
// A reader's application window is found by the window class of the
// framework's application object and the reader's title; the search is the
// one a second start of the reader makes.

#include "common/window_messages.h"
#include "platform/instance.h"

#include <QString>
#include <optional>

namespace tvx::setup {

inline const QString ApplicationClass = QStringLiteral("TApplication");
// The titles of the reader editions, untranslated.
inline const QString ReaderTitleTrainer =
    QStringLiteral("Tavrinex - программа-тренажер освоения техники быстрого чтения");
inline const QString ReaderTitleDocuments =
    QStringLiteral("Tavrinex - скорочтение документов Word и Internet Explorer");
// The reader window of this title: the translated title first, then, when the
// translation differs, the title as the reader sets it (it never translates it).
std::optional<RemoteWindow> FindReaderWindow(const QString& title);

// Sends the close message (16, 1000, 0) and waits until the reader has
// handled it, then up to `goneWaitMs` for its window to go away. True when
// the window is gone afterwards.
bool closeReaderWindow(RemoteWindow& window, const QString& title, int goneWaitMs = 10000);

} // namespace tvx::setup
