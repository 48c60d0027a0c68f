// TvxWord.so: the registration entries of the Writer add-in. Called without
// arguments by setup; each installs or removes the add-in for the user's
// LibreOffice and gives a RegistrationStatus (0 done).

#include "common/translation.h"
#include "common/translation_library.h"
#include "platform/library_loader.h"
#include "tools/word_addin/registration.h"

#include <QFileInfo>
#include <cstdint>

namespace {

// The folder of this library, where the extension and the helper lie.
QString ownFolder() {
    static const int here = 0;
    return QFileInfo(tvx::loadedFileHolding(&here)).absolutePath();
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t DllRegisterServer() {
    using tvx::word::RegistrationStatus;
    try {
        // The label is translated as setup's own texts are: by the
        // translation library of the same folder.
        const QString folder = ownFolder();
        tvx::LoadTranslationLibrary(folder + QLatin1Char('/'));
        tvx::TranslateHook = tvx::LookupTranslation;
        const RegistrationStatus status =
            tvx::word::installExtension(folder, tvx::word::addinTexts());
        tvx::FreeTranslationLibrary(false);
        return static_cast<std::int32_t>(status);
    } catch (...) { // nothing may cross into a caller that knows no C++
        return static_cast<std::int32_t>(RegistrationStatus::Refused);
    }
}

extern "C" __attribute__((visibility("default"))) std::int32_t DllUnregisterServer() {
    try {
        return static_cast<std::int32_t>(tvx::word::removeExtension());
    } catch (...) {
        return static_cast<std::int32_t>(tvx::word::RegistrationStatus::Refused);
    }
}
