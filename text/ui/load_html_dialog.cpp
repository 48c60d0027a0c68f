/*
 * Runs one page load behind a modal progress dialog and turns the way it ends into a result for
 * intake. Showing the dialog starts the loader; the loader's signals move the gauge and finally
 * close the dialog with Accepted or FailedResult. LoadWebPageText must set the address before
 * running the dialog, because the first show event reads it, and it writes the loader's text out
 * after the dialog has closed.
 */
#include "text/ui/load_html_dialog.h"

#include "common/ui/modal_seams.h"
#include "common/ui/translate_form.h"
#include "text/intake/marked_text.h"
#include "text/intake/web_page_loader.h"
#include "text/intake/word_processor.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tvx {

TLoadHTML_::TLoadHTML_(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LoadHTML"));
    setWindowTitle(QStringLiteral("Загрузка HTML страницы"));
    auto* layout = new QVBoxLayout(this);
    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    layout->addWidget(Gauge);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    resize(360, 90);

    m_loader = new intake::WebPageLoader(this);
    connect(Button1, &QPushButton::clicked, this, [this] {
        m_loader->abort();
        reject();
    });
    const auto showProgress = [this](qint64 received, qint64 total) {
        // The gauge takes int: large sizes are scaled down together.
        while (total > 0x7FFFFFFF) {
            total /= 1024;
            received /= 1024;
        }
        // A total of zero or less means the size is not known: with minimum and maximum both 0 the
        // bar shows Qt's busy animation. Otherwise, a total of 5,000,000,000 has become 4,882,812
        // after one scaling pass and fits an int.
        Gauge->setMaximum(total > 0 ? static_cast<int>(total) : 0);
        Gauge->setValue(total > 0 ? static_cast<int>(std::min(received, total)) : 0);
    };
    // The download, then the taking of the text (on a worker thread, so the
    // dialog and its "Закрыть" keep working meanwhile).
    connect(m_loader, &intake::WebPageLoader::progress, this, showProgress);
    connect(m_loader, &intake::WebPageLoader::parsing, this, showProgress);
    connect(m_loader, &intake::WebPageLoader::finished, this,
            [this](bool ok) { done(ok ? QDialog::Accepted : FailedResult); });
}

TLoadHTML_::~TLoadHTML_() = default;

const std::string& TLoadHTML_::text() const {
    return m_loader->text();
}

void TLoadHTML_::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog gets a show event each time it reappears; the flag keeps the load to a single
    // start.
    if (!m_started) {
        m_started = true;
        m_loader->start(m_address, intake::converterTimeoutSetting());
    }
}

intake::WebPageResult LoadWebPageText(const QString& d, const QString& out, QWidget* parent) {
    TLoadHTML_ dialog(parent);
    TranslateForm(&dialog);
    dialog.setAddress(d);
    switch (modal::execDialog(dialog)) {
    case QDialog::Accepted:
        // The text is a reference into the loader, which lives as long as the local dialog, so it
        // must be written before returning.
        return intake::writeOneLine(out, dialog.text()) ? intake::WebPageResult::Loaded
                                                        : intake::WebPageResult::Failed;
    case TLoadHTML_::FailedResult:
        return intake::WebPageResult::Failed;
    default:
        return intake::WebPageResult::Cancelled;
    }
}

} // namespace tvx
