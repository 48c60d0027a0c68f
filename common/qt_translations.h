#pragma once
// Qt's own texts (standard buttons, the open, font and colour dialogs) in the
// language the programs' texts are shown in: the user's language when the
// translation library translates into it, Russian otherwise, so that a
// dialog never speaks another language than the window that opened it.

#include <QString>

namespace tvx {

// The language code ("ru", "en", "uk") Qt's texts are loaded for.
QString qtTextsLanguage();

// Installs Qt's translations of qtTextsLanguage() from Qt's translations
// folder (Debian's qt6-translations-l10n), replacing those an earlier call
// installed. Call once the application object exists and the translation
// library is loaded, before any window is made. Without the files Qt's
// English texts stay. True when a translation was installed.
bool loadQtTranslations();

} // namespace tvx
