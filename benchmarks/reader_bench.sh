#!/bin/sh
# The text reader on a 100 MB text of code page 1251 sentences, against
# `wc -l` on the same file measured in the same run:
#   index  - `tvxtool index` (open, sentence index, index.dat)   goal: <= 3 x wc -l
#   find   - `tvxtool find` of an absent phrase (open + search)   goal: <= 4 x wc -l
#   memory - peak RSS of `tvxtool index` on the text, above the same on an
#            empty file                              goal: <= 2 MB + 4 bytes per sentence
#   start-up - `tvxtool index` of an empty file (loading the program and its
#            libraries), for information: it is part of both times above
# Each time is the median of RUNS runs (default 9), all in the same run of
# this script. Exit status 1 when a goal is missed.
#
# usage: reader_bench.sh [BUILD_DIR]   (a Release build; default $TVX_BUILD_DIR)
#        env: RUNS, SIZE_MB (default 100), KEEP=1 keeps the work folder
set -eu

build=${1:-${TVX_BUILD_DIR:-}}
[ -n "$build" ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
tool=$build/dist/program/tvxtool
[ -x "$tool" ] || { echo "no tvxtool in $build/dist/program" >&2; exit 2; }
runs=${RUNS:-9}
size_mb=${SIZE_MB:-100}

work=$(mktemp -d "${TMPDIR:-/tmp}/reader_bench.XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT INT TERM
text=$work/text.txt
: >"$work/empty.txt"

# Sentences of 3 to 24 Russian words with commas, capitals, the three
# sentence ends, dialogue dashes and numbers, in paragraphs of CR LF lines.
python3 - "$text" "$size_mb" <<'EOF'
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

# Median elapsed seconds of `runs` runs of the command (nanosecond clock).
median() {
    i=0
    while [ $i -lt "$runs" ]; do
        start=$(date +%s%N)
        "$@" >/dev/null 2>"$work/err" || {
            cat "$work/err" >&2
            exit 1
        }
        end=$(date +%s%N)
        echo $((end - start))
        i=$((i + 1))
    done | sort -n | awk '{v[NR]=$1} END {printf "%.4f\n", v[int((NR+1)/2)] / 1e9}'
}

peak_kb() {
    /usr/bin/time -f "%M" -o "$work/m" "$@" >/dev/null 2>&1
    cat "$work/m"
}

cat "$text" >/dev/null # into the page cache
wc_s=$(median wc -l "$text")
index_s=$(median "$tool" index "$text")
find_s=$(median "$tool" find "$text" "отсутствующая в тексте фраза")
empty_s=$(median "$tool" index "$work/empty.txt")
sentences=$(( $("$tool" index "$text") + 1 ))
text_kb=$(peak_kb "$tool" index "$text")
empty_kb=$(peak_kb "$tool" index "$work/empty.txt")

awk -v wc="$wc_s" -v ix="$index_s" -v fd="$find_s" -v es="$empty_s" -v n="$sentences" \
    -v tk="$text_kb" -v ek="$empty_kb" -v mb="$size_mb" 'BEGIN {
    allow = 2048 + 4 * n / 1024
    extra = tk - ek
    printf "text: %d MB, %d sentences; median of the runs\n", mb, n
    printf "wc -l          %6.3f s\n", wc
    printf "tvxtool index  %6.3f s  %5.2f x wc -l  (goal <= 3)   %s\n", ix, ix / wc, ix / wc <= 3 ? "ok" : "MISSED"
    printf "tvxtool find   %6.3f s  %5.2f x wc -l  (goal <= 4)   %s\n", fd, fd / wc, fd / wc <= 4 ? "ok" : "MISSED"
    printf "start-up       %6.3f s  %5.2f x wc -l  (tvxtool index of an empty file)\n", es, es / wc
    printf "peak memory    %d KB on the text, %d KB on an empty file: +%d KB (goal <= %d KB)   %s\n",
           tk, ek, extra, allow, extra <= allow ? "ok" : "MISSED"
    exit (ix / wc <= 3 && fd / wc <= 4 && extra <= allow) ? 0 : 1
}'
