#!/bin/sh
# Installs the packages, builds the programs and starts the reader on the
# bundled sample text, set up as an installed user would have it.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev -j "$(nproc)"
build=build/dev
# The programs and the translation library stand together in the
# distribution's "program" folder, as they do once installed.
program=$build/dist/program

# The data folder, as the programs find it: $XDG_DATA_HOME when it is an
# absolute path, else ~/.local/share; then Velmarok/Tavrinex.
case "${XDG_DATA_HOME:-}" in
    /*) appdata=$XDG_DATA_HOME ;;
    *) appdata=$HOME/.local/share ;;
esac
data=$appdata/Velmarok/Tavrinex
mkdir -p "$data"

# What setup does at install: the default settings file, never over the
# user's own, and the name of the hand-over buffer file in the product key.
if [ ! -e "$data/ssread.dat" ] && [ -f "$build/dist/tunes/ssread.dat" ]; then
    cp "$build/dist/tunes/ssread.dat" "$data/ssread.dat"
fi
if [ -z "$("$program/tvxtool" key FileTvxBufer)" ]; then
    "$program/tvxtool" key FileTvxBufer "$data/bufer.dat"
fi

# Without a display the reader still reads the text to its end and closes,
# on Qt's offscreen platform.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: no display found; reading on the offscreen platform" >&2
    export QT_QPA_PLATFORM=offscreen
fi
exec "$program/tavrinexp" "$PWD/$build/dist/texts/test.txt"
