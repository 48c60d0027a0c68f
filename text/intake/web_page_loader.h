#pragma once
// Loads a web page (a local file name, a file: URL, or an http or https
// address) and takes its body text for the reader. No widgets: the page
// dialog shows its progress, tvxtool waits for it.
//
// Every load is bounded: at most MaxPageBytes of page, at most MaxRedirects
// redirects (only to http or https, never from https to http), and, when a
// time limit is given, that long in all, the page's text taken included.
// The text is taken on a worker thread, so the caller's event loop keeps
// running (and may abort) meanwhile.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <string>

class QNetworkReply;

namespace tvx::intake {

// The address to load for `d`: a file: URL or an http(s) address as given, a
// file name (anything else without a scheme) as a file: URL; an invalid URL
// for any other scheme.
QUrl pageAddress(const QString& d);

// Whether a page at `from` may send the loader on to `to`.
bool isSafeRedirect(const QUrl& from, const QUrl& to);

class WebPageLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 MaxPageBytes = qint64(64) << 20;
    static constexpr int MaxRedirects = 10;

    explicit WebPageLoader(QObject* parent = nullptr);
    ~WebPageLoader() override;

    // Starts loading; the outcome comes through finished(), never from inside
    // this call. A time limit of 0 lets a page take as long as it takes.
    void start(const QString& d, int timeoutMs = 0);
    // Stops a load under way, the taking of its text too; finished() is not
    // emitted for it.
    void abort();

    // After finished(true): the page's text in code page 1251, lines ending
    // in CR LF; with raw downloads, the bytes received as they are.
    const std::string& text() const { return m_text; }
    // Loads take the bytes of a document (a text or a word-processor file at
    // a web address) instead of a page's text. Set before start().
    void setRawDownload(bool raw) { m_raw = raw; }

signals:
    // Bytes received so far and the total (-1 while unknown).
    void progress(qint64 received, qint64 total);
    // Bytes of the page whose text has been taken, of `total`.
    void parsing(qint64 done, qint64 total);
    void finished(bool ok);

private:
    struct Parse;

    void request(const QUrl& url);
    void onReadyRead();
    void onFinished();
    void startParse(const QByteArray& contentType);
    void onParsed(unsigned generation);
    void fail();
    void stop();
    void finishLater(bool ok);

    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_page;
    int m_redirects = 0;
    unsigned m_generation =
        0; // a new one for each start(): late results of an old load are dropped
    QTimer m_deadline;
    QTimer m_parseTick;
    std::unique_ptr<Parse> m_parse;
    std::string m_text;
    bool m_raw = false;
};

} // namespace tvx::intake
