#!/bin/sh
# `tvxtool simulate` of 1,000,000 ticks (the reading loop without a window:
# fetch, pacing with the recent-word ring, layout on the measuring surface)
# over the distribution's texts repeated to 8 MB, so that the text lasts all
# the ticks. With a second build folder (a baseline: the same program built
# from an earlier commit) the two are run alternately, RUNS rounds, and their
# outputs must be identical byte for byte.
#
# The ratio printed is baseline / tvxtool: how many times faster this build is.
#
# usage: simulate_bench.sh BUILD_DIR [BASELINE_BUILD_DIR]
#        env: RUNS (default 9), TICKS (default 1000000), KEEP=1 keeps the work folder
# Exit status 1 when the outputs differ or a run fails.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: $0 BUILD_DIR [BASELINE_BUILD_DIR]}
# The program folder of the distribution, or tools/ of an older build.
tool_in() {
    for t in "$1/dist/program/tvxtool" "$1/tools/tvxtool"; do
        [ -x "$t" ] && { echo "$t"; return; }
    done
    echo "no tvxtool in $1" >&2
    exit 2
}
tool=$(tool_in "$build")
base=
[ -z "${2:-}" ] || base=$(tool_in "$2")
runs=${RUNS:-9}
ticks=${TICKS:-1000000}

work=$(mktemp -d "${TMPDIR:-/tmp}/simulate_bench.XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT INT TERM
python3 - "$here/../dist/texts" "$work/text.txt" <<'PY'
import pathlib, sys
parts = [p.read_bytes() for p in sorted(pathlib.Path(sys.argv[1]).rglob("*.txt"))]
out = bytearray()
while len(out) < 8_000_000:
    for p in parts:
        out += p + b"\r\n"
pathlib.Path(sys.argv[2]).write_bytes(out)
PY

# One run: its seconds on stdout, its output in $work/out.NAME.
run() {
    name=$1
    shift
    start=$(date +%s%N)
    "$@" simulate "$work/text.txt" --ticks "$ticks" >"$work/out.$name"
    end=$(date +%s%N)
    echo "$name $(( end - start ))e-9"
}
: >"$work/times"
i=0
while [ $i -lt "$runs" ]; do
    run tvxtool "$tool" >>"$work/times"
    [ -z "$base" ] || run baseline "$base" >>"$work/times"
    if [ -n "$base" ] && ! cmp -s "$work/out.baseline" "$work/out.tvxtool"; then
        echo "the outputs differ" >&2
        exit 1
    fi
    i=$((i + 1))
done
echo "tvxtool simulate, $ticks ticks, $(wc -l <"$work/out.tvxtool") lines of output; wall time"
python3 "$here/paired_stats.py" "$work/times" ms
[ -z "$base" ] || echo "outputs identical byte for byte in every round"
