#!/bin/sh
# Installs the build into a private prefix and checks the reader's desktop
# entry: the program it starts with one file, and the document types offered
# under "Open with" (those intake reads).
set -eu
build=$1
prefix=$TMPDIR/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/tavrinexp.desktop
fail() { echo "FAIL: $*"; exit 1; }
[ -x "$prefix/bin/tavrinexp" ] || fail "no program installed"
[ -f "$entry" ] || fail "no desktop entry installed"
grep -qx 'Type=Application' "$entry" || fail "not an application entry"
grep -qx 'Exec=tavrinexp %f' "$entry" || fail "Exec must pass one file"
mimes=$(sed -n 's/^MimeType=//p' "$entry")
for type in text/plain text/html application/xhtml+xml application/msword application/rtf text/rtf \
            application/x-php application/epub+zip application/x-fictionbook+xml \
            application/x-zip-compressed-fb2 application/pdf application/gzip application/x-bzip \
            application/x-xz; do
    case ";$mimes" in
        *";$type;"*) ;;
        *) fail "MimeType lacks $type" ;;
    esac
done
echo "desktop entry ok"
