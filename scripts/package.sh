#!/bin/sh
# Builds the Debian package build/package/package/tavrinex_<version>_<arch>.deb
# with CPack's DEB generator (preset "package": a release build with Debian's
# build flags, no tests), then checks it unless --no-check is given:
#   - lintian: no errors (its warnings and overridden tags are printed);
#   - desktop-file-validate and appstreamcli validate on the packaged files;
#   - the package's contents, links, dependencies and recommendations;
#   - from the package unpacked with dpkg-deb -x: tvxtool --version, the
#     reader offscreen on the sample text to its end (its first start sets
#     the user up), and tavrinex-setup adding the user's integration.
# A check whose tool is missing is skipped with the reason; the build itself
# needs dpkg-dev (scripts/install-deps.sh installs everything).
set -eu
cd "$(dirname "$0")/.."
check=yes
[ "${1:-}" = "--no-check" ] && check=no

skip() { echo "package: skipped: $*"; }
failures=0
fail() {
    echo "package: FAIL: $*" >&2
    failures=$((failures + 1))
}

for tool in dpkg-shlibdeps dpkg-deb; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        skip "$tool is missing (dpkg-dev); scripts/install-deps.sh installs it"
        exit 0
    fi
done

# Debian's hardening flags, as a package build would use them.
cflags="" cxxflags="" ldflags=""
if command -v dpkg-buildflags >/dev/null 2>&1; then
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    ldflags=$(dpkg-buildflags --get LDFLAGS)
fi
cmake --preset package -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build --preset package -j "${TVX_JOBS:-$(nproc)}"
rm -f build/package/package/*.deb
(cd build/package && cpack -G DEB >/dev/null)
deb=$(ls build/package/package/tavrinex_*.deb)
echo "package: $deb"
[ "$check" = yes ] || exit 0

work=$(mktemp -d "${TMPDIR:-/tmp}/tavrinex-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- lintian -----------------------------------------------------------------
if command -v lintian >/dev/null 2>&1; then
    # Errors fail; warnings and information are shown, overridden tags counted.
    # (--show-overrides makes overridden errors fail its status: the E: lines tell.)
    lintian --display-info --show-overrides "$deb" >"$work/lintian" 2>&1 || true
    if grep -q '^E: ' "$work/lintian" || ! grep -q '^O: ' "$work/lintian"; then
        fail "lintian reports errors (or did not run)"
    fi
    grep -v '^[ON]: ' "$work/lintian" | grep -v 'running with root privileges' |
        sed 's/^/package: lintian: /' || true
    echo "package: lintian: $(grep -c '^O: ' "$work/lintian") overridden:" \
        "$(grep '^O: ' "$work/lintian" | cut -d' ' -f3 | sort -u | tr '\n' ' ')"
else
    skip "lintian is missing"
fi

# --- contents and control fields --------------------------------------------
dpkg-deb -c "$deb" | awk '{ print $6, $7, $8 }' >"$work/contents"
for path in ./opt/velmarok/tavrinex/setup ./opt/velmarok/tavrinex/readme.txt \
    ./opt/velmarok/tavrinex/program/tavrinexp ./opt/velmarok/tavrinex/program/tvxtool \
    ./opt/velmarok/tavrinex/program/TvxTLT.so ./opt/velmarok/tavrinex/program/TvxIntake.so \
    ./opt/velmarok/tavrinex/program/TvxPages.so \
    ./opt/velmarok/tavrinex/program/system-install \
    ./opt/velmarok/tavrinex/tunes/ssread.dat ./opt/velmarok/tavrinex/texts/test.txt \
    ./opt/velmarok/tavrinex/help/tavrinex.html ./opt/velmarok/tavrinex/url/index.html \
    ./usr/share/applications/tavrinexp.desktop \
    ./usr/share/icons/hicolor/48x48/apps/tavrinex.png \
    ./usr/share/icons/hicolor/128x128/apps/tavrinex.png \
    ./usr/share/icons/hicolor/scalable/apps/tavrinex.svg \
    ./usr/share/metainfo/com.velmarok.tavrinex.metainfo.xml \
    ./usr/share/man/man1/tavrinexp.1.gz ./usr/share/man/man1/tvxtool.1.gz \
    ./usr/share/man/ru/man1/tavrinexp.1.gz ./usr/share/man/ru/man1/tvxtool.1.gz \
    ./usr/share/doc/tavrinex/copyright ./usr/share/doc/tavrinex/changelog.gz; do
    grep -q "^$path\( \|$\)" "$work/contents" || fail "the package lacks $path"
done
for link in tavrinexp:program/tavrinexp tvxtool:program/tvxtool tavrinex-setup:setup; do
    grep -qx "./usr/bin/${link%%:*} -> /opt/velmarok/tavrinex/${link#*:}" "$work/contents" ||
        fail "/usr/bin/${link%%:*} is not a link to /opt/velmarok/tavrinex/${link#*:}"
done
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
for dep in libqt6widgets6 libqt6network6 libxml2 libc6 qt6-qpa-plugins libarchive13; do
    case ", $depends" in
        *", $dep"*) ;;
        *) fail "Depends lacks $dep: $depends" ;;
    esac
done
for rec in libreoffice-writer qt6-translations-l10n; do
    case "$recommends" in
        *"$rec"*) ;;
        *) fail "Recommends lacks $rec: $recommends" ;;
    esac
done

# --- the unpacked package -----------------------------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root"
if command -v desktop-file-validate >/dev/null 2>&1; then
    out=$(desktop-file-validate "$root/usr/share/applications/tavrinexp.desktop" 2>&1) ||
        fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
else
    skip "desktop-file-validate is missing"
fi
if command -v appstreamcli >/dev/null 2>&1; then
    if ! appstreamcli validate --no-net --no-color \
        "$root/usr/share/metainfo/com.velmarok.tavrinex.metainfo.xml" >"$work/appstream" 2>&1 ||
        grep -q '^[EW]:' "$work/appstream"; then
        fail "appstreamcli validate: $(cat "$work/appstream")"
    fi
    sed 's/^/package: appstream: /' "$work/appstream"
else
    skip "appstreamcli is missing (appstream)"
fi

# A user of its own, as the tests have.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
dist=$root/opt/velmarok/tavrinex
program=$dist/program

version=$("$program/tvxtool" --version | head -n 1)
[ "$version" = "tvxtool (Tavrinex) $(dpkg-deb -f "$deb" Version)" ] ||
    fail "tvxtool --version gives '$version'"

# The reader on the sample text to its end: fast settings written first (the
# first start keeps a user's settings file), then the reader's first start
# sets up the rest as an install would.
data=$XDG_DATA_HOME/Velmarok/Tavrinex
mkdir -p "$data"
"$program/tvxtool" settings "$dist/tunes/ssread.dat" --set SpeedDelay=0 --set DelayStop=0 \
    --set DelayStopNewLine=0 --set DelayComma=0 --set DelayCapital=0 \
    --out "$data/ssread.dat" >/dev/null
if ! QT_QPA_PLATFORM=offscreen timeout 120 "$program/tavrinexp" "$dist/texts/test.txt" \
    >"$work/reader.log" 2>&1; then
    fail "the reader did not read the sample text to its end: $(cat "$work/reader.log")"
fi
[ "$("$program/tvxtool" key FilePath)" = "$program/" ] ||
    fail "the first start wrote no FilePath for the package's program folder"
[ "$("$program/tvxtool" key FileTvxBufer)" = "$data/bufer.dat" ] ||
    fail "the first start wrote no FileTvxBufer"
[ -f "$data/test.txt" ] && [ -f "$data/Help/tavrinex.html" ] ||
    fail "the first start copied no user files"
cmp -s "$data/ssread.dat" "$dist/tunes/ssread.dat" &&
    fail "the first start replaced the user's settings file"

# The intake module beside the programs loads: a page and a compressed text
# are read (the reader's file then holds their words in code page 1251); the
# programs themselves load none of the libraries only the module needs.
printf '<html><head><meta charset="utf-8"></head><body><p>Модуль страницы</p></body></html>' \
    >"$work/page.html"
printf 'Модуль архива\n' | iconv -t CP1251 | gzip >"$work/text.txt.gz"
for doc in page.html:"$(printf '\314\356\344\363\353\374 \361\362\360\340\355\350\366\373')" \
    text.txt.gz:"$(printf '\314\356\344\363\353\374 \340\360\365\350\342\340')"; do
    if ! out=$("$program/tvxtool" prepare "$work/${doc%%:*}" 2>&1); then
        fail "the intake module did not read ${doc%%:*}: $out"
    elif ! grep -q "${doc#*:}" "$out"; then
        fail "the text of ${doc%%:*} is not in the reader's file $out"
    fi
done
for binary in tavrinexp tvxtool; do
    needed=$(readelf -d "$program/$binary" | grep NEEDED || true)
    for lib in libxml2 libQt6Network libzip libarchive libuchardet; do
        case "$needed" in *"$lib"*) fail "$binary loads $lib at start-up" ;; esac
    done
done

# tavrinex-setup: the user's integration with the package's program folder.
ln -s "$dist/setup" "$work/tavrinex-setup"
if ! QT_QPA_PLATFORM=offscreen "$work/tavrinex-setup" >"$work/setup.log" 2>&1; then
    fail "tavrinex-setup failed: $(cat "$work/setup.log")"
fi
grep -q "Exec=s:$program/IEToTvx" "$XDG_CONFIG_HOME/Velmarok/registry.ini" ||
    fail "tavrinex-setup added no browser integration for $program"
# Setup has waited for CMIETvx, so its host manifests are there now.
manifest=$XDG_CONFIG_HOME/chromium/NativeMessagingHosts/velmarok.tavrinex.reader.json
grep -q "\"path\": *\"$program/IEToTvx\"" "$manifest" 2>/dev/null ||
    fail "CMIETvx wrote no host manifest naming $program/IEToTvx"
[ -d "$HOME/.local/opt" ] && fail "tavrinex-setup copied the programs"
# The program folder is not the user's: the unpacked add-in the browser steps
# name comes with the package.
[ -f "$program/browser-addin/manifest.json" ] ||
    fail "the package carries no unpacked add-in in $program/browser-addin"

if [ "$failures" -ne 0 ]; then
    echo "package: $failures check(s) failed" >&2
    exit 1
fi
echo "package: all checks passed"
