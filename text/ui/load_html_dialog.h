#pragma once
// TLoadHTML_, "Загрузка HTML страницы": loads one web page while showing the
// download's progress, and takes the page's text. Closes itself when the page
// is loaded or has failed; "Закрыть" gives up. A page that does not complete
// within the converter's time limit has failed. User-interface thread only.

#include "text/intake/open_document.h"

#include <QDialog>
#include <QString>
#include <string>

class QProgressBar;
class QPushButton;

namespace tvx {

namespace intake {
class WebPageLoader;
}

class TLoadHTML_ : public QDialog {
    Q_OBJECT
public:
    // The modal result when the page could not be loaded (Accepted: loaded,
    // Rejected: "Закрыть").
    static constexpr int FailedResult = 2;

    explicit TLoadHTML_(QWidget* parent = nullptr);
    ~TLoadHTML_() override;

    // The page or address to load once the dialog is shown.
    void setAddress(const QString& d) { m_address = d; }
    // After the Accepted result: the page's text in code page 1251.
    const std::string& text() const;

    QProgressBar* Gauge = nullptr;
    QPushButton* Button1 = nullptr; // "Закрыть"

protected:
    void showEvent(QShowEvent* event) override;

private:
    intake::WebPageLoader* m_loader = nullptr; // owned as a child
    QString m_address;
    bool m_started = false;
};

// Loads `d` through the dialog (translated, modal through the dialog seam,
// child of `parent`) and writes the text to `out` as one line followed by
// CR LF; with "Закрыть" `out` is not touched.
intake::WebPageResult LoadWebPageText(const QString& d, const QString& out, QWidget* parent);

} // namespace tvx
