#include "text/intake/page_fetch.h"

#include "text/intake/html_text.h"

#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <thread>

namespace tvx::intake {
namespace {

bool isWebScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

QUrl pageAddress(const QString& d) {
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
    QUrl url(trimmed, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (isWebScheme(scheme) || scheme == QLatin1String("file")))
        return url;
    return {};
}

bool isSafeRedirect(const QUrl& from, const QUrl& to) {
    const QString f = from.scheme().toLower();
    const QString t = to.scheme().toLower();
    return to.isValid() && isWebScheme(f) && isWebScheme(t) &&
           !(f == QLatin1String("https") && t == QLatin1String("http"));
}

// The text taken on a worker thread; the thread only reads `page` and
// writes `text` and the control's counters.
struct PageFetch::Parse {
    QByteArray page;
    QByteArray contentType;
    PageParseControl control;
    std::string text;
    std::thread thread;

    ~Parse() {
        control.cancel = true;
        if (thread.joinable())
            thread.join(); // the parser looks at `cancel` often: this is short
    }
};

PageFetch::PageFetch(Events events) : m_events(std::move(events)) {
    prepareHtmlParser(); // here, on the thread that makes loaders, before a worker parses
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &PageFetch::fail);
    m_parseTick.setInterval(100);
    connect(&m_parseTick, &QTimer::timeout, this, [this] {
        if (m_parse)
            parsing(m_parse->control.done.load(), m_parse->control.total.load());
    });
}

PageFetch::~PageFetch() {
    stop();
}

// The receiver may destroy this object: nothing of it is touched after.
void PageFetch::finish(bool ok) {
    if (m_events.finished)
        m_events.finished(ok);
}

void PageFetch::parsing(qint64 done, qint64 total) {
    if (m_events.parsing)
        m_events.parsing(done, total);
}

void PageFetch::finishLater(bool ok) {
    QTimer::singleShot(0, this, [this, ok, generation = m_generation] {
        if (generation == m_generation)
            finish(ok);
    });
}

void PageFetch::start(const QString& d, int timeoutMs, bool rawDownload) {
    stop();
    ++m_generation;
    m_text.clear();
    m_redirects = 0;
    m_raw = rawDownload;
    const QUrl url = pageAddress(d);
    if (!url.isValid()) {
        finishLater(false);
        return;
    }
    if (timeoutMs > 0)
        m_deadline.start(timeoutMs);
    request(url);
}

void PageFetch::request(const QUrl& url) {
    m_page.clear();
    QNetworkRequest request(url);
    // Redirects are checked and counted here, one at a time.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_network.get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (m_events.progress)
            m_events.progress(received, total);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        // A page that says it is too long is refused before it comes.
        bool known = false;
        const qint64 length =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > MaxPageBytes && reply == m_reply)
            fail();
    });
    connect(reply, &QNetworkReply::readyRead, this, &PageFetch::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &PageFetch::onFinished);
}

void PageFetch::onReadyRead() {
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_page += reply->read(MaxPageBytes + 1 - m_page.size());
    if (m_page.size() > MaxPageBytes)
        fail();
}

void PageFetch::stop() {
    m_deadline.stop();
    m_parseTick.stop();
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_parse.reset();
    m_page.clear();
}

void PageFetch::abort() {
    stop();
    ++m_generation; // nothing of this load is reported any more
}

void PageFetch::fail() {
    stop();
    finishLater(false);
}

void PageFetch::onFinished() {
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusValue.isValid() ? statusValue.toInt() : 0;
    if (status >= 300 && status < 400) {
        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        const QUrl target = reply->url().resolved(location);
        if (location.isEmpty() || ++m_redirects > MaxRedirects ||
            !isSafeRedirect(reply->url(), target)) {
            fail();
            return;
        }
        request(target);
        return;
    }
    // Local files have no status; a page must come with 2xx, and 204 and
    // 205 say there is none.
    const bool pageStatus =
        !statusValue.isValid() || (status >= 200 && status < 300 && status != 204 && status != 205);
    if (reply->error() != QNetworkReply::NoError || !pageStatus) {
        fail();
        return;
    }
    m_page += reply->read(MaxPageBytes + 1 - m_page.size());
    if (m_page.size() > MaxPageBytes) {
        fail();
        return;
    }
    if (m_raw) {
        // A document, not a page: its bytes as they came.
        m_text.assign(m_page.constData(), static_cast<size_t>(m_page.size()));
        m_page.clear();
        finishLater(true);
        return;
    }
    startParse(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
}

void PageFetch::startParse(const QByteArray& contentType) {
    m_parse = std::make_unique<Parse>();
    Parse& p = *m_parse;
    p.page = std::exchange(m_page, {});
    p.contentType = contentType;
    p.control.total = p.page.size();
    p.thread = std::thread([this, &p, generation = m_generation] {
        p.text = pageTextForReader(
            std::string_view(p.page.constData(), static_cast<size_t>(p.page.size())), p.contentType,
            &p.control);
        // Delivered through the event loop; dropped when this object goes.
        QMetaObject::invokeMethod(
            this, [this, generation] { onParsed(generation); }, Qt::QueuedConnection);
    });
    m_parseTick.start();
}

void PageFetch::onParsed(unsigned generation) {
    if (generation != m_generation || !m_parse)
        return;
    m_parse->thread.join();
    m_text = std::move(m_parse->text);
    const bool cancelled = m_parse->control.cancel.load();
    const qint64 total = m_parse->control.total.load();
    stop();
    if (cancelled) {
        finish(false);
        return;
    }
    parsing(total, total);
    finish(true);
}

} // namespace tvx::intake
