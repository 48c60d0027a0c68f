#!/bin/sh
# Start-up to the first painted frame: the reader opening the sample text
# against a bare Qt window program, run alternately in the same run.
# usage: startup_bench.sh [BUILD_DIR] [RUNS]   (a Release build with benchmarks)
set -eu
build=$(cd "${1:-$(dirname "$0")/../build/release}" && pwd)
runs=${2:-20}
reader=$build/benchmarks/startup_bench_reader
baseline=$build/benchmarks/startup_bench_baseline
sample=$build/dist/texts/test.txt
top=$(mktemp -d "${TMPDIR:-/tmp}/tvxbench.XXXXXX")
trap 'rm -rf "$top"' EXIT INT TERM
mkdir -p "$top/home" "$top/config" "$top/data" "$top/runtime"
chmod 700 "$top/runtime"
# Private folders, so the reader finds no other reader and no user files.
export HOME="$top/home" XDG_CONFIG_HOME="$top/config" XDG_DATA_HOME="$top/data" \
       XDG_RUNTIME_DIR="$top/runtime"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

ms_of() { # runs the command, prints its wall time in ms
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
}
# One warm-up run each fills the page cache.
ms_of "$baseline" >/dev/null
ms_of "$reader" "$sample" >/dev/null
: >"$top/base"
: >"$top/reader"
i=0
while [ $i -lt "$runs" ]; do
    ms_of "$baseline" >>"$top/base"
    ms_of "$reader" "$sample" >>"$top/reader"
    i=$((i + 1))
done
median() { sort -n "$1" | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.1f", m / 1000 }'; }
b=$(median "$top/base")
r=$(median "$top/reader")
echo "runs: $runs (median wall time, process start to first painted frame)"
echo "baseline (bare Qt window): $b ms"
echo "reader with the sample text: $r ms"
awk -v r="$r" -v b="$b" 'BEGIN { printf "ratio: %.2f (goal: at most 1.30)\n", r / b }'
