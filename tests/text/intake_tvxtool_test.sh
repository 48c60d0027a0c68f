#!/bin/sh
# tvxtool unicode, reverse, normalize and prepare, as scripts use them.
# $1: tvxtool. Runs in the private folders of run_isolated.sh.
set -u
tool=$1
fixtures="$TVX_SOURCE_DIR/tests/text/fixtures/intake"
work=$(mktemp -d "$TMPDIR/intake.XXXXXX")
data="$XDG_DATA_HOME/Velmarok/Tavrinex"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_file() { # FILE EXPECTED-PRINTF-FORMAT
    printf "$2" > "$work/expected"
    cmp -s "$1" "$work/expected" || fail "$1: $(od -c "$1" | head -5)"
}

# unicode: "Мир peace" with a byte-order mark.
printf '\377\376\034\0048\004@\004 \000p\000e\000a\000c\000e\000' > "$work/u.txt"
"$tool" unicode "$work/u.txt" "$work/m.txt" || fail "unicode exit $?"
expect_file "$work/m.txt" '#&002\314\350\360 #&001#&001peace\r\n'

# reverse and normalize.
printf 'ab cd ef\r\n' > "$work/r.txt"
"$tool" reverse "$work/r.txt" "$work/r2.txt" || fail "reverse exit $?"
expect_file "$work/r2.txt" ' ef cdab\r\n'
printf '  a   b\n\n\r\nc' > "$work/n.txt"
"$tool" normalize "$work/n.txt" "$work/n2.txt" || fail "normalize exit $?"
expect_file "$work/n2.txt" ' a b\r\nc\r\n'

# A missing IN: exit 1 and no OUT; wrong usage: exit 2.
for step in unicode reverse normalize; do
    "$tool" $step "$work/none" "$work/out-$step" 2>/dev/null
    [ $? -eq 1 ] || fail "$step of a missing file"
    [ -e "$work/out-$step" ] && fail "$step wrote OUT"
    "$tool" $step "$work/u.txt" 2>/dev/null
    [ $? -eq 2 ] || fail "$step usage"
done
"$tool" prepare 2>/dev/null
[ $? -eq 2 ] || fail "prepare usage"

# prepare: a text file and a word-processor document.
printf 'one   two\r\n\r\nthree\r\n' > "$work/plain.txt"
out=$("$tool" prepare "$work/plain.txt") || fail "prepare text exit $?"
[ "$out" = "$data/rbuferp.txt" ] || fail "prepare printed '$out'"
expect_file "$data/rbuferp.txt" 'one two\r\nthree\r\n'
[ -f "$data/index.dat" ] || fail "no index.dat"

# prepare of a kind intake cannot read: exit 1 with the message, the
# reader's file untouched.
cp "$data/rbuferp.txt" "$work/before"
printf 'PK\003\004' > "$work/book.djvu"
err=$("$tool" prepare "$work/book.djvu" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "unknown kind exit $rc"
case "$err" in *"Этот вид документов не поддерживается"*"$work/book.djvu"*) ;; *) fail "message '$err'" ;; esac
cmp -s "$data/rbuferp.txt" "$work/before" || fail "unknown kind changed the reader's file"

# prepare of books: an EPUB is read, a scanned PDF refused with its reason and
# the reader's file left as it was.
books="$fixtures/books"
out=$("$tool" prepare "$books/books3.epub") || fail "prepare epub exit $?"
[ "$out" = "$data/rbuferp.txt" ] || fail "prepare epub printed '$out'"
grep -q "$(printf '\250\353\352\340')" "$data/rbuferp.txt" || fail "no 'Ёлка' in the EPUB's text"
cp "$data/rbuferp.txt" "$work/before"
err=$("$tool" prepare "$books/scanned.pdf" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "scanned pdf exit $rc"
case "$err" in *"Не удалось преобразовать документ"*"scanned.pdf"*"нет текстового слоя"*) ;; *) fail "message '$err'" ;; esac
cmp -s "$data/rbuferp.txt" "$work/before" || fail "a refused book changed the reader's file"

# A program folder without the intake module (TvxIntake.so): books, pages and
# documents at a web address are refused with the reason, the reader's file
# left as it was; plain text is still read.
mkdir "$work/nomodule"
cp "$tool" "$work/nomodule/"
printf '<html><body><p>page</p></body></html>' > "$work/page.html"
for doc in "$books/books3.epub" "$work/page.html" "http://127.0.0.1:1/a.txt"; do
    err=$("$work/nomodule/tvxtool" prepare "$doc" 2>&1 >/dev/null)
    rc=$?
    [ $rc -eq 1 ] || fail "no module: $doc exit $rc"
    case "$err" in
        *"Не удалось загрузить модуль чтения книг и веб-страниц"*"$doc"*TvxIntake.so*) ;;
        *) fail "no module: $doc message '$err'" ;;
    esac
    cmp -s "$data/rbuferp.txt" "$work/before" || fail "no module: $doc changed the reader's file"
done
out=$("$work/nomodule/tvxtool" prepare "$work/plain.txt") || fail "no module: plain text exit $?"
expect_file "$data/rbuferp.txt" 'one two\r\nthree\r\n'

# normalize of a file that another program cuts while it is read: exit 1,
# no SIGBUS. A gigabyte of sparse zeros; the cut comes once tvxtool's
# descriptor on it has moved (or after a while, should it never move).
big=$(realpath "$work")/big.txt
truncate -s 1G "$big"
"$tool" normalize "$big" "$work/big.out" &
pid=$!
i=0
while kill -0 $pid 2>/dev/null && [ $i -lt 2000 ]; do
    pos=
    for fd in /proc/$pid/fd/*; do
        [ "$(readlink "$fd" 2>/dev/null)" = "$big" ] &&
            pos=$(awk '/^pos:/ { print $2 }' "/proc/$pid/fdinfo/${fd##*/}" 2>/dev/null)
    done
    if [ -n "$pos" ] && { [ "$pos" -gt 0 ] || [ $i -gt 20 ]; }; then
        truncate -s 4096 "$big"
        break
    fi
    i=$((i + 1))
done
wait $pid
rc=$?
[ $rc -eq 1 ] || fail "normalize of a file cut while read: exit $rc"
rm -f "$big" "$work/big.out"

# prepare of a sparse text over the reader's limit: refused at once, the
# reader's file untouched, no work file left.
cp "$data/rbuferp.txt" "$work/before"
truncate -s 3G "$work/huge.txt"
err=$(timeout 60 "$tool" prepare "$work/huge.txt" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "huge text exit $rc"
case "$err" in *"Документ слишком велик для чтения"*) ;; *) fail "message '$err'" ;; esac
cmp -s "$data/rbuferp.txt" "$work/before" || fail "huge text changed the reader's file"
ls "$data" | grep -q '\.......$' && fail "work files left: $(ls "$data")"
rm -f "$work/huge.txt"

# prepare: a web page served on 127.0.0.1, and a port where nobody listens.
if command -v python3 >/dev/null; then
    mkdir "$work/site"
    printf '<html><head><title>T</title></head><body><p>web   page</p><script>x</script></body></html>' \
        > "$work/site/page.html"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
    server=$!
    i=0
    until python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null; do
        i=$((i + 1)); [ $i -gt 100 ] && break; sleep 0.1
    done
    out=$("$tool" prepare "http://127.0.0.1:$port/page.html") || fail "prepare page exit $?"
    expect_file "$data/rbuferp.txt" 'web page\r\n'
    # Without the page reader's module (TvxPages.so) beside the intake
    # module, the page is refused and the reader's file left as it was;
    # books are still read.
    mkdir "$work/nopages"
    cp "$tool" "$(dirname "$tool")/TvxIntake.so" "$work/nopages/"
    cp "$data/rbuferp.txt" "$work/before"
    err=$("$work/nopages/tvxtool" prepare "http://127.0.0.1:$port/page.html" 2>&1 >/dev/null)
    rc=$?
    [ $rc -eq 1 ] || fail "no page module: exit $rc"
    case "$err" in *"Не удалось загрузить страницу"*"page.html"*) ;; *) fail "no page module: message '$err'" ;; esac
    cmp -s "$data/rbuferp.txt" "$work/before" || fail "no page module: the reader's file changed"
    "$work/nopages/tvxtool" prepare "$books/books3.epub" >/dev/null || fail "no page module: epub exit $?"
    kill "$server"
    wait "$server" 2>/dev/null

    # A server that sends one byte a second: prepare gives up once the
    # converter's time limit (2 s here) has passed.
    cat > "$work/slow.py" <<'PY'
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0))
s.listen(4)
print(s.getsockname()[1], flush=True)
while True:
    c, _ = s.accept()
    c.recv(65536)
    try:
        for b in b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>" + b"z" * 1000:
            c.send(bytes([b]))
            time.sleep(1)
    except OSError:
        pass
    c.close()
PY
    python3 "$work/slow.py" > "$work/slow.port" &
    slow=$!
    i=0
    until [ -s "$work/slow.port" ]; do i=$((i + 1)); [ $i -gt 100 ] && break; sleep 0.1; done
    "$tool" key ConverterTimeout 2
    err=$(timeout 60 "$tool" prepare "http://127.0.0.1:$(cat "$work/slow.port")/slow.html" 2>&1 >/dev/null)
    rc=$?
    [ $rc -eq 1 ] || fail "slow server exit $rc"
    case "$err" in *"Не удалось загрузить страницу"*) ;; *) fail "message '$err'" ;; esac
    "$tool" key ConverterTimeout 60
    kill "$slow"
    wait "$slow" 2>/dev/null
    err=$("$tool" prepare "http://127.0.0.1:$port/page.html" 2>&1 >/dev/null)
    [ $? -eq 1 ] || fail "closed port exit"
    case "$err" in *"Не удалось загрузить страницу"*) ;; *) fail "message '$err'" ;; esac
fi

if command -v soffice >/dev/null; then
    out=$("$tool" prepare "$fixtures/sample.odt") || fail "prepare odt exit $?"
    [ "$out" = "$data/rbuferp.txt" ] || fail "prepare odt printed '$out'"
    grep -q 'peace' "$data/rbuferp.txt" || fail "odt text missing"

    cp "$data/rbuferp.txt" "$work/before"
    err=$("$tool" prepare "$fixtures/corrupt.doc" 2>&1 >/dev/null)
    [ $? -eq 1 ] || fail "corrupt doc exit"
    case "$err" in *"Не удалось преобразовать документ"*corrupt.doc*) ;; *) fail "message '$err'" ;; esac
    cmp -s "$data/rbuferp.txt" "$work/before" || fail "corrupt doc changed the reader's file"

    mkdir "$work/emptypath"
    err=$(PATH="$work/emptypath" "$tool" prepare "$fixtures/sample.doc" 2>&1 >/dev/null)
    [ $? -eq 1 ] || fail "no soffice exit"
    case "$err" in *"Не найден конвертер документов (LibreOffice)"*) ;; *) fail "message '$err'" ;; esac
else
    echo "soffice is not installed: word-processor cases skipped"
fi

rm -rf "$work"
[ $failures -eq 0 ] && echo "all passed"
exit $failures
