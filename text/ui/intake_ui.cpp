/*
 * Shows intake's web page download and its read errors as modal windows, handing each the parent
 * widget given at construction.
 */
#include "text/ui/intake_ui.h"

#include "common/ui/modal_seams.h"
#include "text/ui/load_html_dialog.h"

namespace tvx {

intake::WebPageResult WidgetIntakeUi::LoadWebPageText(const QString& d, const QString& out) {
    return tvx::LoadWebPageText(d, out, m_parent);
}

void WidgetIntakeUi::showReadError(const QString& caption, const QString& text) {
    modal::messageBox(m_parent, QMessageBox::Warning, caption, text);
}

} // namespace tvx
