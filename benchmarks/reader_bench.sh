#!/bin/sh
# The text reader on texts of code page 1251 sentences of 100 MB and 1 GB
# (the 1 GB one is the 100 MB one ten times over, made here and removed
# after), against `wc -l` on the same file measured in the same rounds:
#   index  - `tvxtool index` (open, sentence index, index.dat)   goal: <= 2 x wc -l
#   find   - `tvxtool find` of an absent phrase (open + search)   goal: <= 3 x wc -l
#   memory - peak RSS of `tvxtool index` on the text, above the same on an
#            empty file                              goal: <= 2 MB + 4 bytes per sentence
#   start-up - `tvxtool index` of an empty file (loading the program and its
#            libraries), for information: it is part of both times above
# Each size runs RUNS rounds (default 9) of wc -l, index, find and start-up
# one after another (and with BASE_DIR, the index and find of that build's
# tvxtool in the same rounds, outputs compared with this build's); the
# figures are the medians with the minimum and maximum, and the median of
# the rounds' ratios to wc -l. Exit status 1 when a goal is missed.
#
# usage: reader_bench.sh [BUILD_DIR [BASE_DIR]]   (Release builds; default $TVX_BUILD_DIR)
#        env: RUNS, SIZES_MB (default "100 1000"), KEEP=1 keeps the work folder
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-${TVX_BUILD_DIR:-}}
[ -n "$build" ] || { echo "usage: $0 BUILD_DIR [BASE_DIR]" >&2; exit 2; }
tool=$build/dist/program/tvxtool
[ -x "$tool" ] || { echo "no tvxtool in $build/dist/program" >&2; exit 2; }
baseTool=
if [ $# -ge 2 ]; then
    baseTool=$2/dist/program/tvxtool
    [ -x "$baseTool" ] || { echo "no tvxtool in $2/dist/program" >&2; exit 2; }
fi
runs=${RUNS:-9}
sizes=${SIZES_MB:-100 1000}

work=$(mktemp -d "${TMPDIR:-/tmp}/reader_bench.XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT INT TERM
base=$work/text100.txt
: >"$work/empty.txt"

# Sentences of 3 to 24 Russian words with commas, capitals, the three
# sentence ends, dialogue dashes and numbers, in paragraphs of CR LF lines.
python3 - "$base" 100 <<'EOF'
import random, sys
path, size = sys.argv[1], int(sys.argv[2]) * 1000 * 1000
random.seed(2026)
words = ("и в не на я он что с как а то это все она так его но ты к у же вы за бы по только ее мне "
         "было вот от меня еще нет о из ему теперь когда даже ну вдруг ли если уже или ни быть был "
         "него до вас нибудь опять уж вам ведь там потом себя ничего ей может они тут где есть надо "
         "ней для мы тебя их чем была сам чтоб без будто чего раз тоже себе под будет ж тогда кто "
         "этот того потому этого какой совсем ним здесь этом один почти мой тем чтобы нее сейчас "
         "были куда зачем всех никогда можно при наконец два об другой хоть после над больше тот "
         "через эти нас про всего них какая много разве три эту моя впрочем хорошо свою этой перед "
         "иногда лучше чуть том нельзя такой им более всегда конечно всю между время человек дело "
         "жизнь день рука работа слово место лицо друг глаз вопрос дом сторона страна мир случай "
         "голова ребенок сила конец вид система часть город отношение женщина деньги земля машина "
         "вода отец проблема час право нога решение дверь образ история власть закон война бог "
         "голос тысяча книга возможность результат ночь стол имя область статья число компания").split()
out = bytearray()
para = 0
while len(out) < size:
    n = random.randint(3, 24)
    ws = [random.choice(words) for _ in range(n)]
    for i in range(1, n - 1):
        if random.random() < 0.12:
            ws[i] += ","
    if random.random() < 0.05:
        ws.insert(random.randint(1, len(ws)), str(random.randint(1, 2026)))
    s = " ".join(ws)
    s = s[0].upper() + s[1:] + random.choice(".......!?")
    if random.random() < 0.08:
        s = "— " + s
    para += 1
    sep = "\r\n" if para % random.randint(3, 9) == 0 else " "
    out += (s + sep).encode("cp1251")
open(path, "wb").write(bytes(out[:size]))
EOF

peak_kb() {
    /usr/bin/time -f "%M" -o "$work/m" "$@" >/dev/null 2>&1
    cat "$work/m"
}

. "$here/bench_common.sh"
timed() { timed_run "$work/err" "$@"; } # "NAME SECONDS" on stdout

status=0
for mb in $sizes; do
    text=$work/text.txt
    rm -f "$text"
    n=$(( (mb + 99) / 100 ))
    i=0
    while [ $i -lt $n ]; do
        cat "$base" >>"$text"
        i=$((i + 1))
    done
    cat "$text" >/dev/null # into the page cache
    : >"$work/times"
    i=0
    while [ $i -lt "$runs" ]; do
        timed "wc-l" wc -l "$text" >>"$work/times"
        timed "index" "$tool" index "$text" >>"$work/times"
        timed "find" "$tool" find "$text" "отсутствующая в тексте фраза" >>"$work/times"
        timed "start-up" "$tool" index "$work/empty.txt" >>"$work/times"
        if [ -n "$baseTool" ]; then
            timed "base-index" "$baseTool" index "$text" >>"$work/times"
            timed "base-find" "$baseTool" find "$text" "отсутствующая в тексте фраза" >>"$work/times"
        fi
        i=$((i + 1))
    done
    if [ -n "$baseTool" ]; then
        # The same outputs and the same index.dat from both builds.
        "$tool" index "$text" >"$work/out"
        cp "$(dirname "$text")/index.dat" "$work/index.ours"
        "$baseTool" index "$text" | cmp -s - "$work/out" &&
            cmp -s "$(dirname "$text")/index.dat" "$work/index.ours" &&
            "$tool" find "$text" "отсутствующая в тексте фраза" >"$work/out" &&
            "$baseTool" find "$text" "отсутствующая в тексте фраза" | cmp -s - "$work/out" || {
            echo "the two builds' outputs differ" >&2
            exit 1
        }
        rm -f "$work/index.ours"
    fi
    sentences=$(( $("$tool" index "$text") + 1 ))
    text_kb=$(peak_kb "$tool" index "$text")
    empty_kb=$(peak_kb "$tool" index "$work/empty.txt")
    echo "text: $((n * 100)) MB, $sentences sentences; wall times of $runs rounds"
    python3 "$here/paired_stats.py" "$work/times" ms | tee "$work/stats"
    [ -z "$baseTool" ] || echo "base: outputs and index.dat identical to this build's"
    ix=$(awk '$1 == "index" { print $(NF - 4) }' "$work/stats")
    fd=$(awk '$1 == "find" { print $(NF - 4) }' "$work/stats")
    awk -v ix="$ix" -v fd="$fd" -v n="$sentences" -v tk="$text_kb" -v ek="$empty_kb" 'BEGIN {
        allow = 2048 + 4 * n / 1024
        extra = tk - ek
        printf "index / wc -l  %5.2f (goal <= 2)   %s\n", ix, ix <= 2 ? "ok" : "MISSED"
        printf "find / wc -l   %5.2f (goal <= 3)   %s\n", fd, fd <= 3 ? "ok" : "MISSED"
        printf "peak memory    %d KB on the text, %d KB on an empty file: +%d KB = %.2f bytes a sentence (goal <= %d KB)   %s\n",
               tk, ek, extra, extra * 1024 / n, allow, extra <= allow ? "ok" : "MISSED"
        exit (ix <= 2 && fd <= 3 && extra <= allow) ? 0 : 1
    }' || status=1
    rm -f "$text"
done
exit $status
