#include "tools/word_addin/registration.h"

#include "common/translation.h"
#include "platform/folders.h"
#include "platform/process.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>
#include <zip.h>

namespace tvx::word {
namespace {

const QString Unopkg = QStringLiteral("unopkg");

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Zip = std::unique_ptr<zip_t, ZipDiscard>;

QByteArray readEntry(zip_t* archive, const char* name) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, name, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        stat.size > zip_uint64_t{16} * 1024 * 1024)
        return {};
    zip_file_t* file = zip_fopen(archive, name, 0);
    if (!file)
        return {};
    QByteArray bytes(static_cast<qsizetype>(stat.size), '\0');
    const zip_int64_t n = zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    return n == static_cast<zip_int64_t>(stat.size) ? bytes : QByteArray();
}

// Adds or replaces an entry; `bytes` must live until the archive is closed.
bool putEntry(zip_t* archive, const char* name, const QByteArray& bytes) {
    zip_source_t* source =
        zip_source_buffer(archive, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
    if (!source)
        return false;
    if (zip_file_add(archive, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

QByteArray xmlText(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

bool unopkg(const QStringList& arguments, QByteArray* output = nullptr) {
    const ProgramRun run = runProgram(Unopkg, arguments, UnopkgTimeoutMs);
    if (output)
        *output = run.output;
    return run.outcome == ProgramRun::Outcome::Exited && run.exitCode == 0;
}

// Whether the extension can be installed for the user: false only when the
// user's LibreOffice profile plainly holds no extension of this identifier
// (no profile, or a package list without it), so that the removal every
// install without the add-in makes costs no unopkg run.
bool mayBeInstalled() {
    const QString config = folders::config();
    if (config.isEmpty())
        return true;
    const QString user = config + QStringLiteral("/libreoffice/4/user");
    if (!QFileInfo(user).isDir())
        return false;
    QFile list(user + QStringLiteral("/uno_packages/cache/uno_packages.pmap"));
    if (!list.open(QIODevice::ReadOnly))
        return true; // a layout we do not know: unopkg decides
    return list.readAll().contains(QByteArray(ExtensionIdentifier));
}

} // namespace

AddinTexts addinTexts() {
    return {
        TranslateText(QString::fromUtf8(AddinLabel)),
        TranslateText(QStringLiteral("Tavrinex")),
        TranslateText(
            QStringLiteral("Программа Tavrinex не найдена. Установите программу заново.")),
        TranslateText(QStringLiteral("Не удалось передать текст программе Tavrinex.")),
    };
}

bool writeExtensionCopy(const QString& extension, const QString& copy, const QString& helper,
                        const AddinTexts& texts) {
    QFile::remove(copy);
    if (!QFile::copy(extension, copy))
        return false;
    bool done = false;
    {
        int error = 0;
        Zip archive(zip_open(QFile::encodeName(copy).constData(), 0, &error));
        QByteArray labels = archive ? readEntry(archive.get(), LabelsEntry) : QByteArray();
        if (!labels.isEmpty()) {
            const QByteArray from = "<value>" + xmlText(QString::fromUtf8(AddinLabel)) + "</value>";
            labels.replace(from, "<value>" + xmlText(texts.label) + "</value>");
            const QJsonObject settings{
                {QStringLiteral("helper"), helper},
                {QStringLiteral("texts"),
                 QJsonObject{{QStringLiteral("caption"), texts.caption},
                             {QStringLiteral("notInstalled"), texts.notInstalled},
                             {QStringLiteral("failed"), texts.failed}}}};
            const QByteArray json = QJsonDocument(settings).toJson();
            if (putEntry(archive.get(), LabelsEntry, labels) &&
                putEntry(archive.get(), SettingsEntry, json) && zip_close(archive.get()) == 0) {
                static_cast<void>(archive.release()); // closed: written and freed
                done = true;
            }
        }
    }
    if (!done)
        QFile::remove(copy);
    return done;
}

RegistrationStatus installExtension(const QString& folder, const AddinTexts& texts) {
    if (findProgram(Unopkg).isEmpty())
        return RegistrationStatus::NoLibreOffice;
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // unopkg keeps its own copy of what it installs: the temporary one goes.
    const QTemporaryDir work;
    const QString copy = work.filePath(QLatin1String(ExtensionFileName));
    if (!work.isValid() || !writeExtensionCopy(base + QLatin1String(ExtensionFileName), copy,
                                               base + QLatin1String(HelperFileName), texts))
        return RegistrationStatus::NoExtension;
    // --force replaces an installed version without asking; -s takes no
    // licence question (the extension has none).
    if (!unopkg({QStringLiteral("add"), QStringLiteral("--force"), QStringLiteral("-s"), copy}))
        return RegistrationStatus::Refused;
    return RegistrationStatus::Done;
}

RegistrationStatus removeExtension() {
    if (findProgram(Unopkg).isEmpty())
        return RegistrationStatus::NoLibreOffice;
    if (!mayBeInstalled())
        return RegistrationStatus::Done;
    const QString id = QLatin1String(ExtensionIdentifier);
    if (unopkg({QStringLiteral("remove"), id}))
        return RegistrationStatus::Done;
    // Refused, or nothing to remove: a listing that works and lacks it says which.
    QByteArray listing;
    if (unopkg({QStringLiteral("list")}, &listing) && !listing.contains(id.toUtf8()))
        return RegistrationStatus::Done;
    return RegistrationStatus::Refused;
}

} // namespace tvx::word
