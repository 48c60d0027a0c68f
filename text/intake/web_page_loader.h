#pragma once
// Loads a web page (a local file name, a file: URL, or an http or https
// address) and takes its body text for the reader. No widgets: the page
// dialog shows its progress, tvxtool waits for it.

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>
#include <string>

class QNetworkReply;

namespace tvx::intake {

// The address to load for `d`: a file: URL or an http(s) address as given, a
// file name (anything else without a scheme) as a file: URL; an invalid URL
// for any other scheme.
QUrl PageAddress(const QString& d);

class WebPageLoader : public QObject {
    Q_OBJECT
public:
    explicit WebPageLoader(QObject* parent = nullptr);
    ~WebPageLoader() override;

    // Starts loading; the outcome comes through finished(), never from inside
    // this call. A time limit of 0 lets a page take as long as it takes.
    void start(const QString& d, int timeoutMs = 0);
    // Stops a load under way; finished() is not emitted for it.
    void abort();

    // After finished(true): the page's text in code page 1251, lines ending
    // in CR LF.
    const std::string& text() const { return m_text; }

signals:
    // Bytes received so far and the total (-1 while unknown).
    void progress(qint64 received, qint64 total);
    void finished(bool ok);

private:
    void onFinished();
    void finishLater(bool ok);

    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    std::string m_text;
};

} // namespace tvx::intake
