#!/bin/sh
# tvxtool index, words, chunks and find on small code page 1251 texts: the
# exact output, the exit status and index.dat.
set -u
tool=$TVX_PROGRAM_DIR/tvxtool
work=$(mktemp -d "${TMPDIR:-/tmp}/reader_commands.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work" || exit 1
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# check NAME EXPECTED-STATUS EXPECTED-OUTPUT-FILE COMMAND...: stdout byte for byte and the status.
check() {
    name=$1 status=$2 expected=$3
    shift 3
    "$@" >out.txt 2>err.txt
    got=$?
    [ "$got" = "$status" ] || fail "$name: status $got, expected $status ($(cat err.txt))"
    cmp -s out.txt "$expected" || {
        fail "$name: output differs"
        od -c out.txt | head -20 >&2
    }
}

# Code page 1251: "Раз. Два"
printf '\320\340\347. \304\342\340' >two.txt
# "Один. Два три. Четыре пять шесть. Семь."
printf '\316\344\350\355. \304\342\340 \362\360\350. \327\345\362\373\360\345 \357\377\362\374 \370\345\361\362\374. \321\345\354\374.' >four.txt
# "#&002абв" and "абв"
printf '#&002\340\341\342' >marked.txt
printf '\340\341\342' >plain.txt
: >empty.txt

# index: LastIndex, and index.dat beside the text.
printf '1\n' >exp
check "index" 0 exp "$tool" index two.txt
printf '\0\0\0\0\4\0\0\0\10\0\0\0' >exp.dat
cmp -s index.dat exp.dat || fail "index.dat of two.txt"
printf '%s\n' -1 >exp
check "index of an empty text" 0 exp "$tool" index empty.txt
printf '\0\0\0\0' >exp.dat
cmp -s index.dat exp.dat || fail "index.dat of an empty text"

# words: refills give empty words; the tail of the text ran into the zero fill.
printf '+\t4\n+\320\340\347.\t4\n+\t1003\n+\304\342\340\t1003\n-\t1003\n' >exp
check "words" 0 exp "$tool" words two.txt
printf -- '-\t0\n' >exp
check "words of an empty text" 0 exp "$tool" words empty.txt

# chunks: the marker goes before every run; a shorter rest goes out whole.
"$tool" chunks marked.txt >out.txt 2>err.txt || fail "chunks: status $?"
head -n 4 out.txt >got
printf '+\t1\n+#&002\340\t1\n+#&002\341\t1\n+#&002\342\t1\n' >exp
cmp -s got exp || fail "chunks: first lines"
[ "$(sed -n 5p out.txt)" = "+#&002 	1" ] || fail "chunks: the spaces of the tail"
[ "$(tail -n 1 out.txt)" = "-" ] || fail "chunks: last line"
[ "$(wc -l <out.txt)" -eq 996 ] || fail "chunks: $(wc -l <out.txt) lines, expected 996"
"$tool" chunks plain.txt --count 2 --charset 177 >out.txt 2>err.txt || fail "chunks --charset: status $?"
head -n 3 out.txt >got
printf '+\t2\n+#&003\340\341\t2\n+#&003\342 \t2\n' >exp
cmp -s got exp || fail "chunks --charset 177"
"$tool" chunks plain.txt --count 1000 >out.txt 2>err.txt || fail "chunks --count 1000: status $?"
printf '+\t1000\n+\340\341\342' >exp
printf '%999s' '' | cut -c4- | tr -d '\n' >>exp
printf '\t999\n-\n' >>exp
cmp -s out.txt exp || fail "chunks: a rest shorter than the count"
printf -- '-\n' >exp
check "chunks of an empty text" 0 exp "$tool" chunks empty.txt

# find: each press searches on from the block it moved to.
printf '2\t0\n3\t1\n2\t0\n' >exp
check "find --new, three presses" 0 exp "$tool" find four.txt "пять" --new --presses 3
printf '3\t1\n3\t1\n' >exp
check "find in the last sentence" 0 exp "$tool" find four.txt "Семь" --presses 2
printf '3\t1\n' >exp
check "find of an absent phrase" 0 exp "$tool" find four.txt "нет"
printf '0\t1\n' >exp
check "find in an empty text" 0 exp "$tool" find empty.txt "x"
: >exp
check "find with no presses" 0 exp "$tool" find four.txt "пять" --presses 0

# A file the reader cannot open: the message on stderr, nothing printed, no index.dat.
mkdir sub
for command in index words chunks; do
    check "$command of a missing file" 1 exp "$tool" $command sub/missing.txt
    grep -q 'Файл не существует или его нельзя открыть!' err.txt || fail "$command: message"
done
check "find in a missing file" 1 exp "$tool" find sub/missing.txt "x"
[ ! -e sub/index.dat ] || fail "index.dat written for a missing file"
check "index of a folder" 1 exp "$tool" index sub
check "index without a name" 1 exp "$tool" index ""
grep -q 'Не задано имя файла!' err.txt || fail "message for an empty name"

# Bad usage.
check "index without FILE" 2 exp "$tool" index
check "index with two files" 2 exp "$tool" index two.txt two.txt
check "find without PHRASE" 2 exp "$tool" find two.txt
check "unknown option" 2 exp "$tool" words two.txt --fast
check "count 0" 2 exp "$tool" chunks two.txt --count 0
check "count not a number" 2 exp "$tool" chunks two.txt --count x
check "charset out of range" 2 exp "$tool" chunks two.txt --charset 256
check "presses without a value" 2 exp "$tool" find two.txt x --presses

[ "$failures" -eq 0 ] || exit 1
echo "all reader commands as expected"
