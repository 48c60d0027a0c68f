#!/bin/sh
# setup --install of the whole distribution into an empty HOME against cp -a
# of the same tree, run alternately in the same run; each run in fresh folders.
# usage: setup_install_bench.sh [BUILD_DIR] [RUNS]   (the distribution folder
# BUILD_DIR/dist; a Release build: cmake --preset release)
set -eu
build=$(cd "${1:-$(dirname "$0")/../build/release}" && pwd)
runs=${2:-20}
dist=$build/dist
[ -x "$dist/setup" ] || { echo "no distribution at $dist" >&2; exit 2; }
top=$(mktemp -d "${TMPDIR:-/tmp}/tvxbench.XXXXXX")
trap 'rm -rf "$top"' EXIT INT TERM
export QT_QPA_PLATFORM=offscreen

ns_now() { date +%s%N; }
# One run of each into fresh folders; prints the wall time in microseconds.
run_setup() {
    h="$top/setup-home"
    rm -rf "$h" && mkdir -p "$h"
    start=$(ns_now)
    env -i PATH="$PATH" HOME="$h" XDG_RUNTIME_DIR="$top" QT_QPA_PLATFORM=offscreen \
        "$dist/setup" --install --folder "$h/apps" --accept-terms >/dev/null
    end=$(ns_now)
    echo $(( (end - start) / 1000 ))
}
run_copy() {
    c="$top/copy"
    rm -rf "$c"
    start=$(ns_now)
    cp -a "$dist" "$c"
    end=$(ns_now)
    echo $(( (end - start) / 1000 ))
}
# setup's start alone: a bad usage ends it right after the libraries are loaded.
run_start() {
    start=$(ns_now)
    "$dist/setup" --start-only 2>/dev/null || true
    end=$(ns_now)
    echo $(( (end - start) / 1000 ))
}
# Warm-up: the page cache holds the distribution.
run_setup >/dev/null
run_copy >/dev/null
run_start >/dev/null
: >"$top/setup.t"
: >"$top/copy.t"
: >"$top/start.t"
i=0
while [ $i -lt "$runs" ]; do
    run_setup >>"$top/setup.t"
    run_copy >>"$top/copy.t"
    run_start >>"$top/start.t"
    i=$((i + 1))
done
median() { sort -n "$1" | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.1f", m / 1000 }'; }
files=$(find "$dist" -type f | wc -l)
bytes=$(du -sb "$dist" | cut -f1)
s=$(median "$top/setup.t")
c=$(median "$top/copy.t")
p=$(median "$top/start.t")
echo "distribution: $files files, $bytes bytes; runs: $runs (median wall time)"
echo "cp -a of the distribution: $c ms"
echo "setup --install (copies, key store, menu entries): $s ms"
echo "  of which the start of the setup program (its Qt libraries loaded): $p ms"
awk -v s="$s" -v c="$c" 'BEGIN { printf "ratio: %.2f (goal: at most 2)\n", s / c }'
