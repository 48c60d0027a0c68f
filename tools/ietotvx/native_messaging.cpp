/*
 * Moves length-prefixed messages over byte callbacks, so the framing does not depend on where the
 * bytes come from. readFrame takes the length, checks it against the limit and then collects the
 * payload, reporting how it went in the frame's status. writeFrame joins length and message and
 * passes them to the writer in one call. The descriptor functions at the end supply callbacks
 * built on the system's read and write.
 */
#include "tools/ietotvx/native_messaging.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tvx::host {

namespace {

// Reads exactly `size` bytes unless the input ends or fails first; gives the
// count read, or -1 on an error.
std::int64_t readFully(const ReadBytes& read, char* into, std::int64_t size) {
    std::int64_t done = 0;
    while (done < size) {
        // One read may give less than asked, as pipes do: a 4-byte header can come as 1 byte and
        // then 3.
        const std::int64_t n = read(into + done, size - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

Frame readFrame(const ReadBytes& read, std::uint32_t limit) {
    Frame frame;
    char header[4];
    const std::int64_t got = readFully(read, header, sizeof header);
    if (got < 0) {
        frame.status = Frame::Status::ReadError;
        return frame;
    }
    // No byte at all is a regular end between messages; 1 to 3 bytes mean the length itself was
    // cut.
    if (got == 0) {
        frame.status = Frame::Status::End;
        return frame;
    }
    if (got < static_cast<std::int64_t>(sizeof header)) {
        frame.status = Frame::Status::Truncated;
        return frame;
    }
    std::memcpy(&frame.length, header, sizeof header); // native byte order
    if (frame.length > limit) {
        frame.status = Frame::Status::TooLarge;
        return frame;
    }
    // Grown as bytes arrive: a false length costs no more than what came.
    constexpr std::int64_t Step = 1 << 20;
    const std::int64_t length = frame.length;
    while (frame.payload.size() < length) {
        const std::int64_t before = frame.payload.size();
        // A length of 2.5 MiB is read as 1, 1 and 0.5 MiB. A length of 0 skips the loop and gives
        // an empty Message.
        const std::int64_t chunk = std::min(Step, length - before);
        frame.payload.resize(before + chunk);
        // data() is taken anew each round because resize may have moved the buffer.
        const std::int64_t n = readFully(read, frame.payload.data() + before, chunk);
        if (n < 0) {
            // Drops the partial bytes, so a payload is handed out with status Message alone.
            frame.payload.clear();
            frame.status = Frame::Status::ReadError;
            return frame;
        }
        if (n < chunk) {
            frame.payload.clear();
            frame.status = Frame::Status::Truncated;
            return frame;
        }
    }
    frame.status = Frame::Status::Message;
    return frame;
}

QByteArray frameOf(const QByteArray& message) {
    const auto length = static_cast<std::uint32_t>(message.size());
    QByteArray frame(sizeof length, Qt::Uninitialized);
    std::memcpy(frame.data(), &length, sizeof length);
    frame.append(message);
    return frame;
}

bool writeFrame(const WriteBytes& write, const QByteArray& message) {
    const QByteArray frame = frameOf(message);
    return write(frame.constData(), frame.size());
}

ReadBytes readFromDescriptor(int fd) {
    return [fd](char* into, std::int64_t max) -> std::int64_t {
        for (;;) {
            const ssize_t n = ::read(fd, into, static_cast<std::size_t>(max));
            if (n >= 0 || errno != EINTR)
                return n;
        }
    };
}

WriteBytes writeToDescriptor(int fd) {
    return [fd](const char* bytes, std::int64_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd, bytes, static_cast<std::size_t>(size));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            // A write may take just part of the bytes; the next round sends the rest.
            bytes += n;
            size -= n;
        }
        return true;
    };
}

} // namespace tvx::host
