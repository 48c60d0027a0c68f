#pragma once
// Instance lock, window search and window messages between the reader's
// processes of one user.
//
// The named lock is an exclusive flock on a file in the user's runtime folder;
// the kernel drops it when the process ends, however it ends. A program's
// "application window" is a local socket in the same folder whose name is
// derived from a window class and a title; finding the window means connecting
// to it. A message is (number, wParam, lParam): "send" waits until the
// receiver's handler has run and gives its result, "post" does not wait,
// "bring to front" asks the receiver to raise its window and waits for that.
//
// The runtime folder is $XDG_RUNTIME_DIR, or /tmp/tavrinex-<uid> (created
// 0700, refused unless it is ours and private) when that is unset. The lock
// file and the socket are user-only; the receiver also drops connections of
// other users (peer credentials).
//
// A receiver serves at most MaxServedClients connections at once; further
// ones wait in the socket's queue until one goes. A client that has not sent
// a whole message IdleClientLimit after connecting, or after its last answer,
// is dropped. Whatever clients do, the receiver keeps listening.

#include "platform/unique_fd.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace tvx {

inline constexpr int MaxServedClients = 32;
inline constexpr std::chrono::milliseconds IdleClientLimit{1000};

// The folder for the lock files and sockets of this user; empty when neither
// $XDG_RUNTIME_DIR nor a private folder under /tmp can be had.
QString instanceRuntimeFolder();

// A named lock held until this object is destroyed or the process ends.
class InstanceLock {
public:
    // Takes the lock `name`. Nothing when another process holds it, or when
    // the lock cannot be made at all (both mean: another instance may run).
    static std::optional<InstanceLock> tryCreate(const QString& name);

    InstanceLock(InstanceLock&& other) noexcept = default;
    InstanceLock& operator=(InstanceLock&& other) noexcept = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() = default;

private:
    explicit InstanceLock(int fd) : m_fd(fd) {}
    UniqueFd m_fd; // closing the last descriptor releases the flock
};

// The socket path of the window with this class and title (under 108 bytes;
// empty when there is no runtime folder or the path would be too long).
QString windowSocketPath(const QString& windowClass, const QString& title);

// A window that other processes can find by class and title and send
// messages to. Messages are handled on the thread that owns this object, from
// its event loop.
class MessageWindow : public QObject {
    Q_OBJECT
public:
    // Handles one message; the result is the answer to a sender.
    using Handler =
        std::function<std::int64_t(std::uint32_t number, std::int64_t wParam, std::int64_t lParam)>;

    // The answer to one message, for a handler that gives it later. Copies
    // share it; the first call counts, later ones do nothing. Until it is
    // given, the sender's "send" waits and the sender's further messages wait
    // behind it. When the last copy goes without an answer, the sender's
    // connection is closed: its "send" gives nothing. User-interface thread.
    class Reply {
    public:
        void operator()(std::int64_t result) const;

    private:
        friend class MessageWindow;
        struct State;
        explicit Reply(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };
    // Handles one message and answers it through `reply`, at once or later.
    using DeferringHandler = std::function<void(std::uint32_t number, std::int64_t wParam,
                                                std::int64_t lParam, Reply reply)>;

    // Starts listening at once. A socket left behind by a process that died
    // is removed; one that answers (a window of the same class and title in
    // another process) is left alone, and this window then cannot be found.
    MessageWindow(const QString& windowClass, const QString& title, QObject* parent = nullptr);
    ~MessageWindow() override;

    bool isListening() const;
    QString socketPath() const { return m_path; }

    // The handler's result is the answer, given as soon as it returns.
    void setHandler(Handler handler);
    // Replaces the handler set by setHandler, and the other way round.
    void setDeferringHandler(DeferringHandler handler) { m_handler = std::move(handler); }
    void setBringToFrontHandler(std::function<void()> handler) {
        m_bringToFront = std::move(handler);
    }

private:
    struct Connection;
    void listenAt(const QByteArray& native);
    void acceptClients();
    void addClient(int fd);
    void readInput(Connection* connection);
    void dropIdleClients();
    void processInput(Connection* connection);
    void dropConnection(Connection* connection);
    Connection* findConnection(std::uint64_t id) const;
    // The message the connection waits on is done; no result: nobody answers.
    void finishMessage(std::uint64_t id, std::optional<std::int64_t> result);

    QString m_path;
    UniqueFd m_listener;                     // the listening socket
    dev_t m_socketDevice = 0;                // the socket file bound, to remove only
    ino_t m_socketInode = 0;                 // that one at the end
    QSocketNotifier* m_acceptable = nullptr; // child; off while MaxServedClients are served
    QTimer* m_acceptRetry = nullptr;         // child; after running out of descriptors
    QTimer* m_idleSweep = nullptr;           // child; runs while clients are connected
    DeferringHandler m_handler;
    std::uint64_t m_nextConnectionId = 1;
    std::function<void()> m_bringToFront;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

// Another process's window, found by class and title; one connection to it.
class RemoteWindow {
public:
    // The window, or nothing when no process listens under that class and title.
    // A receiver whose queue is full is tried again until `limit` has passed.
    static std::optional<RemoteWindow> find(const QString& windowClass, const QString& title,
                                            std::chrono::milliseconds limit = DefaultConnectLimit);
    static constexpr std::chrono::milliseconds DefaultConnectLimit{10000};

    RemoteWindow(RemoteWindow&& other) noexcept = default;
    RemoteWindow& operator=(RemoteWindow&& other) noexcept = default;
    RemoteWindow(const RemoteWindow&) = delete;
    RemoteWindow& operator=(const RemoteWindow&) = delete;
    ~RemoteWindow() = default;

    // Sends and waits for the handler's result, without a time limit or at
    // most `limit`. Nothing when the receiver went away before answering, or
    // when the limit passed (timedOut() then tells; the connection is closed,
    // so later messages fail).
    std::optional<std::int64_t> send(std::uint32_t number, std::int64_t wParam,
                                     std::int64_t lParam);
    std::optional<std::int64_t> send(std::uint32_t number, std::int64_t wParam, std::int64_t lParam,
                                     std::chrono::milliseconds limit);
    // Queues the message; false when it could not be delivered.
    bool post(std::uint32_t number, std::int64_t wParam, std::int64_t lParam);
    // Asks the receiver to raise its window; waits until it did, at most
    // `limit` when one is given.
    bool bringToFront(std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // The last wait ran out before the answer came.
    bool timedOut() const { return m_timedOut; }

private:
    explicit RemoteWindow(int fd) : m_fd(fd) {}
    std::optional<std::int64_t> transact(std::uint8_t kind, std::uint32_t number,
                                         std::int64_t wParam, std::int64_t lParam, bool wait,
                                         std::optional<std::chrono::milliseconds> limit);
    UniqueFd m_fd;
    bool m_timedOut = false;
};

} // namespace tvx
