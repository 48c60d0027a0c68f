#!/bin/sh
# Installs every Debian 12 package the build, the tests and the programs need.
set -eu
packages="build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 libqt6network6 libqt6test6 qt6-qpa-plugins libgl-dev
  libxml2-dev libxml2-utils libuchardet-dev zlib1g-dev libbz2-dev libzip-dev libarchive-dev poppler-utils unzip zip
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core dbus xvfb xauth
  clang-14 libclang-rt-14-dev libfuzzer-14-dev clang-format clang-tidy
  libreoffice-writer-nogui python3 time python3-uno libreoffice-script-provider-python
  desktop-file-utils xdg-utils qt6-translations-l10n tmux
  chromium firefox-esr
  dpkg-dev lintian appstream file"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
