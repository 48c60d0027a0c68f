#include "common/qt_translations.h"

#include "common/translation_library.h"
#include "common/user_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace tvx {
namespace {

// Module-level: the translator installed last; it belongs to the application.
QPointer<QTranslator> installed;

// A text every catalog of the library holds.
constexpr char ProbeText[] = "Отменить";

} // namespace

QString qtTextsLanguage() {
    QString language = QString::fromStdString(userLanguage());
    if (!language.isEmpty() && language != QStringLiteral("ru") &&
        libraryTranslates(QString::fromUtf8(ProbeText)))
        return language;
    return QStringLiteral("ru");
}

bool loadQtTranslations() {
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    auto* translator = new QTranslator(app);
    // "qt" is Qt's meta catalog: qtbase and the other modules' files.
    if (!translator->load(QStringLiteral("qt_") + qtTextsLanguage(),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace tvx
