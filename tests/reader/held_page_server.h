#pragma once
// A web server on 127.0.0.1 that holds every page request until the test
// releases that page, so a page load stays in progress for as long as the
// test needs. Each request is noted with how many others were held then.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace tvx::test {

class HeldPageServer : public QTcpServer {
public:
    HeldPageServer() {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, &HeldPageServer::onConnection);
    }

    void setPage(const QString& path, const QByteArray& html) { m_pages.insert(path, html); }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

    // Answers the held requests for `path`, and later ones at once.
    void release(const QString& path) {
        m_released << path;
        const QList<Held> held = m_held;
        m_held.clear();
        for (const Held& h : held) {
            if (h.path == path)
                answer(h.socket, path);
            else
                m_held << h;
        }
    }

    // The paths asked for, in order.
    const QStringList& requested() const { return m_requested; }
    // For each request, how many other requests were held when it came.
    const QList<int>& heldBefore() const { return m_heldBefore; }
    int heldCount() const { return static_cast<int>(m_held.size()); }
    // Called with the path of each request as it comes.
    std::function<void(const QString&)> onRequest;

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        QString path;
    };

    void onConnection() {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        }
    }

    void onData(QTcpSocket* socket) {
        QByteArray& input = m_input[socket];
        input += socket->readAll();
        if (!input.contains("\r\n\r\n"))
            return;
        // "GET /path HTTP/1.1"
        const QList<QByteArray> words = input.left(input.indexOf("\r\n")).split(' ');
        m_input.remove(socket);
        const QString path = words.size() >= 2 ? QString::fromLatin1(words[1]) : QString();
        m_requested << path;
        m_heldBefore << heldCount();
        if (m_released.contains(path))
            answer(socket, path);
        else
            m_held << Held{socket, path};
        if (onRequest)
            onRequest(path);
    }

    void answer(const QPointer<QTcpSocket>& socket, const QString& path) {
        if (!socket)
            return;
        const QByteArray body = m_pages.value(path, "<p>missing</p>");
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n";
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head + body);
        socket->flush();
        socket->disconnectFromHost();
    }

    QHash<QString, QByteArray> m_pages;
    QHash<QTcpSocket*, QByteArray> m_input;
    QList<Held> m_held;
    QStringList m_released;
    QStringList m_requested;
    QList<int> m_heldBefore;
};

} // namespace tvx::test
