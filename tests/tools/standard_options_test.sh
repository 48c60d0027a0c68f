#!/bin/sh
# --help and --version of tvxtool, tavrinexp and setup as GNU programs give them: on standard output, exit
# status 0, nothing on standard error; the help in Russian, or in English
# through the translation library beside the program; a failed write is
# exit status 1. The reader answers them without a window or a lock.
set -u
version=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/options.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $1" >&2
    failures=$((failures + 1))
}

# check NAME PROGRAM OPTION LANG FIRST-LINE
check() {
    name=$1 program=$2 option=$3 lang=$4 first=$5
    LANG=$lang LANGUAGE= LC_ALL= "$program" "$option" >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 0 ] || fail "$name: exit status $status"
    [ -s "$work/err" ] && fail "$name: standard error: $(cat "$work/err")"
    got=$(head -n 1 "$work/out")
    [ "$got" = "$first" ] || fail "$name: first line '$got', expected '$first'"
}

for program in "$TVX_DIST_DIR/program/tvxtool" "$TVX_DIST_DIR/program/tavrinexp" \
    "$TVX_DIST_DIR/setup"; do
    p=$(basename "$program")
    case $p in
        tvxtool) ru='КОМАНДА [АРГУМЕНТЫ]' en='COMMAND [ARGUMENTS]' ;;
        tavrinexp) ru='[ФАЙЛ | СЛОВО]' en='[FILE | WORD]' ;;
        setup) ru='[ПАРАМЕТРЫ]' en='[OPTIONS]' ;;
    esac
    check "$p --version" "$program" --version ru_RU.UTF-8 "$p (Tavrinex) $version"
    grep -q '^Copyright (C) ' "$work/out" || fail "$p --version: no copyright line"
    check "$p --help" "$program" --help ru_RU.UTF-8 "Использование: $p $ru"
    grep -q -- '--version' "$work/out" || fail "$p --help: --version not listed"
    check "$p --help in English" "$program" --help en_US.UTF-8 "Usage: $p $en"
    if LANG=C "$program" --help >/dev/full 2>/dev/null; then
        fail "$p --help to a full disk reports success"
    fi
done

# Every command of tvxtool is in its help.
"$TVX_PROGRAM_DIR/tvxtool" --help >"$work/help"
for command in read prepare settings key index words chunks find simulate unicode reverse normalize bookmarks; do
    grep -q "^  .*\\b$command\\b" "$work/help" || fail "tvxtool --help does not list $command"
done

# Under the Debian package's link name setup gives the same help.
ln -s "$TVX_DIST_DIR/setup" "$work/tavrinex-setup"
"$work/tavrinex-setup" --help | grep -q -- '--integrate' || fail "tavrinex-setup --help"

# The reader answered without taking its lock or writing the key store.
[ -e "$XDG_CONFIG_HOME/Velmarok/registry.ini" ] && fail "the reader wrote the key store"
ls "$XDG_RUNTIME_DIR" | grep -q . && fail "the reader left files in the runtime folder: $(ls "$XDG_RUNTIME_DIR")"

[ "$failures" -eq 0 ]
