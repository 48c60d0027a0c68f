#pragma once
// Modal questions and dialogs behind one seam, so that tests never block:
// a test queues the answer (or a handler for a dialog) before the code under
// test asks; with nothing queued the real modal dialog opens. Each queued
// answer serves one call, first in first out, per kind of question.
// User-interface thread only. Header-only so every *_ui library can use it.

#include <QColor>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFont>
#include <QFontDialog>
#include <QMessageBox>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tvx::modal {

// A message box that was asked, as tests see it.
struct AskedMessage {
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons;
};

namespace detail {
// Module-level state: the queued answers and the record of asked message boxes.
struct Queues {
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<std::optional<QColor>> colors;
    std::deque<std::optional<QFont>> fonts;
    std::deque<QString> fileNames;
    std::deque<std::function<void(QDialog&)>> dialogHandlers;
    std::vector<AskedMessage> asked;
};
inline Queues& queues() {
    static Queues q;
    return q;
}
template <typename T> std::optional<T> take(std::deque<T>& queue) {
    if (queue.empty())
        return std::nullopt;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}
} // namespace detail

// --- Test side ---------------------------------------------------------------

// The button the next message box "returns".
inline void setNextAnswer(QMessageBox::StandardButton button) {
    detail::queues().answers.push_back(button);
}
// The next colour dialog's choice; std::nullopt means it was closed without choosing.
inline void setNextColor(const std::optional<QColor>& color) {
    detail::queues().colors.push_back(color);
}
// The next font dialog's choice; std::nullopt means cancelled.
inline void setNextFont(std::optional<QFont> font) {
    detail::queues().fonts.push_back(std::move(font));
}
// The next file dialog's choice; an empty name means cancelled.
inline void setNextFileName(QString name) {
    detail::queues().fileNames.push_back(std::move(name));
}
// The next execDialog shows the dialog without a modal loop and calls
// `handler` with it; the handler closes it (accept, reject, done, a button
// click). A dialog still open afterwards is rejected.
inline void setNextDialogHandler(std::function<void(QDialog&)> handler) {
    detail::queues().dialogHandlers.push_back(std::move(handler));
}
// Every message box asked since the last clear, answered or not.
inline const std::vector<AskedMessage>& askedMessages() {
    return detail::queues().asked;
}
// Drops all queued answers and the record of asked messages.
inline void clearAll() {
    detail::queues() = detail::Queues{};
}
inline bool allAnswersUsed() {
    const auto& q = detail::queues();
    return q.answers.empty() && q.colors.empty() && q.fonts.empty() && q.fileNames.empty() &&
           q.dialogHandlers.empty();
}

// --- Program side ------------------------------------------------------------

// A modal message box owned by `parent`; gives the button pressed.
inline QMessageBox::StandardButton
messageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    detail::queues().asked.push_back({caption, text, buttons});
    if (auto answer = detail::take(detail::queues().answers))
        return *answer;
    QMessageBox box(icon, caption, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// The colour chosen, or std::nullopt when the dialog was closed without choosing.
inline std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) {
    if (auto answer = detail::take(detail::queues().colors))
        return *answer;
    const QColor chosen = QColorDialog::getColor(initial, parent);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

// The font chosen, or std::nullopt when cancelled.
inline std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial,
                                       const QString& caption = {}) {
    if (auto answer = detail::take(detail::queues().fonts))
        return *answer;
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, parent, caption);
    if (!ok)
        return std::nullopt;
    return chosen;
}

// The file chosen for opening, or an empty string when cancelled.
inline QString chooseOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filter) {
    if (auto answer = detail::take(detail::queues().fileNames))
        return *answer;
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

// The existing folder chosen, or an empty string when cancelled; the
// dialog opens on `folder`. Queued answers are those of setNextFileName.
inline QString chooseFolder(QWidget* parent, const QString& caption, const QString& folder) {
    if (auto answer = detail::take(detail::queues().fileNames))
        return *answer;
    return QFileDialog::getExistingDirectory(parent, caption, folder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly |
                                                 QFileDialog::DontUseNativeDialog);
}

// Runs `dialog` modally and gives its result (QDialog::Accepted, Rejected
// or the value given to done()).
inline int execDialog(QDialog& dialog) {
    if (auto handler = detail::take(detail::queues().dialogHandlers)) {
        dialog.show();
        (*handler)(dialog);
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }
    return dialog.exec();
}

} // namespace tvx::modal
