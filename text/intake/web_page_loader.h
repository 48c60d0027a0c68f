#pragma once
// Loads a web page (a local file name, a file: URL, or an http or https
// address) and takes its body text for the reader. No widgets: the page
// dialog shows its progress, tvxtool waits for it. The work is done by the
// intake module (PageFetch there: its bounds on size, redirects and time);
// without the module every load fails and moduleMissing() tells.

#include "text/intake/intake_module.h"

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <string>

namespace tvx::intake {

class WebPageLoader : public QObject {
    Q_OBJECT
public:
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
    const std::string& text() const;
    // Loads take the bytes of a document (a text or a word-processor file at
    // a web address) instead of a page's text. Set before start().
    void setRawDownload(bool raw) { m_raw = raw; }
    // The last start() failed because the intake module could not be loaded.
    bool moduleMissing() const { return m_moduleMissing; }

signals:
    // Bytes received so far and the total (-1 while unknown).
    void progress(qint64 received, qint64 total);
    // Bytes of the page whose text has been taken, of `total`.
    void parsing(qint64 done, qint64 total);
    void finished(bool ok);

private:
    std::unique_ptr<PageLoadWork> m_work; // made by the module on the first start()
    unsigned m_generation = 0;            // a failure reported later belongs to one start()
    bool m_raw = false;
    bool m_moduleMissing = false;
};

} // namespace tvx::intake
