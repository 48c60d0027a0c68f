#pragma once
// The messages the host takes, and its answers.
//
//   {"action": "selection", "text": T, "url": U, "title": S}
//   {"action": "page", "html": H, "url": U, "title": S}
//   {"action": "labels"}   the button and menu texts and pictures of the
//                          toolbar-button key, for our own add-in
//
// All fields are strings; `url` and `title` may be empty but must be there.
// Answers: {"ok": true} (for "labels" with the texts and pictures) or
// {"ok": false, "error": E}, E a sentence for the user.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <variant>

namespace tvx::host {

struct HostRequest {
    enum class Action { Selection, Page, Labels };
    Action action = Action::Selection;
    QString content; // the text of a selection, the HTML of a page
    QString url;
    QString title;
};

// The request in `message`, or the error to answer (translated).
std::variant<HostRequest, QString> parseRequest(const QByteArray& message);

QByteArray okAnswer(const QJsonObject& fields = {});
QByteArray errorAnswer(const QString& error);

} // namespace tvx::host
