#include "setup/reader_window.h"

#include "common/translation.h"

#include <QDeadlineTimer>
#include <QThread>

namespace tvx::setup {

std::optional<RemoteWindow> FindReaderWindow(const QString& title) {
    const QString translated = TranslateText(title);
    if (auto window = RemoteWindow::find(ApplicationClass, translated))
        return window;
    if (translated != title)
        return RemoteWindow::find(ApplicationClass, title);
    return std::nullopt;
}

bool closeReaderWindow(RemoteWindow& window, const QString& title, int goneWaitMs) {
    window.send(MessageClose, MessageWParam, 0);
    // The reader answers once its settings are saved; its window goes with
    // the process a moment later.
    const QDeadlineTimer deadline(goneWaitMs);
    for (;;) {
        if (!FindReaderWindow(title))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
}

} // namespace tvx::setup
