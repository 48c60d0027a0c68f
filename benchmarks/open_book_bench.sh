#!/bin/sh
# Opening a 1.5 MB Russian book in each encoding the intake reads, against the
# same text already in the reader's own file, in paired runs of one session:
#   tvxtool prepare BOOK                      vs  tvxtool index READER-FILE
#   the reader's first painted frame with BOOK vs  with READER-FILE
# (READER-FILE: the book as intake wrote it, code page 1251 with markers).
# Each line: median, minimum and maximum wall time of RUNS pairs, in ms, and
# the ratio of the medians (goal: at most 1.5).
# With BASE_DIR (a baseline: another Release build), the same rounds also run
# that build's prepare, index and first frames, each build with a data folder
# of its own, and its reader's file and index.dat must be the same bytes.
# usage: open_book_bench.sh [BUILD_DIR] [RUNS] [BASE_DIR]   (Release builds with benchmarks)
# TVX_BENCH_ENCODINGS: the books to open (default: all of them).
set -eu
src=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$src/../build/release}" && pwd)
runs=${2:-9}
toolOf() { # BUILD: its tvxtool
    if [ -x "$1/dist/program/tvxtool" ]; then
        echo "$1/dist/program/tvxtool"
    else
        echo "$1/tools/tvxtool" # builds before the distribution layout
    fi
}
tool=$(toolOf "$build")
reader=$build/benchmarks/startup_bench_reader
base=
if [ -n "${3:-}" ]; then
    base=$(cd "$3" && pwd)
    baseTool=$(toolOf "$base")
    baseReader=$base/benchmarks/startup_bench_reader
fi
top=$(mktemp -d "${TMPDIR:-/tmp}/tvxbench.XXXXXX")
trap 'rm -rf "$top"' EXIT INT TERM
mkdir -p "$top/home" "$top/config" "$top/data" "$top/runtime" "$top/tmp"
chmod 700 "$top/runtime"
export HOME="$top/home" XDG_CONFIG_HOME="$top/config" XDG_DATA_HOME="$top/data" \
       XDG_RUNTIME_DIR="$top/runtime" TMPDIR="$top/tmp"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
w=$top/work
mkdir -p "$w"

python3 - "$w" <<'PY'
# Russian prose with a few Latin words, digits and signs, lines of about 70
# characters, paragraphs indented and parted by blank lines: 1.5 MB in code
# page 1251, written in every encoding the intake reads.
import sys
w = sys.argv[1]
words = ("Быстрое чтение - это навык, который можно развить упражнениями. Глаза "
         "охватывают строку целиком, а мысль следует за смыслом, не проговаривая слов. "
         "Ёлка, ёж и съешь же ещё этих мягких французских булок (да выпей чаю). "
         "Reading speed 2024 года выросла на 15%, см. главу 3; PDF-файл и tar-архив.").split()
lines, k = [], 0
size = 0
while size < 1536 * 1024:
    line = "    " if k % 40 == 0 else ""
    while len(line) < 70:
        line += words[(k * 7 + k // 5) % len(words)] + " "
        k += 1
    lines.append(line.rstrip())
    size += len(line) + 2
    if k % 97 < 8:
        lines.append("")
text = "\r\n".join(lines) + "\r\n"
for name, codec, bom in (("cp1251", "cp1251", b""), ("utf8", "utf-8", b""),
                         ("utf16", "utf-16-le", b"\xff\xfe"), ("utf16be", "utf-16-be", b"\xfe\xff"),
                         ("koi8r", "koi8-r", b""),
                         ("cp866", "cp866", b"")):
    with open(f"{w}/book.{name}.txt", "wb") as f:
        f.write(bom + text.encode(codec))
PY

ms_of() { # runs the command, prints its wall time in microseconds
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
}
stats() { # FILE: median min max in ms
    sort -n "$1" | awk '{ a[NR] = $1 } END {
        m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
        printf "%.1f %.1f %.1f", m / 1000, a[1] / 1000, a[NR] / 1000 }'
}
report() { # LABEL SUBJECT-FILE BASELINE-FILE
    set -- "$1" $(stats "$2") $(stats "$3")
    awk -v l="$1" -v m="$2" -v lo="$3" -v hi="$4" -v bm="$5" -v blo="$6" -v bhi="$7" 'BEGIN {
        printf "%-26s %8.1f [%7.1f %7.1f]  vs %8.1f [%7.1f %7.1f]  ratio %.2f\n",
               l, m, lo, hi, bm, blo, bhi, (bm > 0 ? m / bm : 0) }'
}

data="$XDG_DATA_HOME/Velmarok/Tavrinex"
baseHome=$top/basedata
baseData=$baseHome/Velmarok/Tavrinex
asBase() { # COMMAND...: run with the baseline's own data folder
    XDG_DATA_HOME=$baseHome "$@"
}
echo "runs: $runs pairs; median [min max] in ms; subject vs the reader's own file"
for enc in ${TVX_BENCH_ENCODINGS:-cp1251 utf8 utf16 utf16be koi8r cp866}; do
    book=$w/book.$enc.txt
    # The reader's own file for this book, kept apart from the one intake rewrites.
    own=$w/own.$enc
    mkdir -p "$own"
    "$tool" prepare "$book" >/dev/null
    cp "$data/rbuferp.txt" "$own/book.txt"
    ms_of "$tool" prepare "$book" >/dev/null
    ms_of "$tool" index "$own/book.txt" >/dev/null
    if [ -n "$base" ]; then
        asBase "$baseTool" prepare "$book" >/dev/null
        for f in rbuferp.txt index.dat; do
            cmp -s "$data/$f" "$baseData/$f" || {
                echo "$enc: $f differs from the baseline's" >&2
                exit 1
            }
        done
    fi
    : >"$w/p" ; : >"$w/i" ; : >"$w/fb" ; : >"$w/fo"
    : >"$w/bp" ; : >"$w/bi" ; : >"$w/bfb" ; : >"$w/bfo"
    i=0
    while [ $i -lt "$runs" ]; do
        ms_of "$tool" prepare "$book" >>"$w/p"
        ms_of "$tool" index "$own/book.txt" >>"$w/i"
        if [ -n "$base" ]; then
            ms_of asBase "$baseTool" prepare "$book" >>"$w/bp"
            ms_of asBase "$baseTool" index "$own/book.txt" >>"$w/bi"
        fi
        if [ -x "$reader" ]; then
            ms_of "$reader" "$book" >>"$w/fb"
            ms_of "$reader" "$own/book.txt" >>"$w/fo"
        fi
        if [ -n "$base" ] && [ -x "$baseReader" ]; then
            ms_of asBase "$baseReader" "$book" >>"$w/bfb"
            ms_of asBase "$baseReader" "$own/book.txt" >>"$w/bfo"
        fi
        i=$((i + 1))
    done
    report "prepare $enc" "$w/p" "$w/i"
    [ -n "$base" ] && report "  baseline prepare $enc" "$w/bp" "$w/bi"
    [ -x "$reader" ] && report "first frame $enc" "$w/fb" "$w/fo"
    [ -n "$base" ] && [ -x "$baseReader" ] && report "  baseline first frame" "$w/bfb" "$w/bfo"
    :
done
