#pragma once
// The registration of the native messaging host IEToTvx with the user's
// browsers: one manifest file per browser that names the host program by its
// absolute path and lets only our add-in start it.
//
// Places: Firefox ~/.mozilla/native-messaging-hosts, Chromium and Chrome
// $XDG_CONFIG_HOME/{chromium,google-chrome}/NativeMessagingHosts (the
// browsers' own profile folders; ~/.config by default). Nothing else of the
// browsers (settings, profiles) is touched.

#include <QByteArray>
#include <QString>
#include <vector>

namespace tvx::browser {

// The toolbar-button entry that setup writes: the host's "Exec", and the
// button's texts and pictures, which the host gives the add-in.
inline constexpr char ToolbarButtonKey[] =
    "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{6C1F3B52-9E47-4A0D-B83C-52E9A7D41F06}";

// The host's name, as the add-in asks for it.
inline constexpr char HostName[] = "velmarok.tavrinex.reader";
// Our add-in: the Chromium identifier follows from the public key in its
// manifest; the Firefox one is set in the manifest.
inline constexpr char ChromiumAddinId[] = "kckpfgjfnhgcohbenfcmgklbhchjeeof";
inline constexpr char FirefoxAddinId[] = "browser-addin@tavrinex.velmarok";
// In the program folder: the host, this registration program, the add-in
// unpacked for Chromium and packed for Firefox.
inline constexpr char HostProgram[] = "IEToTvx";
inline constexpr char RegistrationProgram[] = "CMIETvx";
inline constexpr char UnpackedAddinFolder[] = "browser-addin";
inline constexpr char AddinPackage[] = "tavrinex-addin.xpi";

enum class BrowserFamily { Chromium, Firefox };

struct ManifestPlace {
    QString folder;
    BrowserFamily family;
};

// The manifest folders of the current user; none when there is no home.
std::vector<ManifestPlace> hostManifestPlaces();
// HostName + ".json".
QString hostManifestFileName();
// The manifest for one browser family.
QByteArray hostManifest(BrowserFamily family, const QString& hostProgram);

// Writes the manifest into every place (making missing folders); true when
// all were written. `hostProgram` must be an absolute name.
bool writeHostManifests(const QString& hostProgram);
// Deletes our manifest from every place; true when none is left.
bool removeHostManifests();

// Writes the add-in's files (carried in this library) into `folder`, made
// when missing; a file already the same is not written again. True when all
// of them are there.
bool writeUnpackedAddin(const QString& folder);

} // namespace tvx::browser
