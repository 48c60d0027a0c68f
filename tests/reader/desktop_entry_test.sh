#!/bin/sh
# Checks the reader's desktop entry (the Debian package installs it; the
# package's own checks validate it in place): the program it starts with one
# file, its icon, and the document types offered under "Open with" (those
# intake reads).
set -eu
entry=$TVX_SOURCE_DIR/dist/tavrinexp.desktop
fail() { echo "FAIL: $*"; exit 1; }
[ -f "$entry" ] || fail "no desktop entry"
if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$entry") || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
fi
grep -qx 'Icon=tavrinex' "$entry" || fail "the icon is not the package's"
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
