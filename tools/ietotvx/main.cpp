// IEToTvx: the browsers' native messaging host. Takes a selection or a page
// from our browser add-in (or any program that speaks its messages) on
// standard input and hands it over to the reader.

#include "common/translation.h"
#include "common/translation_library.h"
#include "tools/ietotvx/host_session.h"

#include <QCoreApplication>
#include <QDir>
#include <csignal>
#include <unistd.h>

int main(int argc, char** argv) {
    // A browser that goes away closes our output: a write then fails instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    tvx::LoadTranslationLibrary(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    tvx::TranslateHook = tvx::LookupTranslation;
    const int status = tvx::host::runHostSession(tvx::host::readFromDescriptor(STDIN_FILENO),
                                                 tvx::host::writeToDescriptor(STDOUT_FILENO));
    tvx::FreeTranslationLibrary(false);
    return status;
}
