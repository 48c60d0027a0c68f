#!/bin/sh
# tvxtool bookmarks: exact output, raw bytes, exit codes.
set -u
tool=$1
fail=0
check() { # check NAME EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
        fail=1
    fi
}
dir=$(mktemp -d)
tab=$(printf '\t')

# Two bookmarks, a deleted one between; a caption in code page 1251 (bytes
# C3 EB E0 E2 E0, "Глава"), a comment with the codes 1 and 3, an ISO date and
# one that cannot be read.
printf 'del=0\tposition=1200\tcaption=\303\353\340\342\340\ttext=Some text\tcomment=a\001b\003c\tdatetime=2026-12-21T14:30:05\r\n' >"$dir/b.txt"
printf 'del=True\tposition=5\tcaption=gone\n' >>"$dir/b.txt"
printf 'datetime=2001-02-03 04:05:06\tdel=0\tposition=7\tcaption=x\ttext=y\tcomment=' >>"$dir/b.txt"
"$tool" bookmarks "$dir/b.txt" >"$dir/out"
check "exit 0" "0" "$?"
printf '0\t1200\t\303\353\340\342\340\tSome text\ta\001b\003c\t2026-12-21 14:30:05\n1\t7\tx\ty\t\t2001-02-03 04:05:06\n' >"$dir/want"
cmp -s "$dir/want" "$dir/out" || { echo "FAIL listing"; od -c "$dir/out"; fail=1; }

printf 'del=0\tposition=3\tdatetime=never\n' >"$dir/now.txt"
today=$(date +%Y-%m-%d)
case "$("$tool" bookmarks "$dir/now.txt")" in
"0${tab}3${tab}${tab}${tab}${tab}${today} "*) ;;
*) echo "FAIL a date that cannot be read is now"; fail=1 ;;
esac

check "missing file prints nothing" "" "$("$tool" bookmarks "$dir/none.txt")"
"$tool" bookmarks "$dir/none.txt" >/dev/null
check "missing file exits 0" "0" "$?"
: >"$dir/empty.txt"
check "empty file prints nothing" "" "$("$tool" bookmarks "$dir/empty.txt")"

mkdir "$dir/folder"
err=$("$tool" bookmarks "$dir/folder" 2>&1 >/dev/null)
check "unreadable file exits 1" "1" "$?"
case "$err" in *folder*) ;; *) echo "FAIL error names the file: $err"; fail=1 ;; esac
check "nothing printed for it" "" "$("$tool" bookmarks "$dir/folder" 2>/dev/null)"

"$tool" bookmarks 2>/dev/null
check "no FILE is bad usage" "2" "$?"
"$tool" bookmarks a b 2>/dev/null
check "two FILEs are bad usage" "2" "$?"

rm -rf "$dir"
exit $fail
