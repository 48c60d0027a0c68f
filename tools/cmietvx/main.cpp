// CMIETvx: registers the native messaging host with the user's browsers.
// Setup starts it once, hidden, after it wrote the toolbar-button entry. It
// writes the unpacked add-in beside itself (the folder Chromium loads) and a
// host manifest for each browser that names the host: the toolbar-button
// entry's "Exec" when that is an installed program, else the IEToTvx beside
// this program.

#include "platform/key_store.h"
#include "tools/cmietvx/host_manifests.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

QString installedHost(const QString& programFolder) {
    const auto exec = tvx::KeyStore().value(QString::fromLatin1(tvx::browser::ToolbarButtonKey),
                                            QStringLiteral("Exec"));
    if (exec && exec->type == tvx::KeyValue::Type::String) {
        const QFileInfo info(exec->text);
        if (info.isAbsolute() && info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    const QFileInfo beside(programFolder + QLatin1Char('/') +
                           QLatin1String(tvx::browser::HostProgram));
    return beside.isFile() && beside.isExecutable() ? beside.absoluteFilePath() : QString();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    int status = 0;
    if (!tvx::browser::writeUnpackedAddin(folder + QLatin1Char('/') +
                                          QLatin1String(tvx::browser::UnpackedAddinFolder))) {
        std::fputs("CMIETvx: the unpacked add-in could not be written\n", stderr);
        status = 1;
    }
    const QString host = installedHost(folder);
    if (host.isEmpty()) {
        std::fputs("CMIETvx: no IEToTvx to register\n", stderr);
        return 1;
    }
    if (!tvx::browser::writeHostManifests(host)) {
        std::fputs("CMIETvx: a host manifest could not be written\n", stderr);
        status = 1;
    }
    return status;
}
