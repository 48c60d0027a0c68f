// The message window reading what clients send it: the fuzzed bytes split
// among one to four connections, each closed for writing after its part.
// The handler answers at once, later, never or twice, by the message number.
// Every client must get whole answers only and be let go once it has hung up,
// and the window must keep listening.
// Input: one byte (its low 2 bits + 1 clients), then the clients' bytes.

#include "fuzz/fuzz_support.h"
#include "platform/instance.h"

#include <QCoreApplication>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using tvx::fuzz::fail;

constexpr std::size_t AnswerSize = 12;
constexpr std::uint32_t AnswerMagic = 0x52585654;

// Module-level: one application and one window for the whole run.
std::unique_ptr<QCoreApplication> application;
std::unique_ptr<tvx::MessageWindow> window;

struct Client {
    int fd = -1;
    std::string_view toSend;
    std::string received;
    bool hungUp = false;   // our side closed for writing
    bool released = false; // the window closed the connection
    ~Client() {
        if (fd >= 0)
            ::close(fd);
    }
};

int connectToWindow() {
    const QByteArray path = window->socketPath().toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        fail("cannot connect to the message window: " + std::string(std::strerror(errno)));
    return fd;
}

void pump(Client& c) {
    while (!c.toSend.empty()) {
        const ssize_t n = ::send(c.fd, c.toSend.data(), c.toSend.size(), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        c.toSend.remove_prefix(static_cast<std::size_t>(n));
    }
    if (c.toSend.empty() && !c.hungUp) {
        ::shutdown(c.fd, SHUT_WR);
        c.hungUp = true;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            c.received.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            c.released = true;
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tvx::fuzz::isolate();
    application = std::make_unique<QCoreApplication>(*argc, *argv);
    window =
        std::make_unique<tvx::MessageWindow>(QStringLiteral("TFuzzWindow"), QStringLiteral("Fuzz"));
    if (!window->isListening())
        fail("the message window does not listen");
    // Gone before Qt's own globals, which exit handlers made later destroy.
    std::atexit([] {
        window.reset();
        application.reset();
    });
    window->setDeferringHandler([](std::uint32_t number, std::int64_t wParam, std::int64_t lParam,
                                   tvx::MessageWindow::Reply reply) {
        switch (number % 4) {
        case 0:
            reply(wParam ^ lParam);
            break;
        case 1:
            QTimer::singleShot(0, window.get(), [reply, wParam] { reply(wParam); });
            break;
        case 2:
            break; // never answered
        default:
            reply(lParam);
            reply(wParam);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t count = 1 + (data[0] & 3);
    const std::string_view bytes = tvx::fuzz::bytesOf(data + 1, size - 1);
    std::vector<std::unique_ptr<Client>> clients;
    const std::size_t part = bytes.size() / count;
    for (std::size_t k = 0; k < count; ++k) {
        auto c = std::make_unique<Client>();
        c->fd = connectToWindow();
        c->toSend = bytes.substr(k * part, k + 1 == count ? std::string_view::npos : part);
        clients.push_back(std::move(c));
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        bool allReleased = true;
        for (auto& c : clients) {
            if (!c->released)
                pump(*c);
            allReleased = allReleased && c->released;
        }
        if (allReleased)
            break;
        if (std::chrono::steady_clock::now() > deadline)
            fail("the message window keeps a client that has hung up");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }

    for (const auto& c : clients) {
        if (c->received.size() % AnswerSize != 0)
            fail("a client got part of an answer");
        for (std::size_t at = 0; at < c->received.size(); at += AnswerSize) {
            std::uint32_t magic = 0;
            std::memcpy(&magic, c->received.data() + at, 4);
            if (magic != AnswerMagic)
                fail("a client got an answer that is not one");
        }
    }
    if (!window->isListening())
        fail("the message window stopped listening");
    return 0;
}
