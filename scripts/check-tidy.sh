#!/bin/sh
# Runs clang-tidy (the checks of .clang-tidy) over the repository's own .cpp
# files that the asan build compiles, nproc files at a time, with the asan
# build's compile_commands.json; exit 1 on any warning. Build the asan
# preset first (scripts/test.sh does); generated Qt sources are not ours and
# are left out. TVX_TIDY_JOBS overrides the number of parallel runs.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
tidy=${CLANG_TIDY:-clang-tidy}
db=build/asan/compile_commands.json
if ! command -v "$tidy" >/dev/null 2>&1; then
    echo "check-tidy: $tidy not found (scripts/install-deps.sh installs it)" >&2
    exit 1
fi
if [ ! -f "$db" ]; then
    echo "check-tidy: $db missing (cmake --preset asan)" >&2
    exit 1
fi
files=$(mktemp)
log=$(mktemp)
trap 'rm -f "$files" "$log"' EXIT
git ls-files '*.cpp' | python3 -c '
import json, os, sys
root = sys.argv[1]
ours = {os.path.join(root, line.strip()) for line in sys.stdin if line.strip()}
built = {os.path.realpath(os.path.join(e["directory"], e["file"]))
         for e in json.load(open(sys.argv[2]))}
for f in sorted(ours & built):
    print(f)
' "$root" "$db" >"$files"
if [ ! -s "$files" ]; then
    echo "check-tidy: no sources of ours in $db" >&2
    exit 1
fi
jobs=${TVX_TIDY_JOBS:-$(nproc)}
# Only headers under the repository's own folders are checked with a source.
headers="^$root/(platform|settings|presentation|text|common|reader|setup|controls|tools|translation|tests)/"
status=0
xargs -P "$jobs" -n 1 "$tidy" -p build/asan --quiet --warnings-as-errors='*' \
    --header-filter="$headers" <"$files" >"$log" 2>&1 || status=1
# clang-tidy's own counts ("N warnings generated") are noise here.
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Use -system-headers' "$log" || true
if [ "$status" -ne 0 ]; then
    echo "check-tidy: clang-tidy reported warnings" >&2
    exit 1
fi
echo "check-tidy: $(wc -l <"$files") files clean"
