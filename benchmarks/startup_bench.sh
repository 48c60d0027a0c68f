#!/bin/sh
# Start-up to the first painted frame: the reader opening the sample text
# against a bare Qt window program (the baseline), alternated round by round
# in the same run, in each of these settings:
#   offscreen-empty  Qt's offscreen platform, empty private folders
#   offscreen-user   offscreen, a user set up as scripts/run.sh sets one up (the
#                    default settings file in the data folder, the hand-over
#                    buffer's name in the key store), who has read before
#   xvfb-user        the same user on a real X server (Xvfb): the frame counts
#                    once painted after the window's first expose
# Each: median, minimum and maximum wall time of RUNS rounds (process start
# to its end right after the frame), and the median of the per-round ratios
# reader/baseline (goal: at most 1.20).
# usage: startup_bench.sh [BUILD_DIR] [RUNS] [SETTING...]   (a Release build with benchmarks)
# With BASE_BUILD=DIR (another Release build) its reader runs in every round too.
# With TVX_BENCH_FRAME=text the reader's frame is the first whose reading
# panel shows words of the sample (its first frame shows the panel still
# empty: words come in on the panel's pace ticks, 64 a second).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/release}" && pwd)
runs=${2:-15}
[ $# -gt 2 ] && shift 2 || set -- offscreen-empty offscreen-user xvfb-user
reader=$build/benchmarks/startup_bench_reader
baseline=$build/benchmarks/startup_bench_baseline
tool=$build/dist/program/tvxtool
sample=$build/dist/texts/test.txt
top=$(mktemp -d "${TMPDIR:-/tmp}/tvxbench.XXXXXX")
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$top"
}
trap cleanup EXIT INT TERM

# A private user in $top/$1: HOME and XDG folders; with "user" set up.
make_user() {
    u=$top/$1
    mkdir -p "$u/home" "$u/config" "$u/data" "$u/runtime"
    chmod 700 "$u/runtime"
    if [ "$2" = user ]; then
        d=$u/data/Velmarok/Tavrinex
        mkdir -p "$d"
        cp "$build/dist/tunes/ssread.dat" "$d/ssread.dat"
        HOME=$u/home XDG_CONFIG_HOME=$u/config XDG_DATA_HOME=$u/data \
            "$tool" key FileTvxBufer "$d/bufer.dat"
    fi
}

for setting in "$@"; do
    case $setting in
        offscreen-empty) make_user "$setting" empty; platform=offscreen ;;
        offscreen-user) make_user "$setting" user; platform=offscreen ;;
        xvfb-user)
            make_user "$setting" user
            platform=xcb
            if [ -z "$xvfb" ]; then
                command -v Xvfb >/dev/null || { echo "$setting: no Xvfb, skipped"; continue; }
                display=:${TVX_BENCH_DISPLAY:-73}
                Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
                xvfb=$!
                i=0
                while [ ! -e "/tmp/.X11-unix/X${display#:}" ] && [ $i -lt 100 ]; do
                    sleep 0.05
                    i=$((i + 1))
                done
            fi
            ;;
        *) echo "unknown setting $setting" >&2; exit 2 ;;
    esac
    u=$top/$setting
    echo "== $setting"
    HOME=$u/home XDG_CONFIG_HOME=$u/config XDG_DATA_HOME=$u/data XDG_RUNTIME_DIR=$u/runtime \
        QT_QPA_PLATFORM=$platform DISPLAY=${display:-} \
        python3 - "$runs" "$u/times" "$baseline" "$reader" "$sample" ${BASE_BUILD:+"$BASE_BUILD/benchmarks/startup_bench_reader"} <<'PY'
# Rounds of: the baseline, then the reader; the first round only warms the
# page cache. Each run must end with status 0 (its first frame painted).
import subprocess, sys, time
runs, out, baseline, reader, sample = int(sys.argv[1]), sys.argv[2], *sys.argv[3:6]
commands = [("baseline", [baseline]), ("reader", [reader, sample])]
if len(sys.argv) > 6:
    commands.append(("reader-base-build", [sys.argv[6], sample]))
with open(out, "w") as f:
    for round in range(runs + 1):
        for name, argv in commands:
            start = time.perf_counter()
            status = subprocess.call(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            took = time.perf_counter() - start
            if status != 0:
                sys.exit("%s ended with status %d" % (name, status))
            if round > 0:
                f.write("%s %.6f\n" % (name, took))
PY
    python3 "$here/paired_stats.py" "$u/times" ms
done
