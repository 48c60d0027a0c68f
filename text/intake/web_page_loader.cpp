#include "text/intake/web_page_loader.h"

#include "text/intake/html_text.h"

#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace tvx::intake {
namespace {

bool isWebScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

QUrl PageAddress(const QString& d) {
    const QString trimmed = d.trimmed();
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    // A scheme is letters, digits, "+", "-" and "." before the first ":",
    // beginning with a letter; a file name may hold ":" anywhere else.
    bool hasScheme = colon > 1;
    for (qsizetype k = 0; hasScheme && k < colon; ++k) {
        const char16_t c = trimmed.at(k).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        hasScheme = letter || (k > 0 && other);
    }
    if (!hasScheme || trimmed.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(QFileInfo(d).absoluteFilePath());
    const QUrl url(trimmed, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (isWebScheme(scheme) || scheme == QLatin1String("file")))
        return url;
    return {};
}

WebPageLoader::WebPageLoader(QObject* parent) : QObject(parent) {}

WebPageLoader::~WebPageLoader() {
    abort();
}

void WebPageLoader::finishLater(bool ok) {
    QTimer::singleShot(0, this, [this, ok] { emit finished(ok); });
}

void WebPageLoader::start(const QString& d, int timeoutMs) {
    abort();
    m_text.clear();
    const QUrl url = PageAddress(d);
    if (!url.isValid()) {
        finishLater(false);
        return;
    }
    QNetworkRequest request(url);
    // Redirects are followed only to http and https, never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(20);
    if (timeoutMs > 0)
        request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = m_network.get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, &WebPageLoader::progress);
    connect(reply, &QNetworkReply::redirected, this, [reply](const QUrl& target) {
        const QString from = reply->url().scheme().toLower();
        const QString to = target.scheme().toLower();
        if (isWebScheme(to) && !(from == QLatin1String("https") && to == QLatin1String("http")))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, &WebPageLoader::onFinished);
}

void WebPageLoader::abort() {
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void WebPageLoader::onFinished() {
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError || (status.isValid() && status.toInt() >= 400)) {
        emit finished(false);
        return;
    }
    const QByteArray page = reply->readAll();
    m_text = PageTextForReader(std::string_view(page.constData(), static_cast<size_t>(page.size())),
                               reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    emit finished(true);
}

} // namespace tvx::intake
