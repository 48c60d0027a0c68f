// The browser host's message reader and request parser on the fuzzed bytes
// as the host's input: frames are read one after another, in pieces of the
// sizes the first byte chooses, until the input ends or a frame fails; each
// message is parsed as a request and answered.
// Input: one byte (low 3 bits: the piece sizes; top bit: a limit of 4 KiB
// instead of 64 MiB), then the input.

#include "fuzz/fuzz_support.h"
#include "tools/ietotvx/host_request.h"
#include "tools/ietotvx/native_messaging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstring>
#include <variant>

namespace {

using tvx::fuzz::fail;
using namespace tvx::host;

// An answer is one compact JSON object with a boolean "ok", and an error
// answer has a sentence for the user.
void checkAnswer(const QByteArray& answer, bool ok) {
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isObject())
        fail("an answer is not a JSON object");
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("ok")) != QJsonValue(ok))
        fail("an answer's \"ok\" is not what it answers");
    if (!ok && object.value(QStringLiteral("error")).toString().isEmpty())
        fail("an error answer says nothing");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::fuzz::isolate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const int pieces = data[0] & 7; // 0: as much as asked, else 1 to 7 bytes at a time
    const std::uint32_t limit = (data[0] & 0x80) != 0 ? 4096u : MaxMessageSize;
    const std::string_view input = tvx::fuzz::bytesOf(data + 1, size - 1);
    std::size_t at = 0;
    int calls = 0;
    const ReadBytes read = [&](char* into, std::int64_t max) -> std::int64_t {
        std::int64_t n = std::min<std::int64_t>(max, static_cast<std::int64_t>(input.size() - at));
        if (pieces != 0)
            n = std::min<std::int64_t>(n, 1 + (calls++ % pieces));
        std::memcpy(into, input.data() + at, static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);
        return n;
    };
    for (;;) {
        const std::size_t start = at;
        const Frame frame = readFrame(read, limit);
        switch (frame.status) {
        case Frame::Status::Message:
            break;
        case Frame::Status::End:
            if (at != input.size() || start != input.size())
                fail("the input was said to end before its end");
            return 0;
        case Frame::Status::Truncated:
            if (at != input.size())
                fail("a message was said to be cut before the input's end");
            return 0;
        case Frame::Status::TooLarge:
            if (frame.length <= limit || at != start + 4)
                fail("a length within the limit refused, or a refused message read");
            return 0;
        case Frame::Status::ReadError:
            fail("a read error where no read failed");
        }
        // The message is exactly the bytes it took, and frames back to them.
        if (frame.payload.size() != static_cast<qsizetype>(frame.length) ||
            frameOf(frame.payload) !=
                QByteArray(input.data() + start, static_cast<qsizetype>(at - start)))
            fail("a message read is not the bytes of its frame");
        const auto request = parseRequest(frame.payload);
        if (const QString* error = std::get_if<QString>(&request)) {
            if (error->isEmpty())
                fail("a refused request has no message");
            checkAnswer(errorAnswer(*error), false);
        } else {
            checkAnswer(okAnswer(), true);
        }
    }
}
