#pragma once
// A small HTTP server on 127.0.0.1 for the page-loading tests: it answers
// every request with one prepared response, sent in pieces with pauses so
// that a client sees its progress, or never answers at all.

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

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
    };

    explicit HttpServer(Page page) : m_page(std::move(page)) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, &HttpServer::onConnection);
    }

    QString url(const char* path = "/page.html") const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(path));
    }
    int requests() const { return m_requests; }

private:
    void onConnection() {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                m_request += socket->readAll();
                if (!m_request.contains("\r\n\r\n"))
                    return;
                m_request.clear();
                ++m_requests;
                if (!m_page.silent)
                    answer(socket);
            });
        }
    }

    void answer(QTcpSocket* socket) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_page.status) + " X\r\n";
        head += "Content-Type: " + m_page.contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(m_page.body.size()) + "\r\n";
        head += m_page.headers;
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        const qsizetype piece = (m_page.body.size() + m_page.pieces - 1) / m_page.pieces;
        sendPiece(socket, 0, piece);
    }

    void sendPiece(QPointer<QTcpSocket> socket, qsizetype from, qsizetype piece) {
        if (!socket)
            return;
        socket->write(m_page.body.mid(from, piece));
        socket->flush();
        if (from + piece >= m_page.body.size()) {
            socket->disconnectFromHost();
            return;
        }
        QTimer::singleShot(m_page.pauseMs, this,
                           [this, socket, from, piece] { sendPiece(socket, from + piece, piece); });
    }

    Page m_page;
    QByteArray m_request;
    int m_requests = 0;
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
