# Helpers shared by the benchmark scripts: sourced, not run.

# bench_private_home DIR: HOME, the XDG folders and TMPDIR made fresh under
# DIR, so that a run neither reads nor leaves the user's settings and files;
# Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
bench_private_home() {
    mkdir -p "$1/home" "$1/config" "$1/data" "$1/cache" "$1/runtime" "$1/tmp"
    chmod 700 "$1/runtime"
    export HOME="$1/home" XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data" \
           XDG_CACHE_HOME="$1/cache" XDG_RUNTIME_DIR="$1/runtime" TMPDIR="$1/tmp"
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
}

# timed_run ERRFILE NAME COMMAND...: one run of COMMAND, its wall time as
# "NAME SECONDS" on stdout (the rounds format of paired_stats.py). A failing
# run ends the benchmark with the command's error output, kept in ERRFILE.
timed_run() {
    bench_err=$1 bench_name=$2
    shift 2
    bench_start=$(date +%s%N)
    "$@" >/dev/null 2>"$bench_err" || {
        echo "$bench_name failed:" >&2
        cat "$bench_err" >&2
        exit 1
    }
    bench_end=$(date +%s%N)
    echo "$bench_name $((bench_end - bench_start))e-9"
}
