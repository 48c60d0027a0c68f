#include "text/intake/word_processor.h"

#include "common/product_key.h"
#include "platform/process.h"
#include "text/intake/work_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <filesystem>
#include <optional>

namespace tvx::intake {
namespace {

bool fail(WordProcessorFailure* failure, WordProcessorFailure why) {
    if (failure)
        *failure = why;
    return false;
}

// Moves `from` over `to` (same file system: one rename), else copies it.
// The converter wrote `from` with the process's default mode; like every
// work file of the data folder it becomes the user's alone.
bool replaceWith(const QString& from, const QString& to) {
    if (!QFile::setPermissions(from, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(),
                            QFile::encodeName(to).toStdString(), error);
    if (!error)
        return true;
    QFile source(from);
    WorkFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open())
        return false;
    char block[1 << 16];
    for (qint64 got; (got = source.read(block, sizeof block)) > 0;)
        if (!target.write(block, got))
            return false;
    return target.commit();
}

} // namespace

int converterTimeoutSetting() {
    bool ok = false;
    const int seconds = readProductValue(QStringLiteral("ConverterTimeout")).trimmed().toInt(&ok);
    return ok && seconds >= 1 && seconds <= 24 * 3600 ? seconds * 1000 : 60000;
}

bool ConvertWithWordProcessor(const QString& d, const QString& out,
                              const WordProcessorOptions& options, WordProcessorFailure* failure) {
    if (failure)
        *failure = WordProcessorFailure::None;
    if (findProgram(options.program).isEmpty())
        return fail(failure, WordProcessorFailure::NoConverter);
    const QFileInfo document(d);
    if (!document.isFile())
        return fail(failure, WordProcessorFailure::Failed);

    // The converter writes into a fresh folder of ours, so that only this
    // run's output can count as success.
    QTemporaryDir outputFolder(QDir::tempPath() + QStringLiteral("/tvx-convert-XXXXXX"));
    if (!outputFolder.isValid())
        return fail(failure, WordProcessorFailure::Failed);
    std::optional<QTemporaryDir> freshProfile;
    QString profile = options.profileFolder;
    if (profile.isEmpty()) {
        freshProfile.emplace(QDir::tempPath() + QStringLiteral("/tvx-profile-XXXXXX"));
        if (!freshProfile->isValid())
            return fail(failure, WordProcessorFailure::Failed);
        profile = freshProfile->path();
    } else if (!QDir().mkpath(profile)) {
        return fail(failure, WordProcessorFailure::Failed);
    }

    // The document goes in as its absolute path: one argument, which can
    // never be taken for an option.
    const QStringList arguments = {
        QStringLiteral("--headless"),
        QStringLiteral("-env:UserInstallation=") +
            QUrl::fromLocalFile(QFileInfo(profile).absoluteFilePath()).toString(QUrl::FullyEncoded),
        QStringLiteral("--convert-to"),
        QStringLiteral("txt:Text (encoded):UNICODE,CRLF"),
        QStringLiteral("--outdir"),
        outputFolder.path(),
        document.absoluteFilePath(),
    };
    const ProgramRun run = runProgram(options.program, arguments, options.timeoutMs);
    if (run.outcome == ProgramRun::Outcome::NotFound)
        return fail(failure, WordProcessorFailure::NoConverter);
    if (run.outcome != ProgramRun::Outcome::Exited)
        return fail(failure, WordProcessorFailure::Failed);

    // The converter exits 0 whatever happened: its output is the only proof.
    const QFileInfoList produced =
        QDir(outputFolder.path()).entryInfoList({QStringLiteral("*.txt")}, QDir::Files);
    if (produced.size() != 1)
        return fail(failure, WordProcessorFailure::Failed);
    QFile result(produced.front().absoluteFilePath());
    if (!result.open(QIODevice::ReadOnly) || result.read(2) != QByteArrayLiteral("\xFF\xFE"))
        return fail(failure, WordProcessorFailure::Failed);
    result.close();
    if (!replaceWith(result.fileName(), out))
        return fail(failure, WordProcessorFailure::Failed);
    return true;
}

} // namespace tvx::intake
