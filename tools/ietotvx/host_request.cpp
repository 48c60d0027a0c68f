/*
 * Turns the bytes of one message into a typed request, and results back into compact JSON.
 * parseRequest checks from the outside in: a JSON object, then a known action, then the fields
 * that action needs. It stops at the first failure and gives a translated sentence in place of the
 * request. The answer builders share no state with it.
 */
#include "tools/ietotvx/host_request.h"

#include "common/translation.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <optional>

namespace tvx::host {

namespace {

// The string field `name`, or nothing when it is absent or not a string.
std::optional<QString> stringField(const QJsonObject& object, const QString& name) {
    const QJsonValue value = object.value(name);
    // A value of another type counts as missing rather than being converted: {"url": 5} gets the
    // same error as no url at all.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString missingField(const QString& name) {
    return TranslateText(QStringLiteral("В сообщении нет поля «%1» (строки).")).arg(name);
}

} // namespace

std::variant<HostRequest, QString> parseRequest(const QByteArray& message) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return TranslateText(QStringLiteral("Сообщение не является объектом JSON."));
    const QJsonObject object = document.object();
    const auto action = stringField(object, QStringLiteral("action"));
    if (!action)
        return missingField(QStringLiteral("action"));

    HostRequest request;
    QString contentName;
    if (*action == QStringLiteral("selection")) {
        request.action = HostRequest::Action::Selection;
        contentName = QStringLiteral("text");
    } else if (*action == QStringLiteral("page")) {
        request.action = HostRequest::Action::Page;
        contentName = QStringLiteral("html");
    } else if (*action == QStringLiteral("labels")) {
        request.action = HostRequest::Action::Labels;
        // Leaves before the field checks, so this action needs no url or title.
        return request;
    } else {
        // The cut keeps a very long action from being echoed whole in the answer.
        return TranslateText(QStringLiteral("Неизвестное действие «%1».")).arg(action->left(40));
    }
    // Checked in this order, so a page lacking both html and title is told about html. Empty
    // strings pass.
    for (const auto& [name, field] :
         {std::pair{contentName, &request.content}, std::pair{QStringLiteral("url"), &request.url},
          std::pair{QStringLiteral("title"), &request.title}}) {
        auto value = stringField(object, name);
        if (!value)
            return missingField(name);
        *field = std::move(*value);
    }
    return request;
}

QByteArray okAnswer(const QJsonObject& fields) {
    QJsonObject answer = fields;
    // Inserted after the copy, so it replaces any "ok" among the fields.
    answer.insert(QStringLiteral("ok"), true);
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

QByteArray errorAnswer(const QString& error) {
    QJsonObject answer;
    answer.insert(QStringLiteral("ok"), false);
    answer.insert(QStringLiteral("error"), error);
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

} // namespace tvx::host
