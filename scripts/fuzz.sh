#!/bin/sh
# Builds the libFuzzer targets (build/fuzz) when needed and runs each of them
# for SECONDS (default 60), all at once, from the seeds in fuzz/corpus/<target>/.
# Prints per target the executions and the findings (crash, leak, timeout and
# out-of-memory inputs); exits 1 when any target has a finding.
#
#   TVX_FUZZ_TARGETS="text_reader key_store"  only these targets
#   TVX_FUZZ_WORKERS=N                        N processes per target (libFuzzer's
#                                             fork mode; it goes on after findings)
#   TVX_FUZZ_OUT=DIR                          where corpora, findings and logs go
#                                             (default build/fuzz/runs)
#   TVX_FUZZ_RUNS=N                           each target stops after N executions
#                                             if that comes before SECONDS
#
# The corpus a run grows is kept in DIR/<target>/corpus and used by the next run.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
workers=${TVX_FUZZ_WORKERS:-1}
out=${TVX_FUZZ_OUT:-build/fuzz/runs}

[ -f build/fuzz/build.ninja ] || cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null
targets=${TVX_FUZZ_TARGETS:-$(cat build/fuzz/fuzz/targets.txt)}

mkdir -p "$out"
out=$(cd "$out" && pwd)
# The files the targets write go to memory when it can be had: the text
# reader's target runs half as fast again there.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=$(mktemp -d /dev/shm/tvxfuzz.XXXXXX)
else
    export TMPDIR=$(mktemp -d "$out/tmp.XXXXXX")
fi
trap 'rm -rf "$TMPDIR"' EXIT INT TERM
export ASAN_OPTIONS="abort_on_error=1:detect_odr_violation=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

for t in $targets; do
    dir="$out/$t"
    mkdir -p "$dir/corpus" "$dir/findings"
    # Findings of earlier runs stay; this run's count is of new files only.
    ls "$dir/findings" > "$dir/findings-before"
    set -- -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
        -artifact_prefix="$dir/findings/"
    [ -n "${TVX_FUZZ_RUNS:-}" ] && set -- "$@" -runs="$TVX_FUZZ_RUNS"
    [ "$workers" -gt 1 ] && set -- "$@" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 \
        -ignore_ooms=1
    (cd "$dir" && exec "$OLDPWD/build/fuzz/fuzz/$t" "$@" corpus "$OLDPWD/fuzz/corpus/$t" \
        > log 2>&1) &
done
wait || true

status=0
printf '%-18s %14s %9s\n' target executions findings
for t in $targets; do
    dir="$out/$t"
    # Single process: the final statistics; fork mode: its last progress line.
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
    [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9][0-9]*\)[^0-9].*/\1/p' "$dir/log" | tail -n 1)
    new=$(ls "$dir/findings" | grep -vxF -f "$dir/findings-before" || true)
    count=$(printf '%s' "$new" | grep -c . || true)
    printf '%-18s %14s %9s\n' "$t" "${runs:-?}" "$count"
    for f in $new; do
        echo "    $dir/findings/$f"
        status=1
    done
    if [ -z "$runs" ]; then
        echo "    no run: see $dir/log"
        status=1
    fi
done
exit $status
