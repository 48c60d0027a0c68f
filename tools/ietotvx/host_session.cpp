/*
 * Runs a strict loop of one frame in, one answer out: a request is parsed and carried out before
 * the next frame is read, so answers keep the order of the requests. A refused request or a failed
 * hand-over is answered and the loop goes on.
 */
#include "tools/ietotvx/host_session.h"

#include "common/translation.h"
#include "tools/ietotvx/hand_over.h"
#include "tools/ietotvx/host_request.h"

namespace tvx::host {

int runHostSession(const ReadBytes& read, const WriteBytes& write) {
    for (;;) {
        const Frame frame = readFrame(read);
        switch (frame.status) {
        case Frame::Status::End:
            return 0;
        case Frame::Status::TooLarge:
            // The result of this write is ignored, since the status is 1 either way.
            writeFrame(write, errorAnswer(TranslateText(QStringLiteral(
                                  "Слишком большой текст: больше 64 МиБ. Выделите часть "
                                  "страницы."))));
            return 1;
        case Frame::Status::Truncated:
        case Frame::Status::ReadError:
            writeFrame(write, errorAnswer(TranslateText(QStringLiteral("Сообщение оборвано."))));
            return 1;
        case Frame::Status::Message:
            break;
        }
        QByteArray answer;
        auto parsed = parseRequest(frame.payload);
        // The variant holds a QString just when parsing failed, so the std::get below cannot
        // throw.
        if (const QString* error = std::get_if<QString>(&parsed)) {
            answer = errorAnswer(*error);
        } else {
            const HandOverResult result = handOver(std::get<HostRequest>(parsed));
            answer = result.ok ? okAnswer(result.fields) : errorAnswer(result.error);
        }
        if (!writeFrame(write, answer))
            return 1;
    }
}

} // namespace tvx::host
