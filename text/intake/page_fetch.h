#pragma once
// The intake module's page load (a local file name, a file: URL, or an http
// or https address) and the taking of its body text; the programs reach it
// through WebPageLoader.
//
// Every load is bounded: at most MaxPageBytes of page, at most MaxRedirects
// redirects (only to http or https, never from https to http), and, when a
// time limit is given, that long in all, the page's text taken included.
// The text is taken on a worker thread, so the caller's event loop keeps
// running (and may abort) meanwhile.

#include "text/intake/intake_module.h"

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

class PageFetch : public QObject, public PageLoadWork {
    Q_OBJECT
public:
    static constexpr qint64 MaxPageBytes = qint64(64) << 20;
    static constexpr int MaxRedirects = 10;

    explicit PageFetch(Events events);
    ~PageFetch() override;

    // A new load; the outcome comes through the finished event, never from
    // inside this call. A time limit of 0 lets a page take as long as it
    // takes. A raw download takes the bytes of a document (a text or a
    // word-processor file at a web address) instead of a page's text.
    void start(const QString& d, int timeoutMs, bool rawDownload) override;
    // Stops a load under way, the taking of its text too; no finished event
    // comes for it.
    void abort() override;
    // After finished(true): the page's text in code page 1251, lines ending
    // in CR LF; with raw downloads, the bytes received as they are.
    const std::string& text() const override { return m_text; }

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
    void finish(bool ok);
    void parsing(qint64 done, qint64 total);

    Events m_events;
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
