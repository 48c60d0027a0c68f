#include "platform/instance.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tvx {

namespace {

// Wire format, host byte order (both ends run on this machine):
// request  = magic 'TVXM' u32, kind u8, 3 zero bytes, number u32, wParam i64, lParam i64
// answer   = magic 'TVXR' u32, result i64
constexpr std::uint32_t RequestMagic = 0x4D585654;
constexpr std::uint32_t AnswerMagic = 0x52585654;
constexpr int RequestSize = 28;
constexpr int AnswerSize = 12;
constexpr std::uint8_t KindSend = 1;
constexpr std::uint8_t KindPost = 2;
constexpr std::uint8_t KindBringToFront = 3;

constexpr std::size_t MaxSocketPath = sizeof(sockaddr_un::sun_path); // 108 with the final zero

bool isPrivateFolderOfMine(const QByteArray& path) {
    struct stat st {};
    if (lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

QString hashName(const QString& text) {
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(10).toHex());
}

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events` or the deadline (none: no limit)
// has passed; false then.
bool waitFor(int fd, short events, std::optional<Clock::time_point> deadline) {
    for (;;) {
        int timeout = -1;
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
        }
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, timeout);
        if (rc > 0)
            return true; // ready, or an error the next call reports
        if (rc == 0)
            return false;
        if (errno != EINTR)
            return true;
    }
}

enum class Transfer { Done, Failed, TimedOut };

Transfer writeAll(int fd, const char* data, std::size_t size,
                  std::optional<Clock::time_point> deadline) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline))
                return Transfer::TimedOut;
            continue;
        }
        if (n <= 0)
            return Transfer::Failed;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return Transfer::Done;
}

Transfer readAll(int fd, char* data, std::size_t size, std::optional<Clock::time_point> deadline) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLIN, deadline))
                return Transfer::TimedOut;
            continue;
        }
        if (n <= 0)
            return Transfer::Failed; // the receiver closed the connection or died
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return Transfer::Done;
}

bool peerIsMe(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

bool addressOf(const QString& path, sockaddr_un& addr) {
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || static_cast<std::size_t>(native.size()) >= MaxSocketPath)
        return false;
    addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    return true;
}

enum class Reach { Connected, Busy, Nobody };

// One attempt to connect to `path`; on Connected, `fd` holds the socket (non-blocking).
// Busy: a receiver listens but its queue is full.
Reach connectOnce(const QString& path, UniqueFd& fd) {
    sockaddr_un addr{};
    if (!addressOf(path, addr))
        return Reach::Nobody;
    UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s.valid())
        return Reach::Nobody;
    int rc;
    do {
        rc = ::connect(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return errno == EAGAIN ? Reach::Busy : Reach::Nobody;
    if (!peerIsMe(s.get()))
        return Reach::Nobody;
    fd = std::move(s);
    return Reach::Connected;
}

// A connected socket to `path`; a full queue is tried again until `limit` has passed.
UniqueFd connectTo(const QString& path, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        UniqueFd fd;
        const Reach reach = connectOnce(path, fd);
        if (reach != Reach::Busy || Clock::now() >= deadline)
            return fd;
        ::usleep(10000);
    }
}

} // namespace

QString instanceRuntimeFolder() {
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (xdg.startsWith('/') && isPrivateFolderOfMine(xdg))
        return QFile::decodeName(xdg);
    const QByteArray fallback = "/tmp/tavrinex-" + QByteArray::number(getuid());
    if (::mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // An existing folder counts only when it is ours, private and no symlink.
    if (!isPrivateFolderOfMine(fallback))
        return {};
    return QFile::decodeName(fallback);
}

// ---- InstanceLock ----

std::optional<InstanceLock> InstanceLock::tryCreate(const QString& name) {
    const QString folder = instanceRuntimeFolder();
    if (folder.isEmpty())
        return std::nullopt;
    const QByteArray path =
        QFile::encodeName(folder + QStringLiteral("/tvx-lock-") + hashName(name));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::nullopt;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return InstanceLock(fd);
}

// ---- socket paths ----

QString windowSocketPath(const QString& windowClass, const QString& title) {
    const QString folder = instanceRuntimeFolder();
    if (folder.isEmpty())
        return {};
    QString path = folder + QStringLiteral("/tvx-win-") + hashName(windowClass + QChar(0) + title) +
                   QStringLiteral(".sock");
    if (static_cast<std::size_t>(QFile::encodeName(path).size()) >= MaxSocketPath)
        return {};
    return path;
}

// ---- MessageWindow ----

// A client that sends on and on waits in its own socket, not in our memory:
// at most this much of its input is read ahead.
constexpr qsizetype MaxReadAhead = qsizetype{64} * RequestSize;

struct MessageWindow::Connection {
    std::uint64_t id = 0;
    UniqueFd fd;                         // non-blocking
    QSocketNotifier* readable = nullptr; // child of the MessageWindow; off when read ahead enough
    QByteArray input;
    bool busy = false;        // a message of it is not answered yet (its handler may
                              // spin a nested event loop, or answer later)
    bool dispatching = false; // processInput's loop is calling its handler
    bool wantsAnswer = false; // the message waiting to be answered was sent, not posted
    bool closed = false;      // the peer went away while busy
    bool abandoned = false;   // a message went unanswered: nothing more of it is handled
    QElapsedTimer idle;       // since the connection came or its last answer went
};

struct MessageWindow::Reply::State {
    State(MessageWindow* w, std::uint64_t c) : window(w), connection(c) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (!answered && window)
            window->finishMessage(connection, std::nullopt);
    }
    QPointer<MessageWindow> window;
    std::uint64_t connection;
    bool answered = false;
};

void MessageWindow::Reply::operator()(std::int64_t result) const {
    if (!m_state || m_state->answered)
        return;
    m_state->answered = true;
    if (m_state->window)
        m_state->window->finishMessage(m_state->connection, result);
}

MessageWindow::MessageWindow(const QString& windowClass, const QString& title, QObject* parent)
    : QObject(parent), m_path(windowSocketPath(windowClass, title)) {
    if (m_path.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(m_path);
    struct stat st {};
    if (lstat(native.constData(), &st) == 0) {
        UniqueFd probe;
        if (connectOnce(m_path, probe) != Reach::Nobody)
            return; // a live window of the same class and title
        if (!S_ISSOCK(st.st_mode))
            return;                   // not ours to remove
        ::unlink(native.constData()); // stale: nobody answers
    }
    listenAt(native);
}

void MessageWindow::listenAt(const QByteArray& native) {
    sockaddr_un addr{};
    if (!addressOf(m_path, addr))
        return;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid())
        return;
    // bind() fails when another process created the socket meanwhile.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return;
    struct stat st {};
    if (::chmod(native.constData(), 0600) != 0 || ::lstat(native.constData(), &st) != 0 ||
        ::listen(fd.get(), 64) != 0) {
        ::unlink(native.constData());
        return;
    }
    m_socketDevice = st.st_dev;
    m_socketInode = st.st_ino;
    m_listener = std::move(fd);
    m_acceptable = new QSocketNotifier(m_listener.get(), QSocketNotifier::Read, this);
    connect(m_acceptable, &QSocketNotifier::activated, this, &MessageWindow::acceptClients);
    m_acceptRetry = new QTimer(this);
    m_acceptRetry->setSingleShot(true);
    m_acceptRetry->setInterval(100);
    connect(m_acceptRetry, &QTimer::timeout, this, [this] {
        m_acceptable->setEnabled(true);
        acceptClients();
    });
    m_idleSweep = new QTimer(this);
    m_idleSweep->setInterval(IdleClientLimit / 4);
    connect(m_idleSweep, &QTimer::timeout, this, &MessageWindow::dropIdleClients);
}

MessageWindow::~MessageWindow() {
    if (m_listener.valid()) {
        // Removing the socket file makes the window impossible to find; a file
        // another process has put there since is left alone.
        const QByteArray native = QFile::encodeName(m_path);
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0 && st.st_dev == m_socketDevice &&
            st.st_ino == m_socketInode)
            ::unlink(native.constData());
        delete m_acceptable;
        m_acceptable = nullptr;
        m_listener.reset();
    }
    // Answers given from now on find no connection.
    for (const auto& c : m_connections)
        delete c->readable;
    m_connections.clear();
}

void MessageWindow::setHandler(Handler handler) {
    if (!handler) {
        m_handler = {};
        return;
    }
    m_handler = [handler = std::move(handler)](std::uint32_t number, std::int64_t wParam,
                                               std::int64_t lParam, const Reply& reply) {
        reply(handler(number, wParam, lParam));
    };
}

bool MessageWindow::isListening() const {
    return m_listener.valid();
}

void MessageWindow::acceptClients() {
    while (m_connections.size() < static_cast<std::size_t>(MaxServedClients)) {
        const int fd = ::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            addClient(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break; // nobody waits
        // Out of descriptors or memory: the clients wait in the queue, and
        // accepting is tried again shortly. The socket goes on listening.
        m_acceptable->setEnabled(false);
        m_acceptRetry->start();
        return;
    }
    // At the limit the queue holds further clients until one goes.
    m_acceptable->setEnabled(m_connections.size() < static_cast<std::size_t>(MaxServedClients));
}

void MessageWindow::addClient(int fd) {
    UniqueFd socket(fd);
    if (!peerIsMe(fd))
        return;
    auto connection = std::make_unique<Connection>();
    const std::uint64_t id = m_nextConnectionId++;
    connection->id = id;
    connection->fd = std::move(socket);
    connection->readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connection->idle.start();
    m_connections.push_back(std::move(connection));
    if (!m_idleSweep->isActive())
        m_idleSweep->start();
    connect(m_connections.back()->readable, &QSocketNotifier::activated, this, [this, id] {
        Connection* c = findConnection(id);
        if (!c)
            return;
        readInput(c);
        // A message under way (its handler may spin a nested event loop)
        // finishes first; what came before a hang-up is still handled.
        processInput(c);
    });
    readInput(m_connections.back().get());
    if (!m_connections.back()->input.isEmpty() || m_connections.back()->closed)
        processInput(m_connections.back().get());
}

void MessageWindow::readInput(Connection* c) {
    while (!c->closed && c->input.size() < MaxReadAhead) {
        char buffer[MaxReadAhead];
        const std::size_t room = static_cast<std::size_t>(MaxReadAhead - c->input.size());
        const ssize_t n = ::recv(c->fd.get(), buffer, room, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) {
            c->closed = true; // hung up, or the connection broke
            break;
        }
        c->input.append(buffer, n);
    }
    c->readable->setEnabled(!c->closed && c->input.size() < MaxReadAhead);
}

void MessageWindow::dropIdleClients() {
    std::vector<std::uint64_t> idle;
    for (const auto& c : m_connections)
        if (!c->busy && !c->dispatching && c->idle.hasExpired(IdleClientLimit.count()))
            idle.push_back(c->id);
    for (const std::uint64_t id : idle)
        if (Connection* c = findConnection(id))
            dropConnection(c);
    if (m_connections.empty())
        m_idleSweep->stop();
}

MessageWindow::Connection* MessageWindow::findConnection(std::uint64_t id) const {
    for (const auto& c : m_connections)
        if (c->id == id)
            return c.get();
    return nullptr;
}

void MessageWindow::processInput(Connection* c) {
    if (c->busy)
        return; // the message before is not answered yet: the rest waits for it
    QPointer<MessageWindow> self(this);
    const std::uint64_t id = c->id;
    readInput(c);
    while (!c->busy && !c->abandoned && c->input.size() >= RequestSize) {
        const char* p = c->input.constData();
        std::uint32_t magic = 0, number = 0;
        std::int64_t wParam = 0, lParam = 0;
        std::memcpy(&magic, p, 4);
        const auto kind = static_cast<std::uint8_t>(p[4]);
        std::memcpy(&number, p + 8, 4);
        std::memcpy(&wParam, p + 12, 8);
        std::memcpy(&lParam, p + 20, 8);
        c->input.remove(0, RequestSize);
        if (magic != RequestMagic || kind < KindSend || kind > KindBringToFront) {
            c->input.clear(); // not our protocol: stop listening to this peer
            c->closed = true;
            break;
        }
        c->busy = true;
        c->wantsAnswer = kind != KindPost;
        c->dispatching = true;
        if (kind == KindBringToFront) {
            if (m_bringToFront)
                m_bringToFront();
            if (!self)
                return; // the handler destroyed this window, and with it the connection
            finishMessage(id, 0);
        } else if (m_handler) {
            m_handler(number, wParam, lParam, Reply(std::make_shared<Reply::State>(this, id)));
            if (!self)
                return;
        } else {
            finishMessage(id, 0);
        }
        c = findConnection(id);
        if (!c)
            return;
        c->dispatching = false;
        if (!c->busy && !c->abandoned)
            readInput(c);
    }
    if (c->closed && !c->busy)
        dropConnection(c);
}

void MessageWindow::finishMessage(std::uint64_t id, std::optional<std::int64_t> result) {
    Connection* c = findConnection(id);
    if (!c || !c->busy)
        return;
    c->busy = false;
    c->idle.start();
    if (!result) {
        // Nobody will answer: the sender learns it from the closed connection,
        // and what it sent after this message is not handled.
        c->input.clear();
        c->closed = true;
        c->abandoned = true;
    } else if (c->wantsAnswer && !c->closed) {
        char answer[AnswerSize];
        std::memcpy(answer, &AnswerMagic, 4);
        std::memcpy(answer + 4, &*result, 8);
        // A sender that gave up waiting is gone, and one that does not take
        // its answers (its socket full) is dropped: nothing of either is
        // handled any more.
        ssize_t n;
        do {
            n = ::send(c->fd.get(), answer, AnswerSize, MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n != AnswerSize) {
            c->input.clear();
            c->closed = true;
            c->abandoned = true;
        }
    }
    // Answered later, from outside processInput: the connection's further
    // messages are taken up from the event loop, not from inside the caller.
    if (!c->dispatching)
        QTimer::singleShot(0, this, [this, id] {
            if (Connection* later = findConnection(id))
                processInput(later);
        });
}

void MessageWindow::dropConnection(Connection* c) {
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->get() == c) {
            // The notifier may be the one emitting now: it goes later, and
            // the socket closes with the connection.
            QSocketNotifier* readable = c->readable;
            readable->setEnabled(false);
            readable->disconnect(this);
            readable->deleteLater();
            m_connections.erase(it);
            // A served place is free again: clients waiting in the queue come in.
            if (m_acceptable && !m_acceptRetry->isActive())
                m_acceptable->setEnabled(true);
            return;
        }
    }
}

// ---- RemoteWindow ----

std::optional<RemoteWindow> RemoteWindow::find(const QString& windowClass, const QString& title,
                                               std::chrono::milliseconds limit) {
    UniqueFd fd = connectTo(windowSocketPath(windowClass, title), limit);
    if (!fd.valid())
        return std::nullopt;
    return RemoteWindow(fd.release());
}

std::optional<std::int64_t> RemoteWindow::transact(std::uint8_t kind, std::uint32_t number,
                                                   std::int64_t wParam, std::int64_t lParam,
                                                   bool wait,
                                                   std::optional<std::chrono::milliseconds> limit) {
    m_timedOut = false;
    if (!m_fd.valid())
        return std::nullopt;
    std::optional<Clock::time_point> deadline;
    if (limit)
        deadline = Clock::now() + *limit;
    char request[RequestSize] = {};
    std::memcpy(request, &RequestMagic, 4);
    request[4] = static_cast<char>(kind);
    std::memcpy(request + 8, &number, 4);
    std::memcpy(request + 12, &wParam, 8);
    std::memcpy(request + 20, &lParam, 8);
    Transfer t = writeAll(m_fd.get(), request, RequestSize, deadline);
    char answer[AnswerSize];
    if (t == Transfer::Done && wait)
        t = readAll(m_fd.get(), answer, AnswerSize, deadline);
    if (t != Transfer::Done) {
        // Out of step with the receiver from here on: nothing more goes over it.
        m_timedOut = t == Transfer::TimedOut;
        m_fd.reset();
        return std::nullopt;
    }
    if (!wait)
        return 0;
    std::uint32_t magic = 0;
    std::int64_t result = 0;
    std::memcpy(&magic, answer, 4);
    std::memcpy(&result, answer + 4, 8);
    if (magic != AnswerMagic)
        return std::nullopt;
    return result;
}

std::optional<std::int64_t> RemoteWindow::send(std::uint32_t number, std::int64_t wParam,
                                               std::int64_t lParam) {
    return transact(KindSend, number, wParam, lParam, true, std::nullopt);
}

std::optional<std::int64_t> RemoteWindow::send(std::uint32_t number, std::int64_t wParam,
                                               std::int64_t lParam,
                                               std::chrono::milliseconds limit) {
    return transact(KindSend, number, wParam, lParam, true, limit);
}

bool RemoteWindow::post(std::uint32_t number, std::int64_t wParam, std::int64_t lParam) {
    return transact(KindPost, number, wParam, lParam, false, std::nullopt).has_value();
}

bool RemoteWindow::bringToFront(std::optional<std::chrono::milliseconds> limit) {
    return transact(KindBringToFront, 0, 0, 0, true, limit).has_value();
}

} // namespace tvx
