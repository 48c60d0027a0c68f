#!/bin/sh
# Intake against its baselines, in one run (best of RUNS wall times each):
#   tvxtool unicode on 50 MB of UTF-16   vs  iconv -f UTF-16LE -t CP1251 of the same file
#   tvxtool normalize on 100 MB of text  vs  wc -l of the same file
#   tvxtool prepare of a 60 MB web page  vs  xmllint --html building its tree (peak memory, time)
# and intake_bench (UnicodeToMarkedText in memory, MB/s); and in DOC_RUNS
# rounds (default 9), each the bare soffice conversion then tvxtool prepare
# of the same document, their medians with the minimum and maximum and the
# median of the rounds' ratios:
#   tvxtool prepare of a small DOC and of a 1.5 MB one  vs  the bare soffice conversion of each
# usage: intake_bench.sh [BUILD_DIR] [RUNS]   (a Release build with benchmarks)
#        env: DOC_RUNS
set -eu
src=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$src/../build/release}" && pwd)
runs=${2:-5}
tool=$build/dist/program/tvxtool
[ -x "$tool" ] || tool=$build/tools/tvxtool # builds before the distribution layout
top=$(mktemp -d "${TMPDIR:-/tmp}/tvxbench.XXXXXX")
trap 'rm -rf "$top"' EXIT INT TERM
. "$src/bench_common.sh"
bench_private_home "$top"
w=$top/work
mkdir -p "$w"

best_ms() { # best wall time of RUNS runs of the command, in ms
    best=""
    i=0
    while [ $i -lt "$runs" ]; do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        t=$(( (end - start) / 1000000 ))
        if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
        i=$((i + 1))
    done
    echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

python3 - "$w" <<'PY'
# Prose: lines of about 70 characters with single spaces and CR LF, each
# paragraph indented by four spaces and followed by a blank line; Russian
# with Latin words, dashes and quotes.
import sys
w = sys.argv[1]
words = ["Быстрое", "чтение", "текста,", "reading", "speed", "—", "это", "навык.", "Ёлка",
         "(test)", "2024", "«слово»", "и", "в", "на", "глазами"]
lines, k = [], 0
for p in range(12):
    line = "    "
    for n in range(5):
        while len(line) < 70:
            line += words[(k * 7 + k // 3) % len(words)] + " "
            k += 1
        lines.append(line.rstrip())
        line = ""
    lines.append("")
text = "\r\n".join(lines) + "\r\n"
u = text.encode("utf-16-le")
with open(w + "/u16.txt", "wb") as f:
    f.write(b"\xff\xfe" + u * (50 * 2**20 // len(u)))
a = text.encode("cp1251")
with open(w + "/a.txt", "wb") as f:
    f.write(a * (100 * 2**20 // len(a)))
# A page of 60 MB: paragraphs of the same prose with inline markup.
para = "".join("<p>" + l.replace(" reading ", " <b>reading</b> ") + "</p>\n" for l in lines if l)
with open(w + "/page.htm", "w", encoding="utf-8") as f:
    f.write("<html><head><meta charset=utf-8><title>t</title></head><body>")
    f.write(para * (60 * 2**20 // len(para.encode("utf-8"))))
    f.write("</body></html>")
# A book-sized document too: the prose again, about 1.5 MB as a DOC, so that
# the comparison is not one of two office start-ups alone.
with open(w + "/book.fodt", "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
            'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">'
            '<office:body><office:text>\n')
    body = "".join("<text:p>" + l.strip() + "</text:p>\n" for l in lines if l)
    f.write(body * (700 * 1024 // len(text)))
    f.write("</office:text></office:body></office:document>\n")
PY
for doc in "$src/../tests/text/fixtures/intake/sample.fodt" "$w/book.fodt"; do
    soffice --headless -env:UserInstallation="file://$top/bare-profile" --convert-to doc \
        --outdir "$w" "$doc" >/dev/null 2>&1 || true
done

echo "== in-process: UnicodeToMarkedText in memory, NormalizeTextFile file to file (100 MB)"
TVX_BENCH_TEXT="$w/a.txt" "$build/benchmarks/intake_bench" --benchmark_format=console 2>/dev/null |
    grep BM_

echo "== tvxtool unicode (50 MB UTF-16) vs iconv UTF-16LE -> CP1251"
t_iconv=$(best_ms sh -c "iconv -c -f UTF-16LE -t CP1251 '$w/u16.txt' > '$w/iconv.out'")
t_ours=$(best_ms "$tool" unicode "$w/u16.txt" "$w/ours.out")
echo "iconv: ${t_iconv} ms  tvxtool unicode: ${t_ours} ms  ratio: $(ratio "$t_ours" "$t_iconv")"

echo "== tvxtool normalize (100 MB) vs wc -l"
t_wc=$(best_ms wc -l "$w/a.txt")
t_norm=$(best_ms "$tool" normalize "$w/a.txt" "$w/n.out")
echo "wc -l: ${t_wc} ms  tvxtool normalize: ${t_norm} ms  ratio: $(ratio "$t_norm" "$t_wc")"

# One timed run into the rounds file; a failed run ends the benchmark.
timed() { timed_run "$top/err" "$@" >>"$top/rounds"; }
for doc in sample book; do
    echo "== tvxtool prepare ($doc.doc) vs bare soffice conversion"
    if [ -f "$w/$doc.doc" ]; then
        echo "$doc.doc: $(wc -c <"$w/$doc.doc") bytes; ${DOC_RUNS:-9} rounds"
        mkdir -p "$w/bare"
        # The reader's profile is made by a first prepare; both then run warm.
        prepared=$("$tool" prepare "$w/$doc.doc")
        echo "the reader's file: $(wc -c <"$prepared") bytes"
        : >"$top/rounds"
        i=0
        while [ $i -lt "${DOC_RUNS:-9}" ]; do
            timed soffice soffice --headless -env:UserInstallation="file://$top/bare-profile" \
                --convert-to 'txt:Text (encoded):UNICODE,CRLF' --outdir "$w/bare" "$w/$doc.doc"
            timed prepare "$tool" prepare "$w/$doc.doc"
            i=$((i + 1))
        done
        python3 "$src/paired_stats.py" "$top/rounds" ms
    else
        echo "soffice is not installed or failed: skipped"
    fi
done

echo "== tvxtool prepare (60 MB page) vs xmllint --html: peak memory and time"
peak() { # "KB s" of one run
    /usr/bin/time -f '%M %e' -o "$top/peak" "$@" >/dev/null 2>&1 || true
    cat "$top/peak"
}
if command -v xmllint >/dev/null; then
    set -- $(peak xmllint --html --noout "$w/page.htm")
    x_kb=$1 x_s=$2
    set -- $(peak "$tool" prepare "$w/page.htm")
    o_kb=$1 o_s=$2
    echo "xmllint: ${x_kb} KB ${x_s} s  tvxtool prepare: ${o_kb} KB ${o_s} s  memory ratio: $(ratio "$o_kb" "$x_kb")"
else
    echo "xmllint is not installed: skipped"
fi
