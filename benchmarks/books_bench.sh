#!/bin/sh
# Books and papers in the intake against floors for reading them at all, in
# one run (median wall time of RUNS runs each, minimum and maximum beside it,
# and the median processor time):
#   tvxtool prepare of an EPUB of 1 MB of text  vs  unzip -p of it + xmllint --noout of its XHTML
#   tvxtool prepare of an FB2 of 1 MB of text   vs  xmllint --noout of it
#   tvxtool prepare of that FB2 in a ZIP        vs  unzip -p of it + xmllint --noout of the FB2
#   tvxtool prepare of a PDF of 1 MB of text    vs  bare pdftotext of it
# and, for the record, tvxtool's own start (--version).
# The EPUB and the PDF are made by LibreOffice from one Russian document.
# With BASE_DIR (another Release build, say of main before a change), that
# build's prepare is timed in the same rounds, and the reader's file and
# index.dat that both builds leave for each book here and for each book
# fixture of the tests are compared byte for byte (exit status 1 when any
# differs).
# usage: books_bench.sh [BUILD_DIR] [RUNS] [BASE_DIR]   (Release builds)
set -eu
src=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$src/../build/release}" && pwd)
runs=${2:-9}
tool=$build/dist/program/tvxtool
baseTool=
if [ $# -ge 3 ]; then
    baseTool=$(cd "$3" && pwd)/dist/program/tvxtool
    [ -x "$baseTool" ] || { echo "no tvxtool in $3/dist/program" >&2; exit 2; }
fi
top=$(mktemp -d "${TMPDIR:-/tmp}/tvxbooks.XXXXXX")
trap 'rm -rf "$top"' EXIT INT TERM
. "$src/bench_common.sh"
bench_private_home "$top"
w=$top/work
mkdir -p "$w"

python3 - "$w" <<'PY'
# About 1 MB of Russian prose in paragraphs, as an FB2 book and as a
# flat document for LibreOffice (a page break every 40 paragraphs, so the
# EPUB has many spine items).
import sys, html, random
w = sys.argv[1]
words = ("быстрое чтение текста это навык ёлка «слово» и в на глазами — № строка страница книга "
         "читатель видит сразу мысль предложение абзац глава смысл скорость внимание память "
         "упражнение тренировка взгляд поле зрения охват строки возврат назад понимание "
         "запоминание пересказ ключевые слова сокращение артикуляция внутренняя речь темп").split()
rand = random.Random(19)
paras, size = [], 0
while size < 1_000_000:
    s = " ".join(rand.choice(words) for n in range(60)).capitalize() + "."
    paras.append(s)
    size += len(s.encode("utf-8"))
body = "\n".join("<section><title><p>Глава %d</p></title>%s</section>" % (
    i // 40 + 1, "".join("<p>%s</p>" % html.escape(p) for p in paras[i:i + 40]))
    for i in range(0, len(paras), 40))
with open(w + "/book.fb2", "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<FictionBook xmlns="http://www.gribuser.ru/'
            'xml/fictionbook/2.0"><description><title-info><book-title>Книга</book-title>'
            '</title-info></description><body>%s</body></FictionBook>\n' % body)
ps = []
for i, p in enumerate(paras):
    style = ' text:style-name="PB"' if i % 40 == 0 and i else ""
    ps.append("<text:p%s>%s</text:p>" % (style, html.escape(p)))
with open(w + "/book.fodt", "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?><office:document '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
            'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
            'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">'
            '<office:automatic-styles><style:style style:name="PB" style:family="paragraph">'
            '<style:paragraph-properties fo:break-before="page"/></style:style>'
            '</office:automatic-styles><office:body><office:text>%s</office:text></office:body>'
            '</office:document>' % "".join(ps))
PY
(cd "$w" && zip -q -9 book.fb2.zip book.fb2)
soffice --headless "-env:UserInstallation=file://$top/profile" --convert-to epub \
    --outdir "$w" "$w/book.fodt" >/dev/null 2>&1
soffice --headless "-env:UserInstallation=file://$top/profile" --convert-to pdf \
    --outdir "$w" "$w/book.fodt" >/dev/null 2>&1
mkdir -p "$w/epub"
(cd "$w/epub" && unzip -q ../book.epub)
xhtml=$(find "$w/epub" -name '*.xhtml' | sort | tr '\n' ' ')

# Median, minimum and maximum wall time (ms) of RUNS runs of each shell
# command, then the median processor time (user + system, ms) of its
# processes and the median of the rounds' ratios to the second command's
# wall time, a line per command. The commands run in rounds, one run of each
# per round, so that a change of the machine's load falls on all alike; on a
# loaded machine the wall times swing, the processor times and the rounds'
# ratios less.
timed() {
    python3 - "$runs" "$@" <<'PY'
import resource, subprocess, sys, time
runs, commands = int(sys.argv[1]), sys.argv[2:]
walls, cpus = [[] for _ in commands], [[] for _ in commands]
for _ in range(runs):
    for k, command in enumerate(commands):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        subprocess.run(["sh", "-c", command], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        walls[k].append((time.monotonic() - start) * 1000)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus[k].append((after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000)
# The median of the rounds' ratios of each command's wall time to the
# second's (the floor): a round's commands saw about the same load.
floor = walls[1] if len(walls) > 1 else walls[0]
ratios = [sorted(a / max(b, 1e-9) for a, b in zip(w, floor)) for w in walls]
for w, c, r in zip(walls, cpus, ratios):
    w.sort()
    c.sort()
    print("%d %d %d %d %.2f" % (w[len(w) // 2], w[0], w[-1], c[len(c) // 2], r[len(r) // 2]))
PY
}
report() { # NAME COMMAND BASELINE-COMMAND GOAL [BASE-BUILD-COMMAND]
    name=$1 goal=$4 base=${5:-}
    if [ -n "$base" ]; then
        times=$(timed "$2" "$3" "$base")
    else
        times=$(timed "$2" "$3")
    fi
    floor=$(echo "$times" | sed -n 2p)
    echo "$name $(echo "$times" | sed -n 1p) $floor $goal" | awk '{ printf "%-8s prepare %4d ms (%d..%d) cpu %4d ms   floor %4d ms (%d..%d) cpu %4d ms   ratio %.2f, cpu %.2f, rounds %.2f (goal <= %s)\n", $1, $2, $3, $4, $5, $7, $8, $9, $10, $2 / ($7 > 0 ? $7 : 1), $5 / ($10 > 0 ? $10 : 1), $6, $12 }'
    [ -n "$base" ] || return 0
    echo "$name $(echo "$times" | sed -n 3p) $floor" | awk '{ printf "%-8s base    %4d ms (%d..%d) cpu %4d ms                                         ratio %.2f, cpu %.2f, rounds %.2f\n", $1, $2, $3, $4, $5, $2 / ($7 > 0 ? $7 : 1), $5 / ($10 > 0 ? $10 : 1), $6 }'
}
# The files `tvxtool prepare` leaves in the data folder (the reader's file,
# index.dat) for a document, copied into a folder: TOOL DOCUMENT FOLDER.
outputs() {
    rm -rf "$XDG_DATA_HOME" "$3"
    mkdir -p "$XDG_DATA_HOME" "$3"
    "$1" prepare "$2" >/dev/null 2>&1 || echo "refused" >"$3/status"
    find "$XDG_DATA_HOME" -type f -exec cp {} "$3/" \;
}
same=0
if [ -n "$baseTool" ]; then
    for d in "$w/book.epub" "$w/book.fb2" "$w/book.fb2.zip" "$w/book.pdf" \
        "$src"/../tests/text/fixtures/intake/books/*.epub \
        "$src"/../tests/text/fixtures/intake/books/books.pdf; do
        outputs "$tool" "$d" "$top/out"
        outputs "$baseTool" "$d" "$top/base"
        if diff -r "$top/out" "$top/base" >/dev/null; then
            echo "same output as the base build: $(basename "$d")"
        else
            echo "OUTPUT DIFFERS from the base build: $(basename "$d")"
            same=1
        fi
    done
fi
echo "sizes: FB2 $(wc -c < "$w/book.fb2") B, EPUB $(wc -c < "$w/book.epub") B, PDF $(wc -c < "$w/book.pdf") B ($(pdfinfo "$w/book.pdf" | awk '/^Pages:/ { print $2 }') pages)"
# tvxtool's own start (the libraries loaded, no document), part of every prepare.
echo "tvxtool --version $(timed "'$tool' --version" | awk '{ printf "%d ms (%d..%d) cpu %d ms", $1, $2, $3, $4 }')"
base() { [ -z "$baseTool" ] || echo "'$baseTool' prepare '$1'"; }
report EPUB "'$tool' prepare '$w/book.epub'" "unzip -p '$w/book.epub' >/dev/null && xmllint --noout $xhtml" 2 "$(base "$w/book.epub")"
report FB2 "'$tool' prepare '$w/book.fb2'" "xmllint --noout '$w/book.fb2'" 2 "$(base "$w/book.fb2")"
report FB2.ZIP "'$tool' prepare '$w/book.fb2.zip'" "unzip -p '$w/book.fb2.zip' >/dev/null && xmllint --noout '$w/book.fb2'" 2 "$(base "$w/book.fb2.zip")"
report PDF "'$tool' prepare '$w/book.pdf'" "pdftotext '$w/book.pdf' '$w/bare.txt'" 1.2 "$(base "$w/book.pdf")"
exit $same
