#!/bin/sh
# CPU use of the panel widget reading in real time (panel_cpu_bench), RUNS
# rounds. With a second build folder (a baseline: the same program built
# from an earlier commit) the two are run alternately within each round and
# the figures are given side by side: median, minimum and maximum of the
# reading phase and of the idle phase (shown, ticking, not reading), and the
# median of the per-round ratios to the baseline.
#
# usage: panel_cpu_bench.sh BUILD_DIR [BASELINE_BUILD_DIR]
#        env: RUNS (default 9), SECONDS_A_PHASE (default 6)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: $0 BUILD_DIR [BASELINE_BUILD_DIR]}
bench_in() {
    [ -x "$1/benchmarks/panel_cpu_bench" ] || { echo "no panel_cpu_bench in $1" >&2; exit 2; }
    echo "$1/benchmarks/panel_cpu_bench"
}
new=$(bench_in "$build")
base=
[ -z "${2:-}" ] || base=$(bench_in "$2")
runs=${RUNS:-9}
seconds=${SECONDS_A_PHASE:-6}

work=$(mktemp -d "${TMPDIR:-/tmp}/panel_cpu_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
# One run: "NAME PERCENT" lines for the reading and the idle phase.
run() {
    name=$1
    QT_QPA_PLATFORM=offscreen "$2" "$seconds" >"$work/out"
    reading=$(sed -n 's/^reading, one word a portion: *\([0-9.]*\)%.*/\1/p' "$work/out")
    idle=$(sed -n 's/^baseline (shown, ticking, not reading): *\([0-9.]*\)%.*/\1/p' "$work/out")
    [ -n "$reading" ] && [ -n "$idle" ] || { cat "$work/out" >&2; exit 1; }
    echo "$name $reading" >>"$work/reading"
    echo "$name $idle" >>"$work/idle"
}
: >"$work/reading"
: >"$work/idle"
i=0
while [ $i -lt "$runs" ]; do
    [ -z "$base" ] || run baseline "$base"
    run panel "$new"
    i=$((i + 1))
done
echo "panel 1920x1080, offscreen platform, one word a portion; % of one core, $seconds s a phase"
echo "reading:"
python3 "$here/paired_stats.py" "$work/reading" "%"
echo "idle (shown, ticking, not reading):"
python3 "$here/paired_stats.py" "$work/idle" "%"
