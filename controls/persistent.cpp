/*
 * Builds the refusal that AssignTo raises, with both class names taken from Qt's meta-objects.
 */
#include "controls/persistent.h"

namespace tvx {

QString shortClassName(const QObject* object) {
    if (!object)
        return QStringLiteral("null");
    const QString name = QString::fromLatin1(object->metaObject()->className());
    // Without a colon lastIndexOf gives -1, so mid(0) keeps the whole name.
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

void PersistentObject::AssignTo(QObject* target) {
    throw AssignError(QStringLiteral("Cannot assign a %1 to a %2")
                          .arg(shortClassName(this), shortClassName(target))
                          .toStdString());
}

} // namespace tvx
