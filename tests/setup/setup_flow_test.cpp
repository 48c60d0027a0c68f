// setup as a real process on the built distribution folder, scripted with
// --install and --remove, in a private HOME: the files it copies, the key
// store entries and the shortcuts it writes, and a running reader it closes.

#include "common/data_folders.h"
#include "common/window_messages.h"
#include "platform/instance.h"
#include "platform/key_store.h"
#include "settings/display_settings.h"
#include "settings/settings_file.h"
#include "setup/integration/browser_integration.h"
#include "setup/integration/word_integration.h"
#include "setup/reader_window.h"
#include "tools/cmietvx/host_manifests.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sys/stat.h>

using namespace tvx;

namespace {

// Written by an install and deleted by --remove. The tests look it up from their own process, so
// test and setup must run with the same environment.
const QString ProductKey = QStringLiteral("SOFTWARE\\Velmarok\\Tavrinex");
const QString GroupName = QStringLiteral("Тренажер скорочтения (Tavrinex)");

// What one setup process left behind. exitCode stays -1 after a timeout or a crash, so it cannot
// be mistaken for the codes 0, 1 and 2 that the tests compare with; after a timeout both texts
// stay empty too.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs setup to its end and collects its result, with two minutes as the limit. A setup that could
// not be started also fails the wait and comes back with exit code -1, so callers need no separate
// check.
Run runSetup(const QString& distribution, const QStringList& arguments) {
    QProcess p;
    p.start(distribution + QStringLiteral("/setup"), arguments);
    Run r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        // Waits again after the kill so that the process is gone before the QProcess object is
        // destroyed.
        p.waitForFinished();
        return r;
    }
    // QProcess::exitCode() means something only after a normal exit, so a crash is mapped to -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Decoded with the locale's encoding, because the tests search this output for Cyrillic
    // messages and paths.
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// A file that is missing or cannot be opened reads as empty, so comparing the result with
// non-empty content also proves that the file is there.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the file or replaces its whole content. The folder has to exist already, since QFile
// makes none. A short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Files below `folder`, as paths relative to it, sorted.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    // Hidden files are included, which the removal test relies on for its ".hidden" file. Folders
    // are not listed, so an empty one leaves no trace in the result, and a missing `folder` gives
    // an empty list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order; sorting lets the lists of two separate trees be compared
    // directly.
    files.sort();
    return files;
}

// Permission bits of the file, or -1 if it cannot be examined. The mask drops the file type and
// keeps the set-id and sticky bits: a regular program with st_mode 0100755 gives 0755.
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Follows HOME. init() deletes folders below it, so HOME must point to a private folder before the
// test program starts.
QString home() {
    return QDir::homePath();
}
// The menu group is a subfolder of the user's applications folder, and its .desktop files are the
// entries. XDG_DATA_HOME has to be set, as no default is filled in here.
QString groupFolder() {
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/") + GroupName;
}
// The .directory file that describes the submenu. It lies outside groupFolder(), so removal has to
// delete it separately.
QString menuFiles() {
    return qEnvironmentVariable("XDG_DATA_HOME") +
           QStringLiteral("/desktop-directories/velmarok-tavrinex.directory");
}
// The menu fragment that is merged into the desktop's main menu. It lies below the config folder,
// not the data folder, so it too needs its own check after a removal.
QString mergeFile() {
    return qEnvironmentVariable("XDG_CONFIG_HOME") +
           QStringLiteral("/menus/applications-merged/velmarok-tavrinex.menu");
}

// A copy of the built distribution that a test may change.
class Distribution {
public:
    // "-a" keeps modes and links, and the "/." after the source copies its contents straight into
    // the temporary folder instead of making a subfolder there. A constructor cannot fail a test,
    // so the result is kept for ok(), which a test checks before using the copy. The folder is
    // deleted together with the object.
    Distribution() {
        const QString built = qEnvironmentVariable("TVX_DIST_DIR");
        m_ok = QProcess::execute(QStringLiteral("cp"),
                                 {QStringLiteral("-a"), built + QStringLiteral("/."), path()}) == 0;
    }
    bool ok() const { return m_ok; }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// Starts the reader on the data folder's sample and waits until its window
// answers from the message loop, so after its settings were loaded (1026 is
// a message the reader takes and ignores).
bool startReader(QProcess& reader, const QString& program) {
    // The reader's own messages go straight to the test's output, where they help when a start
    // fails.
    reader.setProcessChannelMode(QProcess::ForwardedChannels);
    reader.start(program, {GetDataFolder() + QStringLiteral("/test.txt")});
    if (!reader.waitForStarted())
        return false;
    QElapsedTimer timer;
    timer.start();
    // The window appears some time after the process has started, so it is polled for up to 60
    // seconds. The loop ends early if the reader exits, because then no window can come.
    while (timer.elapsed() < 60000 && reader.state() == QProcess::Running) {
        // What counts is that an answer arrives, not its value. A window that is found but does
        // not answer yet leads to another round.
        if (auto window = setup::FindReaderWindow(setup::ReaderTitleDocuments))
            if (window->send(MessageSpeedIndicator, MessageWParam, 0))
                return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

// Each slot runs the real setup and then judges it from outside, by exit code, output, files,
// modes and key store. init() runs before each test function and each data row, so a test can
// neither rely on nor be disturbed by what an earlier one installed.
class SetupFlowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void installFillsTheFoldersKeyAndMenu();
    void secondInstallReplacesProgramFilesAndKeepsTheUsersSettings();
    void removalDeletesEntriesAndLeavesTheFiles();
    void integrationChoicesWriteAndRemoveTheirEntries();
    void editionsDecideShortcutsAndReadOnlyFilesArriveWritable();
    void refusalsAndUsage_data();
    void refusalsAndUsage();
    void runningReaderIsClosedAndSavesItsSettingsFirst();
    void closeMessageIsAnsweredOnceTheSettingsAreSaved();
    void integrateSetsUpTheUserForTheDistributionsOwnProgramFolder();
    void readerFirstStartSetsUpTheUserOnlyFromASystemInstall();

private:
    // Where setup puts the programs below the chosen folder. The trailing slash belongs to the
    // result: the key store value FilePath is compared with it as it stands, and file names are
    // appended without another slash.
    QString programFolder() const { return m_folder + QStringLiteral("/Oml/TavrinexNew/"); }
    // The built distribution itself, shared by the tests. A test that has to add, delete or change
    // files in it takes a Distribution copy instead.
    QString dist() const { return qEnvironmentVariable("TVX_DIST_DIR"); }
    // A scripted install into m_folder, with --accept-terms taking the place of the terms dialog.
    // `more` is appended after the fixed arguments.
    Run install(const QString& distribution, const QStringList& more = {}) {
        return runSetup(distribution,
                        QStringList{QStringLiteral("--install"), QStringLiteral("--folder"),
                                    m_folder, QStringLiteral("--accept-terms")} +
                            more);
    }

    QString m_folder;
};

void SetupFlowTest::init() {
    // Each test case starts from a HOME without an install.
    for (const QString& sub : {QStringLiteral("apps"), QStringLiteral("Desktop")})
        QDir(home() + QLatin1Char('/') + sub).removeRecursively();
    // Both variables must name private folders, because everything below them is deleted here.
    QDir(qEnvironmentVariable("XDG_DATA_HOME")).removeRecursively();
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).removeRecursively();
    // Only the config folder is made again. The data home starts out missing, so whatever is found
    // there later came from the test or from a program it ran.
    QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
    // The path has a blank and Cyrillic letters on purpose: it exercises the quoting in the menu
    // entries and the encoding of file names. It is not created here.
    m_folder = home() + QStringLiteral("/apps/Мои программы");
}

void SetupFlowTest::installFillsTheFoldersKeyAndMenu() {
    // If the folder existed beforehand, the checks below would not show that setup can make it.
    QVERIFY(!QFileInfo::exists(m_folder));
    const Run r = install(dist());
    // The error text is compared before the exit code, so a failed install shows its own message
    // in the test log.
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);

    // The chosen folder and the two levels below it, made in one step.
    const QStringList program = filesBelow(programFolder());
    // Only the presence of these names is required, and further files in the folder are allowed.
    // The name is passed as the message so that a failure tells which file is absent.
    for (const char* name : {"tavrinexp", "sstart", "tvxtool", "TvxTLT.so", "1.png", "1h.png",
                             "tavrinex.png", "IEToTvx", "CMIETvx", "tavrinex-addin.xpi"})
        QVERIFY2(program.contains(QString::fromUtf8(name)), name);
    QVERIFY(!program.contains(QStringLiteral("test.txt"))); // goes to the data folder
    QCOMPARE(readFile(programFolder() + QStringLiteral("tavrinexp")),
             readFile(dist() + QStringLiteral("/program/tavrinexp")));
    // Exact modes: programs arrive executable, pictures do not.
    QCOMPARE(modeOf(programFolder() + QStringLiteral("tavrinexp")), 0755);
    QCOMPARE(modeOf(programFolder() + QStringLiteral("1.png")), 0644);
    // Every copy was announced as the status bar shows it.
    QVERIFY(r.out.contains(QStringLiteral("Копирую:") + dist() +
                           QStringLiteral("/program/tavrinexp -> ") + programFolder() +
                           QStringLiteral("tavrinexp\n")));

    // The data folder: the user's files, the sample texts at any depth, the
    // start page and the help.
    const QString data = GetDataFolder();
    // The data folder is filled from several parts of the distribution, partly under other names:
    // "program" gives test.txt, "tunes" gives ssread.dat, "texts" becomes "Личная папка" and
    // "help" becomes "Help".
    QCOMPARE(readFile(data + QStringLiteral("/test.txt")),
             readFile(dist() + QStringLiteral("/program/test.txt")));
    QCOMPARE(readFile(data + QStringLiteral("/ssread.dat")),
             readFile(dist() + QStringLiteral("/tunes/ssread.dat")));
    QCOMPARE(filesBelow(data + QStringLiteral("/Личная папка")),
             filesBelow(dist() + QStringLiteral("/texts")));
    // Guards the comparison above. Relative paths with a "/" are texts in subfolders; without at
    // least two of them, equal lists would say nothing about copying at depth.
    QVERIFY(filesBelow(dist() + QStringLiteral("/texts")).filter(QStringLiteral("/")).size() >= 2);
    QCOMPARE(filesBelow(data + QStringLiteral("/url")),
             filesBelow(dist() + QStringLiteral("/url")));
    QCOMPARE(filesBelow(data + QStringLiteral("/Help")),
             filesBelow(dist() + QStringLiteral("/help")));
    // An empty folder does not show up in filesBelow(), so this one is checked directly.
    QVERIFY(QFileInfo(data + QStringLiteral("/temp")).isDir());

    // The product key.
    const KeyStore store;
    // FilePath and TempPath are folders and end in a slash, the others are files. FileTvxExe names
    // "tavrinex" although this distribution does not contain it: the value is written whether or
    // not the program is there.
    const std::pair<const char*, QString> values[] = {
        {"FilePath", programFolder()},
        {"TempPath", data + QStringLiteral("/temp/")},
        {"FileTvxExe", programFolder() + QStringLiteral("tavrinex")},
        {"FileTvxWExe", programFolder() + QStringLiteral("tavrinexp")},
        {"FileTvxIEExe", programFolder() + QStringLiteral("tavrinexp")},
        {"FileTvxBufer", data + QStringLiteral("/bufer.dat")},
    };
    for (const auto& [name, text] : values)
        QCOMPARE(store.value(ProductKey, QString::fromUtf8(name)), KeyValue::string(text));

    // The menu: the group with its two entries, the files that make it a
    // submenu; every entry valid. No desktop shortcut without "tavrinex".
    QCOMPARE(filesBelow(groupFolder()),
             QStringList({QStringLiteral("Открыть Tavrinex.desktop"),
                          QStringLiteral("Справка к программе =Тренажер скорочтения "
                                         "Tavrinex=.desktop")}));
    // The texts searched for below begin and end with a line break, so each has to match a whole
    // line of the entry and not just a part of one.
    const QByteArray open = readFile(groupFolder() + QStringLiteral("/Открыть Tavrinex.desktop"));
    // The folder holds a blank: the program is quoted.
    QVERIFY(open.contains("\nExec=\"" + QFile::encodeName(programFolder()) + "tavrinexp\"\n"));
    // The working folder is written without the trailing slash, so ".../TavrinexNew/" appears as
    // ".../TavrinexNew". Unlike Exec it is not a command line and stays unquoted in spite of the
    // blank.
    QVERIFY(open.contains("\nPath=" + QFile::encodeName(programFolder()).chopped(1) + "\n"));
    // The help entry opens the copy in the data folder, not one beside the programs.
    QVERIFY(readFile(groupFolder() +
                     QStringLiteral("/Справка к программе =Тренажер скорочтения Tavrinex=.desktop"))
                .contains("\nExec=xdg-open " + QFile::encodeName(data) + "/Help/tavrinex.html\n"));
    QVERIFY(QFileInfo::exists(menuFiles()));
    QVERIFY(QFileInfo::exists(mergeFile()));
    // The .directory file has the same key and value format as the entries and goes through the
    // same validator. The merge file is XML and is only checked for existence.
    QStringList written = {menuFiles()};
    for (const QString& f : filesBelow(groupFolder()))
        written << groupFolder() + QLatin1Char('/') + f;
    for (const QString& f : written) {
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {f});
        // Also fails if the validator is not installed, since a process that did not start cannot
        // finish.
        QVERIFY(validate.waitForFinished());
        const QString report = QString::fromLocal8Bit(validate.readAll());
        // Warnings and hints are let through. An exit code other than 0 or the word "error" in the
        // report fails the test, with the file and the report shown.
        QVERIFY2(validate.exitCode() == 0 && !report.contains(QStringLiteral("error")),
                 qPrintable(f + QLatin1Char('\n') + report));
    }
}

// Installs twice with edits in between, one for each kind of file. Files that the distribution
// supplies come back as delivered, except ssread.dat, which belongs to the user once it exists;
// files that the distribution does not know stay untouched.
void SetupFlowTest::secondInstallReplacesProgramFilesAndKeepsTheUsersSettings() {
    QCOMPARE(install(dist()).exitCode, 0);
    const QString data = GetDataFolder();
    // The user's changes: settings of their own, an installed file and a
    // sample text changed (and made read-only), a text of their own.
    const QByteArray own = QByteArray("own settings") + QByteArray(300, '\x01');
    // 312 bytes, 12 of text and 300 of the value 1. Comparing them in full after the second
    // install shows that the file was neither replaced nor rewritten.
    QVERIFY(writeFile(data + QStringLiteral("/ssread.dat"), own));
    QVERIFY(writeFile(data + QStringLiteral("/test.txt"), "changed"));
    QVERIFY(writeFile(programFolder() + QStringLiteral("tvxtool"), "changed"));
    // With mode 0400 an ordinary user cannot open the file for writing, yet setup has to replace
    // it. The later check for 0755 shows that the new file does not take over the old one's mode.
    QFile::setPermissions(programFolder() + QStringLiteral("tvxtool"), QFile::ReadOwner);
    // Any sample would do. The list is sorted, so each run picks the same one.
    const QString sample = filesBelow(data + QStringLiteral("/Личная папка")).constFirst();
    QVERIFY(writeFile(data + QStringLiteral("/Личная папка/") + sample, "changed"));
    QVERIFY(writeFile(data + QStringLiteral("/Личная папка/мой.txt"), "mine"));

    QCOMPARE(install(dist()).exitCode, 0);
    QCOMPARE(readFile(programFolder() + QStringLiteral("tvxtool")),
             readFile(dist() + QStringLiteral("/program/tvxtool")));
    QCOMPARE(modeOf(programFolder() + QStringLiteral("tvxtool")), 0755);
    QCOMPARE(readFile(data + QStringLiteral("/test.txt")),
             readFile(dist() + QStringLiteral("/program/test.txt")));
    QCOMPARE(readFile(data + QStringLiteral("/Личная папка/") + sample),
             readFile(dist() + QStringLiteral("/texts/") + sample));
    QCOMPARE(readFile(data + QStringLiteral("/ssread.dat")), own);
    QCOMPARE(readFile(data + QStringLiteral("/Личная папка/мой.txt")), QByteArray("mine"));
    // One context-menu entry, one group with the same two entries.
    QCOMPARE(KeyStore().subKeyNames(QLatin1String(integration::BrowserMenuRoot))->size(), 1);
    QCOMPARE(filesBelow(groupFolder()).size(), 2);
    // No file with ".tvx-copy" in its name may be left among the programs once setup has ended.
    QCOMPARE(filesBelow(programFolder()).filter(QStringLiteral(".tvx-copy")), QStringList());
}

void SetupFlowTest::removalDeletesEntriesAndLeavesTheFiles() {
    // The browser integration is on by default; only Word has to be asked for.
    const Run withBrowser = install(dist(), {QStringLiteral("--word")});
    QCOMPARE(withBrowser.exitCode, 0);
    // The steps the user takes once in each browser, with the add-in's places.
    QVERIFY2(withBrowser.out.contains(QStringLiteral("chrome://extensions")) &&
                 withBrowser.out.contains(programFolder() + QStringLiteral("browser-addin")) &&
                 withBrowser.out.contains(QStringLiteral("xpinstall.signatures.required")) &&
                 withBrowser.out.contains(programFolder() + QStringLiteral("tavrinex-addin.xpi")),
             qPrintable(withBrowser.out));
    // The add-in and the hosts' registrations are there once setup has ended.
    QVERIFY(QFileInfo(programFolder() + QStringLiteral("browser-addin/manifest.json")).isFile());
    // The places come from the host manifest code itself, so the test keeps no list of browsers of
    // its own.
    for (const browser::ManifestPlace& place : browser::hostManifestPlaces())
        QVERIFY2(
            QFileInfo(place.folder + QLatin1Char('/') + browser::hostManifestFileName()).isFile(),
            qPrintable(place.folder));
    const QString data = GetDataFolder();
    // Taken after the install and before the removal. The lists hold names only, so the later
    // comparison shows that no file was deleted or added.
    const QStringList programBefore = filesBelow(programFolder());
    const QStringList dataBefore = filesBelow(data);
    // A file the user put into the group stays, and so does the group.
    QVERIFY(writeFile(groupFolder() + QStringLiteral("/.hidden"), "x"));

    // A removal needs no accepted terms, but it is given the same folder as the install.
    const Run r =
        runSetup(dist(), {QStringLiteral("--remove"), QStringLiteral("--folder"), m_folder});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    const KeyStore store;
    QVERIFY(!store.keyExists(ProductKey));
    QVERIFY(!store.keyExists(QLatin1String(integration::BrowserButtonKey)));
    // Below the browser menu root it is the list of children that has to be empty, whereas the
    // button's key and the Word key must be gone altogether.
    QCOMPARE(store.subKeyNames(QLatin1String(integration::BrowserMenuRoot)), QStringList());
    QVERIFY(!store.keyExists(QLatin1String(integration::WordAddinKey)));
    // One comparison for two facts: setup's own entries are deleted, and the group folder survives
    // because it still holds a file that setup did not write.
    QCOMPARE(filesBelow(groupFolder()), QStringList({QStringLiteral(".hidden")}));
    QVERIFY(!QFileInfo::exists(menuFiles()));
    QVERIFY(!QFileInfo::exists(mergeFile()));
    QCOMPARE(filesBelow(programFolder()), programBefore);
    QCOMPARE(filesBelow(data), dataBefore);

    // Once the user's file is gone the group goes too.
    QFile::remove(groupFolder() + QStringLiteral("/.hidden"));
    // The first removal already took the entries, so a new install is needed to have something to
    // remove. This time nothing foreign keeps the folder alive.
    QCOMPARE(install(dist()).exitCode, 0);
    QCOMPARE(runSetup(dist(), {QStringLiteral("--remove"), QStringLiteral("--folder"), m_folder})
                 .exitCode,
             0);
    QVERIFY(!QFileInfo::exists(groupFolder()));
}

// Each install sets the integration anew instead of adding to the last one: what is not chosen
// this time is taken away. The defaults differ, since Word is off unless --word is given and the
// browser is on unless --no-browser is given.
void SetupFlowTest::integrationChoicesWriteAndRemoveTheirEntries() {
    // The same object is used across installs made by another process, so the checks rely on its
    // reads showing the store as it is at that moment.
    const KeyStore store;
    const Run withBrowser = install(dist(), {QStringLiteral("--word")});
    QCOMPARE(withBrowser.exitCode, 0);
    // The steps the user takes once in each browser, with the add-in's places.
    QVERIFY2(withBrowser.out.contains(QStringLiteral("chrome://extensions")) &&
                 withBrowser.out.contains(programFolder() + QStringLiteral("browser-addin")) &&
                 withBrowser.out.contains(QStringLiteral("xpinstall.signatures.required")) &&
                 withBrowser.out.contains(programFolder() + QStringLiteral("tavrinex-addin.xpi")),
             qPrintable(withBrowser.out));
    QCOMPARE(store.value(QLatin1String(integration::WordAddinKey), QStringLiteral("LoadBehavior")),
             KeyValue::dword(3));
    QCOMPARE(store.value(QLatin1String(integration::BrowserButtonKey), QStringLiteral("Exec")),
             KeyValue::string(programFolder() + QStringLiteral("IEToTvx")));
    // An install without them removes the earlier registration.
    const Run withoutBrowser = install(dist(), {QStringLiteral("--no-browser")});
    QCOMPARE(withoutBrowser.exitCode, 0);
    // The instructions for the browsers are printed only when the browser integration was chosen.
    QVERIFY(!withoutBrowser.out.contains(QStringLiteral("chrome://extensions")));
    QVERIFY(!store.keyExists(QLatin1String(integration::WordAddinKey)));
    QVERIFY(!store.keyExists(QLatin1String(integration::BrowserButtonKey)));
    QCOMPARE(store.subKeyNames(QLatin1String(integration::BrowserMenuRoot)), QStringList());
    // Only the integration was withdrawn; the product itself counts as installed.
    QVERIFY(store.keyExists(ProductKey));
}

void SetupFlowTest::editionsDecideShortcutsAndReadOnlyFilesArriveWritable() {
    Distribution d;
    QVERIFY(d.ok());
    // init() removed the desktop folder, and the shortcut needs it as its destination.
    QVERIFY(QDir().mkpath(home() + QStringLiteral("/Desktop")));
    // A distribution with the trainer edition "tavrinex" and a read-only file.
    const QString trainer = d.file(QStringLiteral("program/tavrinex"));
    // Any executable will do, because the test does not start it. What matters is that a program
    // named "tavrinex" exists: the menu entry then starts it instead of "tavrinexp", and a desktop
    // shortcut is written.
    QVERIFY(QFile::copy(d.file(QStringLiteral("program/sstart")), trainer));
    // The sources now have the modes 0500 and, one line further, 0400. The copies must still
    // arrive as 0755 and 0644, so setup has to set modes of its own rather than carry these over.
    QFile::setPermissions(trainer, QFile::ReadOwner | QFile::ExeOwner);
    QFile::setPermissions(d.file(QStringLiteral("program/1.png")), QFile::ReadOwner);
    // Written with CR LF line ends. The entry made from it is expected to have a line break
    // directly after the address, so a carriage return must not be carried along.
    QVERIFY(writeFile(d.file(QStringLiteral("program/shop.url")),
                      "[InternetShortcut]\r\nURL=https://shop.example/tavrinex\r\n"));
    QCOMPARE(install(d.path()).exitCode, 0);

    QCOMPARE(modeOf(programFolder() + QStringLiteral("1.png")), 0644);
    QCOMPARE(modeOf(programFolder() + QStringLiteral("tavrinex")), 0755);
    // The closing quote right after the name matters: it tells "tavrinex" from "tavrinexp", which
    // would otherwise match as well.
    QVERIFY(readFile(groupFolder() + QStringLiteral("/Открыть Tavrinex.desktop"))
                .contains("tavrinex\"\n"));
    QVERIFY(readFile(groupFolder() + QStringLiteral("/Купить программу Tavrinex.desktop"))
                .contains("\nURL=https://shop.example/tavrinex\n"));
    const QString desktopEntry =
        home() + QStringLiteral("/Desktop/Тренажер скорочтения Tavrinex.desktop");
    QVERIFY(readFile(desktopEntry).contains("tavrinex\"\n"));
    // Many desktops start a .desktop file lying on the desktop only if it is executable.
    QCOMPARE(modeOf(desktopEntry), 0755);

    QCOMPARE(runSetup(d.path(), {QStringLiteral("--remove"), QStringLiteral("--folder"), m_folder})
                 .exitCode,
             0);
    QVERIFY(!QFileInfo::exists(desktopEntry));
    // The folder can only be gone if the purchase entry was deleted along with the other two.
    QVERIFY(!QFileInfo::exists(groupFolder()));
}

// Rows for refusalsAndUsage(); the column names and types must match its QFETCH lines. Exit code 2
// stands for refused arguments, 1 for an install that was asked for correctly but cannot be done.
// `message` is a part of the error text that names the cause.
void SetupFlowTest::refusalsAndUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("withoutProgramFolder");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString folder = home() + QStringLiteral("/apps/x");
    QTest::newRow("terms not accepted")
        << QStringList{QStringLiteral("--install"), QStringLiteral("--folder"), folder} << false
        << 2 << QStringLiteral("--accept-terms");
    // The terms are accepted here, so the unknown argument is the only thing left to refuse.
    QTest::newRow("unknown argument")
        << QStringList{QStringLiteral("--install"), QStringLiteral("--accept-terms"),
                       QStringLiteral("--fast")}
        << false << 2 << QStringLiteral("--fast");
    QTest::newRow("removal with install options")
        << QStringList{QStringLiteral("--remove"), QStringLiteral("--word")} << false << 2
        << QStringLiteral("--remove");
    QTest::newRow("folder without a name")
        << QStringList{QStringLiteral("--install"), QStringLiteral("--accept-terms"),
                       QStringLiteral("--folder")}
        << false << 2 << QStringLiteral("--folder");
    // The arguments are the valid ones of a normal install. The row fails only because the
    // "program" folder is deleted first, hence 1 and not 2.
    QTest::newRow("no distribution layout")
        << QStringList{QStringLiteral("--install"), QStringLiteral("--folder"), folder,
                       QStringLiteral("--accept-terms")}
        << true << 1 << QStringLiteral("\"program\"");
}

void SetupFlowTest::refusalsAndUsage() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, withoutProgramFolder);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // Each row gets a fresh copy, since one of them deletes a folder from it.
    Distribution d;
    QVERIFY(d.ok());
    if (withoutProgramFolder)
        QVERIFY(QDir(d.file(QStringLiteral("program"))).removeRecursively());
    const Run r = runSetup(d.path(), arguments);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // The reason goes to the error channel alone, and no copy was announced.
    QCOMPARE(r.out, QString());
    // Nothing was made or written.
    QVERIFY(!QFileInfo::exists(home() + QStringLiteral("/apps")));
    QVERIFY(!QFileInfo::exists(KeyStore::userFileName()));
    // A data home that does not exist gives an empty list too, so this holds whether or not the
    // folder was made.
    QCOMPARE(filesBelow(qEnvironmentVariable("XDG_DATA_HOME")), QStringList());
}

// Follows one value through two processes: the test saves a delay of 333, the reader loads it at
// its start, its file is deleted, and the reader must write it back when setup closes it. Setup
// keeps an existing ssread.dat but supplies the default if there is none, so finding 333 at the
// end also shows that the save came before the copying.
void SetupFlowTest::runningReaderIsClosedAndSavesItsSettingsFirst() {
    QCOMPARE(install(dist()).exitCode, 0);
    // The installed reader with settings of the user's, slow, on its sample.
    TDisplaySettings s = startupSettings();
    s.setSpeedDelay(333);
    // Has to happen before the reader starts, because the reader loads its settings while
    // starting.
    SaveSettings(s);
    QProcess reader;
    QVERIFY(startReader(reader, programFolder() + QStringLiteral("tavrinexp")));
    // Its settings file is gone: only the reader's own save brings it back.
    QVERIFY(QFile::remove(SettingsFileName()));

    const Run r = install(dist());
    QCOMPARE(r.exitCode, 0);
    const qsizetype closing = r.out.indexOf(QStringLiteral("Закрываю программу Tavrinex\n"));
    QVERIFY(closing >= 0);
    // indexOf() finds the first copy message, so the closing was announced before any file was
    // copied. Without a copy message the right side is -1 and the check fails.
    QVERIFY(closing < r.out.indexOf(QStringLiteral("Копирую:")));
    // The test runs no event loop, so it is this wait that picks up the reader's exit state for
    // the next check.
    QVERIFY(reader.waitForFinished(10000));
    QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
    TDisplaySettings saved;
    QVERIFY(LoadSettings(saved));
    QCOMPARE(saved.SpeedDelay(), 333);
}

// Sends the close message directly, without setup, to pin down what setup depends on: once the
// answer is there, the settings file is complete and copying may begin.
void SetupFlowTest::closeMessageIsAnsweredOnceTheSettingsAreSaved() {
    QCOMPARE(install(dist()).exitCode, 0);
    QProcess reader;
    QVERIFY(startReader(reader, programFolder() + QStringLiteral("tavrinexp")));
    QVERIFY(QFile::remove(SettingsFileName()));
    auto window = setup::FindReaderWindow(setup::ReaderTitleDocuments);
    QVERIFY(window);
    // send() returns an optional, so this comparison fails both for a missing answer and for a
    // different one. No wait follows before the file check, because the answer itself is the
    // signal.
    QCOMPARE(window->send(MessageClose, MessageWParam, 0),
             std::optional<std::int64_t>(MessageWParam));
    // Answered after the fade and the save, before the process is gone.
    QVERIFY(QFileInfo::exists(SettingsFileName()));
    QVERIFY(reader.waitForFinished(10000));
    QCOMPARE(reader.exitCode(), 0);
}

// Started under the Debian package's link name, setup integrates the user in
// place: the user's files, the product key for the distribution's own
// "program" folder and the browser entries; no programs copied, no menu.
void SetupFlowTest::integrateSetsUpTheUserForTheDistributionsOwnProgramFolder() {
    // A copy, so that the expected "program" folder is one that only this test uses.
    Distribution d;
    QVERIFY(d.ok());
    QTemporaryDir links;
    const QString link = links.filePath(QStringLiteral("tavrinex-setup"));
    // The link lies alone in another folder. Setup therefore has to find its distribution through
    // the link's target, while the name it was started under selects the mode.
    QVERIFY(QFile::link(d.file(QStringLiteral("setup")), link));
    // runSetup() starts the file named "setup", but here the link's own name must be the one that
    // is started.
    const auto run = [&link](const QStringList& arguments) {
        QProcess p;
        p.start(link, arguments);
        p.waitForFinished(120000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    const QString data = GetDataFolder();
    // The user already has settings before the first run, which must fill in the other files
    // around them.
    QVERIFY(writeFile(data + QStringLiteral("/ssread.dat"), QByteArray("mine")));

    // No arguments at all: the link name alone selects the integration, and no accepted terms are
    // asked for.
    QCOMPARE(run({}), 0);
    const KeyStore store;
    const QString program = d.file(QStringLiteral("program/"));
    QCOMPARE(store.value(ProductKey, QStringLiteral("FilePath")), KeyValue::string(program));
    QCOMPARE(store.value(ProductKey, QStringLiteral("FileTvxWExe")),
             KeyValue::string(program + QStringLiteral("tavrinexp")));
    QCOMPARE(store.value(ProductKey, QStringLiteral("FileTvxBufer")),
             KeyValue::string(data + QStringLiteral("/bufer.dat")));
    QCOMPARE(store.value(QLatin1String(integration::BrowserButtonKey), QStringLiteral("Exec")),
             KeyValue::string(program + QStringLiteral("IEToTvx")));
    QCOMPARE(readFile(data + QStringLiteral("/test.txt")),
             readFile(program + QStringLiteral("test.txt")));
    QCOMPARE(readFile(data + QStringLiteral("/ssread.dat")), QByteArray("mine"));
    QCOMPARE(filesBelow(data + QStringLiteral("/Личная папка")),
             filesBelow(d.file(QStringLiteral("texts"))));
    QVERIFY(!QFileInfo::exists(groupFolder()));
    QVERIFY(!QFileInfo::exists(home() + QStringLiteral("/.local/opt")));

    // --word adds the add-in key, --no-browser takes the browser entries away.
    QCOMPARE(run({QStringLiteral("--word"), QStringLiteral("--no-browser")}), 0);
    QVERIFY(store.keyExists(QLatin1String(integration::WordAddinKey)));
    QVERIFY(!store.keyExists(QLatin1String(integration::BrowserButtonKey)));
    // --remove: the key and the integration go, the user's files stay.
    QCOMPARE(run({QStringLiteral("--remove")}), 0);
    QVERIFY(!store.keyExists(ProductKey));
    QVERIFY(!store.keyExists(QLatin1String(integration::WordAddinKey)));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/test.txt")));
    // What the link name implies is refused with the install's own options.
    QCOMPARE(run({QStringLiteral("--folder"), home()}), 2);
    // The same mode chosen by option instead of by name refuses the install's options just as
    // well.
    QCOMPARE(runSetup(d.path(), {QStringLiteral("--integrate"), QStringLiteral("--accept-terms")})
                 .exitCode,
             2);
}

// The reader run from a distribution marked as installed for every user sets
// the user up at its first start, as setup would, keeping the user's
// settings; from any other distribution (the build's, a user's install) it
// writes nothing.
void SetupFlowTest::readerFirstStartSetsUpTheUserOnlyFromASystemInstall() {
    Distribution d;
    QVERIFY(d.ok());
    const QString data = GetDataFolder();
    // Fast settings, so the reader reads its text to the end and closes.
    TDisplaySettings fast = startupSettings();
    // Starts from the distribution's settings and changes only the four delays, so everything else
    // keeps its delivered value.
    const QByteArray defaults = readFile(d.file(QStringLiteral("tunes/ssread.dat")));
    // Protects the copy in the next line, which would run past the end of the settings' bytes if
    // the file were longer.
    QCOMPARE(static_cast<std::size_t>(defaults.size()), fast.bytes().size());
    std::copy(defaults.begin(), defaults.end(), fast.bytes().begin());
    fast.setSpeedDelay(0);
    fast.setDelayStop(0);
    fast.setDelayComma(0);
    fast.setDelayCapital(0);
    QVERIFY(writeFile(data + QStringLiteral("/ssread.dat"),
                      QByteArray(reinterpret_cast<const char*>(fast.bytes().data()),
                                 static_cast<qsizetype>(fast.bytes().size()))));
    const QString text = QDir(QDir::tempPath()).filePath(QStringLiteral("first-start.txt"));
    QVERIFY(writeFile(text, QByteArray("One two three.")));
    // One complete reader session. It is true only if the reader ended by itself with code 0
    // within 90 seconds, so what it writes at close is on disk when this returns.
    const auto read = [&]() {
        QProcess reader;
        reader.setProcessChannelMode(QProcess::ForwardedChannels);
        reader.start(d.file(QStringLiteral("program/tavrinexp")), {text});
        return reader.waitForFinished(90000) && reader.exitCode() == 0;
    };
    const KeyStore store;

    QVERIFY(read());
    // First start, without the marker: neither the product key's value nor the sample text may
    // appear.
    QVERIFY(!store.value(ProductKey, QStringLiteral("FileTvxBufer")));
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/test.txt")));

    // The only change between the first two starts is this marker file beside the program, so
    // whatever appears afterwards is due to it.
    QVERIFY(writeFile(d.file(QStringLiteral("program/system-install")), QByteArray("package\n")));
    QVERIFY(read());
    QCOMPARE(store.value(ProductKey, QStringLiteral("FilePath")),
             KeyValue::string(d.file(QStringLiteral("program/"))));
    QCOMPARE(store.value(ProductKey, QStringLiteral("FileTvxBufer")),
             KeyValue::string(data + QStringLiteral("/bufer.dat")));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/test.txt")));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/Help/tavrinex.html")));
    // The reader stored its settings at close: the user's own, not the default.
    QVERIFY(readFile(data + QStringLiteral("/ssread.dat")) !=
            readFile(d.file(QStringLiteral("tunes/ssread.dat"))));

    // Set up once: a user who moved the buffer file keeps it.
    QVERIFY(
        store.setString(ProductKey, QStringLiteral("FileTvxBufer"), QStringLiteral("/x/b.dat")));
    // The marker is still there. If this start set the user up again, the value would be back at
    // bufer.dat in the data folder.
    QVERIFY(read());
    QCOMPARE(store.value(ProductKey, QStringLiteral("FileTvxBufer")),
             KeyValue::string(QStringLiteral("/x/b.dat")));
}

// The test process needs no display of its own, so a core application is enough. The include after
// it is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SetupFlowTest)
#include "setup_flow_test.moc"
