#pragma once
// Intake with windows: the preparation window, the page dialog and the
// message box of a document that could not be read (through the modal seam,
// so tests answer it).

#include "text/intake/open_document.h"
#include "text/ui/preparation_window.h"

#include <QString>

class QWidget;

namespace tvx {

class WidgetIntakeUi : public intake::IntakeUi {
public:
    // `parent` (may be null) owns the dialogs while they are shown.
    explicit WidgetIntakeUi(QWidget* parent = nullptr) : m_parent(parent) {}

    intake::PreparationProgress* preparationWindow() override { return &m_preparation; }
    intake::WebPageResult LoadWebPageText(const QString& d, const QString& out) override;
    void showReadError(const QString& caption, const QString& text) override;

private:
    QWidget* m_parent;
    PreparationWindow m_preparation;
};

} // namespace tvx
