#pragma once
// The install and removal flow of setup, without widgets: the window and the
// command line drive it through InstallUi, which asks the questions, shows
// the terms and the copy progress and starts programs.
//
// Install: the program folder "<folder>/Oml/TavrinexNew/" is made with every
// missing level; the terms must be accepted; the program files, the user's
// files, the product key, the integration and the shortcuts follow; then the
// start question and the help. Removal deletes the product key, the
// integration and the shortcuts and leaves both folders with their files.
// User-interface thread; every step runs before the call returns.

#include <QString>

namespace tvx::setup {

enum class Question {
    CloseReader,  // a reader is running: close it and go on?
    CreateFolder, // the chosen folder does not exist: create it?
    StartReader,  // installed: start the reader?
};

class InstallUi {
public:
    virtual ~InstallUi() = default;
    // Yes (true) or No.
    virtual bool ask(Question question, const QString& caption, const QString& text) = 0;
    // Shows the terms; true when they were accepted.
    virtual bool acceptTerms() = 0;
    // The text before each copy.
    virtual void showStatus(const QString& text) = 0;
    // A failure that stops the flow.
    virtual void showError(const QString& caption, const QString& text) = 0;
    // Starts the installed reader (shown, not waited for).
    virtual void startReader(const QString& program) = 0;
    // Opens the help page with the desktop's program for it.
    virtual void openHelp(const QString& file) = 0;
};

struct InstallChoices {
    QString folder;      // the folder field: the program folder goes below it
    bool remove = false; // "Удалить программу"
    bool word = false;   // the word-processor add-in
    bool browser = true; // the browser button and menu entry
    // The distribution's own "program" folder is the program folder (a
    // distribution installed for every user, as the Debian package does):
    // no folder, no terms, no copy of the programs and no menu entries; the
    // user's files, the product key and the integration only.
    bool inPlace = false;
};

enum class FlowResult {
    Done,    // ran to its end: the window closes
    Stopped, // a No, declined terms: nothing more was done
    Failed,  // a failure shown through showError
};

// The folder the flow installs into for a folder field: one final "/"
// dropped, "~/" at the start taken as the home folder, a relative name taken
// from `startFolder`; empty for an empty field.
QString chosenFolder(const QString& field, const QString& startFolder);
// "<folder>/Oml/TavrinexNew/".
QString programFolderFor(const QString& folder);

// Closes running readers, asking first (Question::CloseReader): Done when
// none runs (any more), Stopped on a No.
FlowResult closeRunningReaders(InstallUi& ui);

// The main flow, steps in their order, from the distribution `startFolder`.
FlowResult runMainFlow(const InstallChoices& choices, const QString& startFolder, InstallUi& ui);

// The file in the "program" folder of a distribution installed for every
// user (by the Debian package); its programs set up each user themselves.
inline constexpr char SystemInstallMarker[] = "system-install";

// A reader's or tvxtool's first start from such a distribution: when
// `programFolder` (ending in "/") holds the marker and the user has no
// hand-over buffer file named yet, the user's files and the product key are
// set up as an install would (an existing settings file is kept). True when
// it did so; quiet on failure.
bool setUpFirstStart(const QString& programFolder);

} // namespace tvx::setup
