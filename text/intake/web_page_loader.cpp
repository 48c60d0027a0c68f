/*
 * Hands each load to one PageLoadWork, made by the intake module on the first start() and kept for
 * later ones, whose events are re-emitted as this object's signals. When there is no module,
 * start() queues a finished(false) of its own, tied by m_generation to that call.
 */
#include "text/intake/web_page_loader.h"

#include <QTimer>

namespace tvx::intake {

WebPageLoader::WebPageLoader(QObject* parent) : QObject(parent) {}

WebPageLoader::~WebPageLoader() = default;

void WebPageLoader::start(const QString& d, int timeoutMs) {
    ++m_generation;
    m_moduleMissing = false;
    if (!m_work) {
        if (const IntakeModuleEntries* module = intakeModule()) {
            PageLoadWork::Events events;
            events.progress = [this](qint64 received, qint64 total) {
                emit progress(received, total);
            };
            events.parsing = [this](qint64 done, qint64 total) { emit parsing(done, total); };
            events.finished = [this](bool ok) { emit finished(ok); };
            m_work = module->newPageLoad(std::move(events));
        }
    }
    if (!m_work) {
        m_moduleMissing = true;
        // The zero timer waits for the event loop. If abort() or another start() raises
        // m_generation from 1 to 2 meanwhile, the captured 1 no longer matches and nothing is
        // emitted.
        QTimer::singleShot(0, this, [this, generation = m_generation] {
            if (generation == m_generation)
                emit finished(false);
        });
        return;
    }
    m_work->start(d, timeoutMs, m_raw);
}

void WebPageLoader::abort() {
    ++m_generation;
    if (m_work)
        m_work->abort();
}

const std::string& WebPageLoader::text() const {
    static const std::string none;
    return m_work ? m_work->text() : none;
}

} // namespace tvx::intake
