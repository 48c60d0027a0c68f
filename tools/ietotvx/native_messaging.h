#pragma once
// The browsers' native messaging framing: every message is a 32-bit length
// in this machine's byte order followed by that many bytes of UTF-8 JSON, in
// both directions.

#include <QByteArray>
#include <cstdint>
#include <functional>

namespace tvx::host {

// The largest message taken from the browser (64 MiB).
inline constexpr std::uint32_t MaxMessageSize = 64u * 1024u * 1024u;

// Reads up to `max` bytes into `into`: the count read, 0 at the end of the
// input, negative on an error. May read fewer bytes than asked.
using ReadBytes = std::function<std::int64_t(char* into, std::int64_t max)>;
// Writes all `size` bytes; false on an error.
using WriteBytes = std::function<bool(const char* bytes, std::int64_t size)>;

struct Frame {
    enum class Status {
        Message,   // `payload` holds the message
        End,       // the input ended before a new message began
        Truncated, // the input ended inside a message (or its length)
        TooLarge,  // the length is over the limit; the message was not read
        ReadError, // reading failed
    };
    Status status = Status::End;
    QByteArray payload;
    std::uint32_t length = 0; // as announced (for Message, Truncated and TooLarge)
};

// Reads one message. A length over `limit` is refused before any of the
// message is read; memory grows with the bytes that actually arrive, not
// with the announced length.
Frame readFrame(const ReadBytes& read, std::uint32_t limit = MaxMessageSize);

// The length and the message, ready to be written.
QByteArray frameOf(const QByteArray& message);
bool writeFrame(const WriteBytes& write, const QByteArray& message);

// Readers and writers over a file descriptor (retrying on EINTR).
ReadBytes readFromDescriptor(int fd);
WriteBytes writeToDescriptor(int fd);

} // namespace tvx::host
