#pragma once
// The command line of setup.
//
//   setup                      the setup window
//   setup test                 the window; at exit the untranslated texts are written
//   setup --install [--folder DIR] [--word] [--no-browser] --accept-terms
//   setup --remove [--folder DIR]
//   setup --integrate [--word] [--no-browser]   the user's part only, from a
//   setup --integrate --remove                   distribution installed for
//                                                every user (tavrinex-setup)
//   setup --help | --version
//
// The two scripted forms run the window's flow without a window: no question
// is asked (a running reader is closed, a missing folder made), the reader is
// not started and the help not opened.

#include "setup/install_flow.h"

#include <QString>
#include <QStringList>

namespace tvx::setup {

struct SetupCommand {
    enum class Mode { Window, Install, Remove, Integrate, Help, Version, Usage };
    Mode mode = Mode::Window;
    bool testMode = false;  // Window: the only argument was "test"
    InstallChoices choices; // Install, Remove; folder empty: the program-files folder
    bool folderGiven = false;
    QString error; // Usage: what is wrong
};

// `arguments` without the program's name. Started under the name
// "tavrinex-setup" (the Debian package's link) --integrate is implied.
SetupCommand parseSetupCommand(const QStringList& arguments, bool integrateByName = false);

// The name that implies --integrate.
inline constexpr char IntegrateProgramName[] = "tavrinex-setup";

QString setupUsageText();
// --help: the usage and what each form does, translated.
QString setupHelpText();

// Runs a scripted install or removal: prints each copy as the window's
// status bar shows it, a failure on stderr; 0 on success, 1 when the flow
// stopped on a failure.
int runScripted(const SetupCommand& command, const QString& setupFolder);

} // namespace tvx::setup
