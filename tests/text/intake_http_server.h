#pragma once
// A small HTTP server on 127.0.0.1 for the page-loading tests: it answers
// every request with one prepared response (or the one its route gives for
// the request's path), sent in pieces with pauses so that a client sees its
// progress, or never answers at all.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

namespace tvx::intake::test {

class HttpServer : public QTcpServer {
public:
    struct Page {
        QByteArray body;
        QByteArray contentType = "text/html";
        int status = 200;
        int pieces = 1;          // the body is sent in this many parts
        int pauseMs = 0;         // between the parts
        bool silent = false;     // accept the connection, never answer
        QByteArray headers = {}; // more header lines, each ending in CR LF
        bool withLength = true;  // without: the body ends when the connection closes
    };
    using Route = std::function<Page(const QByteArray& path)>;

    explicit HttpServer(const Page& page)
        : HttpServer(Route([page](const QByteArray&) { return page; })) {}
    explicit HttpServer(Route route) : m_route(std::move(route)) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, &HttpServer::onConnection);
    }

    QString url(const char* path = "/page.html") const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(path));
    }
    int requests() const { return m_requestCount; }

private:
    void onConnection() {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_requests.remove(socket);
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                QByteArray& request = m_requests[socket];
                request += socket->readAll();
                if (!request.contains("\r\n\r\n"))
                    return;
                const QByteArray path = request.split(' ').value(1);
                m_requests.remove(socket);
                ++m_requestCount;
                const Page page = m_route(path);
                if (!page.silent)
                    answer(socket, page);
            });
        }
    }

    void answer(QTcpSocket* socket, const Page& page) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(page.status) + " X\r\n";
        head += "Content-Type: " + page.contentType + "\r\n";
        if (page.withLength)
            head += "Content-Length: " + QByteArray::number(page.body.size()) + "\r\n";
        head += page.headers;
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        const qsizetype piece =
            std::max<qsizetype>(1, (page.body.size() + page.pieces - 1) / page.pieces);
        sendPiece(socket, std::make_shared<const Page>(page), 0, piece);
    }

    void sendPiece(const QPointer<QTcpSocket>& socket, const std::shared_ptr<const Page>& page,
                   qsizetype from, qsizetype piece) {
        if (!socket)
            return;
        socket->write(page->body.mid(from, piece));
        socket->flush();
        if (from + piece >= page->body.size()) {
            socket->disconnectFromHost();
            return;
        }
        QTimer::singleShot(page->pauseMs, this, [this, socket, page, from, piece] {
            sendPiece(socket, page, from + piece, piece);
        });
    }

    Route m_route;
    QHash<QTcpSocket*, QByteArray> m_requests; // each connection's request so far
    int m_requestCount = 0;
};

// A port on 127.0.0.1 where nobody listens.
inline quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace tvx::intake::test
