/*
 * Carries out an install, a removal and the first-start setup of a user as fixed sequences of
 * steps on folders, the key store and the desktop. runMainFlow settles the target folder, copies
 * the files, writes the product key, calls integrate and then makes the shortcuts; runInPlaceFlow
 * and setUpFirstStart use the same helpers with the distribution's own program folder. The order
 * matters, because later steps run, load or look for files that earlier ones copied. Nothing is
 * rolled back when a step ends the flow early. Paths are joined as plain text, so it counts which
 * folder names end in "/".
 */
#include "setup/install_flow.h"

#include "common/data_folders.h"
#include "common/product_key.h"
#include "common/translation.h"
#include "platform/folders.h"
#include "platform/key_store.h"
#include "platform/process.h"
#include "setup/file_copy.h"
#include "setup/integration/browser_integration.h"
#include "setup/integration/word_integration.h"
#include "setup/reader_window.h"
#include "setup/shortcuts.h"
#include "tools/cmietvx/host_manifests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace tvx::setup {
namespace {

// The shop's address file of a distribution that sells the program: an
// Internet shortcut ("[InternetShortcut]", "URL=...") in the program folder.
const QString ShopFileName = QStringLiteral("shop.url");

// Expected in the user's help folder, which installUserFiles fills; both the help shortcut and
// openHelp build their path from it.
const QString HelpFileName = QStringLiteral("tavrinex.html");
const QString IconFileName = QStringLiteral("tavrinex.png");

// CMIETvx writes a few small files; a hung one must not hold setup up.
constexpr int CmieTvxTimeoutMs = 30'000;

QString translated(const char* russian) {
    return TranslateText(QString::fromUtf8(russian));
}

// What the user does once so that a browser shows the add-in: setup may not
// change a browser's settings or profiles itself.
QString browserAddinSteps(const QString& programFolder) {
    // Each arg() belongs to the translated() just before it and runs after the translation, so a
    // translated text must keep its %1 or the path is lost. The add-in names are appended
    // directly, which needs programFolder to end in "/".
    return translated("Чтобы кнопка появилась в браузере, подключите дополнение один раз.") +
           QLatin1Char('\n') +
           translated(
               "Chromium: откройте страницу chrome://extensions, включите \"Режим разработчика\", "
               "нажмите \"Загрузить распакованное расширение\" и выберите папку %1.")
               .arg(programFolder + QLatin1String(browser::UnpackedAddinFolder)) +
           QLatin1Char('\n') +
           translated(
               "Firefox ESR принимает дополнение без подписи только после изменения настройки: "
               "откройте страницу about:config, задайте xpinstall.signatures.required значение "
               "false, затем на странице about:addons выберите \"Установить дополнение из "
               "файла\" и укажите файл %1.")
               .arg(programFolder + QLatin1String(browser::AddinPackage));
}

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

// "/" alone is kept, since dropping it would leave an empty name. "/srv/dist/" becomes
// "/srv/dist"; of several final slashes just one goes.
QString withoutFinalSlash(QString folder) {
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// Gives an empty text when the file cannot be opened or its section has no address;
// createShortcuts then leaves out the shop link.
QString shopAddress(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Lines "URL=..." of the [InternetShortcut] section; the first counts.
    bool inSection = false;
    // A line that starts with "[" switches inSection on or off, so a URL line of another section
    // is passed over. trimmed() also takes off a carriage return at the line's end, and mid(4)
    // drops the four characters of "URL=": "URL= abc" gives "abc".
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inSection =
                line.compare(QStringLiteral("[InternetShortcut]"), Qt::CaseInsensitive) == 0;
        else if (inSection && line.startsWith(QStringLiteral("URL="), Qt::CaseInsensitive))
            return line.mid(4).trimmed();
    }
    return {};
}

ShortcutTarget programTarget(const QString& programFolder, const QString& name) {
    return {
        programFolder + name, {}, withoutFinalSlash(programFolder), programFolder + IconFileName};
}

// Runs after the program files are in place, because the entries made depend on what exists in
// programFolder.
void createShortcuts(const QString& programFolder, const QString& helpFolder) {
    const QString description = QStringLiteral("Tavrinex");
    // With tavrinex present, that program gets a group and a desktop shortcut; without it the
    // group entry starts tavrinexp and no desktop shortcut is made. runMainFlow picks the program
    // to start by the same test, so the two must change together.
    const bool hasTrainer = exists(programFolder + QStringLiteral("tavrinex"));
    CreateGroupShortcut(programTarget(programFolder, hasTrainer ? QStringLiteral("tavrinex")
                                                                : QStringLiteral("tavrinexp")),
                        description, translated("Открыть Tavrinex"));
    if (exists(programFolder + QStringLiteral("tavrinexs")))
        CreateGroupShortcut(programTarget(programFolder, QStringLiteral("tavrinexs")), description,
                            translated("Открыть Tavrinex (стандарт)"));
    if (const QString address = shopAddress(programFolder + ShopFileName); !address.isEmpty())
        createGroupLink(address, description, translated("Купить программу Tavrinex"));
    if (hasTrainer)
        CreateDesktopShortcut(programTarget(programFolder, QStringLiteral("tavrinex")),
                              translated("Тренажер скорочтения Tavrinex"));
    // The page is handed to xdg-open as an argument, so the desktop's own setting decides which
    // program shows it.
    const QString help = helpFolder + QLatin1Char('/') + HelpFileName;
    CreateGroupShortcut(
        {QStringLiteral("xdg-open"), {help}, helpFolder, programFolder + IconFileName}, description,
        translated("Справка к программе =Тренажер скорочтения Tavrinex="));
}

// 5c-g: the user's files from the distribution `source`.
void installUserFiles(const QString& source, const CopyStatus& status) {
    // Callers make sure that GetDataFolder() is not empty before they come here: with an empty
    // name the first target would be "/test.txt" in the root folder. `source` comes without a
    // final slash, since each name appended to it starts with one.
    const QString data = GetDataFolder();
    copyFile(source + QStringLiteral("/program/test.txt"), data + QStringLiteral("/test.txt"),
             Overwrite::Replace);
    // A repeated install keeps the user's settings this way, while test.txt above is renewed each
    // time.
    copyFile(source + QStringLiteral("/tunes/ssread.dat"), data + QStringLiteral("/ssread.dat"),
             Overwrite::KeepExisting);
    CopyFolderTree(source + QStringLiteral("/texts/"), GetPersonalFolder() + QLatin1Char('/'),
                   status);
    CopyFolderTree(source + QStringLiteral("/url/"), GetUrlFolder() + QLatin1Char('/'), status);
    CopyFolderTree(source + QStringLiteral("/help/"), GetHelpFolder() + QLatin1Char('/'), status);
}

// 6: the values the product key's writers write, in their order, as one
// change of the store (each writer alone makes its own).
void writeProductKey(const QString& programFolder) {
    const auto text = [](const QString& t) { return KeyValue::string(t); };
    // programFolder is stored with its final slash, and TempPath is given one here to match. For
    // "/home/u/Oml/TavrinexNew/" FileTvxExe becomes "/home/u/Oml/TavrinexNew/tavrinex". These are
    // names only: whether the programs exist is not checked.
    KeyStore().setValues(
        QLatin1String(ProductKeyPath),
        {{QStringLiteral("FilePath"), text(programFolder)},
         {QStringLiteral("TempPath"), text(GetTempFolder() + QLatin1Char('/'))},
         {QStringLiteral("FileTvxExe"), text(programFolder + QStringLiteral("tavrinex"))},
         {QStringLiteral("FileTvxWExe"), text(programFolder + QStringLiteral("tavrinexp"))},
         {QStringLiteral("FileTvxIEExe"), text(programFolder + QStringLiteral("tavrinexp"))},
         {QStringLiteral("FileTvxBufer"), text(GetDataFolder() + QStringLiteral("/bufer.dat"))}});
}

// 7-8: the word processor (the distribution's library removes an earlier
// registration) and the web browser. True when the word processor runs and
// must be restarted to show the add-in.
bool integrate(const InstallChoices& choices, const QString& source, const QString& programFolder) {
    bool restartWordProcessor = false;
    // A choice that is off is not merely skipped: the else branch takes away what an earlier
    // install registered, and the browser part below does the same. The results of the calls are
    // not examined, so a failed registration does not stop the flow.
    if (choices.word && !choices.remove) {
        integration::RegisterWordAddin();
        integration::RegisterWordAddinServer(programFolder);
        restartWordProcessor = integration::wordProcessorRunning();
    } else {
        integration::UnregisterWordAddin();
        integration::UnregisterWordAddinServer(source + QStringLiteral("/program"));
    }
    if (choices.browser && !choices.remove) {
        // The helper's full name also settles where the button's pictures are looked for, namely
        // in the helper's folder.
        integration::RegisterBrowserButton(programFolder + QStringLiteral("IEToTvx"));
        // Waited for (within a bound), so that the add-in folder and the host
        // manifests that the browser steps name exist once setup reports them.
        runProgram(programFolder + QStringLiteral("CMIETvx"), {}, CmieTvxTimeoutMs);
        // Must stay before RegisterBrowserMenu: the new entry points to the same script page, so
        // with "Tavrinex" in its translated name it would be deleted right after it was written.
        integration::RemoveOldBrowserMenus();
        integration::RegisterBrowserMenu(programFolder + QStringLiteral("TavrineJS.htm"));
    } else {
        integration::UnregisterBrowserButton();
        integration::UnregisterBrowserMenu();
    }
    return restartWordProcessor;
}

// The flow for a distribution whose "program" folder is the program folder.
FlowResult runInPlaceFlow(const InstallChoices& choices, const QString& source, InstallUi& ui) {
    const QString programFolder = source + QStringLiteral("/program/");
    // Removal copies nothing, so it needs neither the program folder nor the data folder checked.
    if (!choices.remove) {
        if (!QFileInfo(programFolder).isDir()) {
            ui.showError(QStringLiteral("Внимание!"),
                         translated("В папке программы установки нет папки \"program\" с файлами "
                                    "программы. Запустите установку из папки дистрибутива.") +
                             QStringLiteral("\n") + source);
            return FlowResult::Failed;
        }
        if (GetDataFolder().isEmpty()) {
            ui.showError(QStringLiteral("Внимание!"),
                         translated("Не найдена папка данных пользователя."));
            return FlowResult::Failed;
        }
        installUserFiles(source, [&ui](const QString& text) { ui.showStatus(text); });
        writeProductKey(programFolder);
    } else {
        DeleteProductKey();
    }
    // This flow has no closing question to carry the restart notice, so it goes out as a status
    // text after those of the copies.
    if (integrate(choices, source, programFolder))
        ui.showStatus(
            translated("Перезапустите LibreOffice, чтобы в нем появилась кнопка Tavrinex."));
    return FlowResult::Done;
}

} // namespace

bool setUpFirstStart(const QString& programFolder) {
    // The marker limits this to distributions installed for every user. A buffer file name shows
    // that the user is set up already; writeProductKey stores one as FileTvxBufer.
    if (!QFileInfo::exists(programFolder + QLatin1String(SystemInstallMarker)) ||
        !ReadBufferFileName().isEmpty())
        return false;
    // canonicalFilePath resolves ".." and links and gives an empty text for a path that does not
    // exist. "/usr/share/x/program/" leads to "/usr/share/x", without the final slash, as
    // installUserFiles needs it.
    const QString source = QFileInfo(programFolder + QStringLiteral("..")).canonicalFilePath();
    if (source.isEmpty() || GetDataFolder().isEmpty())
        return false;
    try {
        // The product key comes last on purpose: when a folder cannot be made, the exception
        // leaves before writeProductKey, no buffer file name is recorded and a later start can try
        // again.
        installUserFiles(source, {});
        writeProductKey(programFolder);
        return true;
    } catch (const FolderError&) {
        return false; // the data folder's folders could not be made
    }
}

QString chosenFolder(const QString& field, const QString& startFolder) {
    QString folder = field.trimmed();
    // Tested before the relative case below, which would turn an empty field into startFolder
    // itself.
    if (folder.isEmpty())
        return {};
    // mid(1) drops just the "~" and keeps the slash: with the home folder "/home/u", "~/apps/"
    // becomes "/home/u/apps/" and, cleaned below, "/home/u/apps". A form such as "~other/x" is not
    // expanded and counts as a relative name.
    if (folder == QLatin1String("~") || folder.startsWith(QStringLiteral("~/")))
        folder = QDir::homePath() + folder.mid(1);
    if (!QDir::isAbsolutePath(folder))
        folder = QDir(startFolder).absoluteFilePath(folder);
    return withoutFinalSlash(QDir::cleanPath(folder));
}

QString programFolderFor(const QString& folder) {
    // The root keeps its slash in chosenFolder, so it is replaced by an empty text here: "/" gives
    // "/Oml/TavrinexNew/" and not a name with two slashes in front.
    return (folder == QLatin1String("/") ? QString() : folder) +
           QStringLiteral("/Oml/TavrinexNew/");
}

FlowResult closeRunningReaders(InstallUi& ui) {
    // Each round searches afresh, so several open readers are asked about and closed one by one. A
    // window that is still there after closeReaderWindow is found and asked about again; only a No
    // or a search without a find ends the loop.
    for (;;) {
        // The edition with the trainer's title first, then the document reader.
        QString title = ReaderTitleTrainer;
        std::optional<RemoteWindow> window = FindReaderWindow(title);
        QString question =
            translated("Закройте программу Tavrinex и продолжите установку. Выполнить?");
        if (!window) {
            // title changes together with window, because closeReaderWindow below is given both.
            title = ReaderTitleDocuments;
            window = FindReaderWindow(title);
            question = translated(
                "Закройте программу Tavrinex и продолжите установку. Продолжить установку?");
        }
        if (!window)
            return FlowResult::Done;
        if (!ui.ask(Question::CloseReader, translated("Внимание, программа открыта!"), question))
            return FlowResult::Stopped;
        closeReaderWindow(*window, title);
    }
}

FlowResult runMainFlow(const InstallChoices& choices, const QString& startFolder, InstallUi& ui) {
    const QString source = withoutFinalSlash(startFolder);
    // The block covers the in-place flow too, so a FolderError from any helper ends as a message
    // and Failed instead of leaving this function.
    try {
        if (choices.inPlace)
            return runInPlaceFlow(choices, source, ui);
        // 1. The chosen folder.
        const QString folder = chosenFolder(choices.folder, source);
        if (folder.isEmpty()) {
            ui.showError(QStringLiteral("Внимание!"),
                         translated("Укажите папку для установки программы."));
            return FlowResult::Failed;
        }
        // Comes before the folder question and mkpath, so a start from the wrong place leaves no
        // new folder behind.
        if (!choices.remove && !QFileInfo(source + QStringLiteral("/program")).isDir()) {
            ui.showError(QStringLiteral("Внимание!"),
                         translated("В папке программы установки нет папки \"program\" с файлами "
                                    "программы. Запустите установку из папки дистрибутива.") +
                             QStringLiteral("\n") + source);
            return FlowResult::Failed;
        }
        // 2. A folder that is not there is made on a Yes.
        if (!exists(folder) &&
            !ui.ask(Question::CreateFolder, QStringLiteral("Внимание!"),
                    translated("Папка") + QStringLiteral(" \"") + folder + QStringLiteral("\" ") +
                        translated("не существует! Создать ее?")))
            return FlowResult::Stopped;
        // 3. The program folder with every missing level.
        const QString programFolder = programFolderFor(folder);
        // mkpath also succeeds when the folder is already there, so installing over an earlier
        // copy passes.
        if (!QDir().mkpath(programFolder)) {
            ui.showError(QStringLiteral("Внимание!"),
                         translated("Не удалось создать папку программы:") + QLatin1Char(' ') +
                             programFolder);
            return FlowResult::Failed;
        }
        // 4. The terms.
        if (!choices.remove && !ui.acceptTerms())
            return FlowResult::Stopped;

        // 5. The files.
        if (!choices.remove) {
            // Checked before the first copy, so that no program files are copied for a user whose
            // own files could not follow.
            if (GetDataFolder().isEmpty()) {
                ui.showError(QStringLiteral("Внимание!"),
                             translated("Не найдена папка данных пользователя."));
                return FlowResult::Failed;
            }
            const CopyStatus status = [&ui](const QString& text) { ui.showStatus(text); };
            CopyProgramFiles(source + QStringLiteral("/program/"), programFolder, status);
            installUserFiles(source, status);
        }

        // 6. The product key.
        if (choices.remove)
            DeleteProductKey();
        else
            writeProductKey(programFolder);

        // 7-8. The word processor and the web browser.
        const bool restartWordProcessor = integrate(choices, source, programFolder);

        // 9. Shortcuts; the start question and the help.
        if (choices.remove) {
            RemoveProgramGroup();
            RemoveDesktopShortcut();
            return FlowResult::Done;
        }
        const QString helpFolder = GetHelpFolder();
        createShortcuts(programFolder, helpFolder);
        // The notices are joined in front of the start question, so the user gets them in one
        // dialog: first the restart line if it applies, then the browser steps.
        QString installed = translated("Программа установлена!") + QStringLiteral("  ");
        if (restartWordProcessor)
            installed +=
                translated("Перезапустите LibreOffice, чтобы в нем появилась кнопка Tavrinex.") +
                QStringLiteral("  ");
        if (choices.browser)
            installed += browserAddinSteps(programFolder) + QStringLiteral("\n\n");
        // A No skips only the start; the help opens either way and the flow still ends as Done.
        if (ui.ask(Question::StartReader, translated("Внимание!"),
                   installed + translated("Запустить программу?"))) {
            const bool hasTrainer = exists(programFolder + QStringLiteral("tavrinex"));
            ui.startReader(programFolder +
                           (hasTrainer ? QStringLiteral("tavrinex") : QStringLiteral("tavrinexp")));
        }
        ui.openHelp(helpFolder + QLatin1Char('/') + HelpFileName);
        // 10.
        return FlowResult::Done;
    } catch (const FolderError& error) {
        ui.showError(QStringLiteral("Внимание!"), QString::fromStdString(error.what()));
        return FlowResult::Failed;
    }
}

} // namespace tvx::setup
