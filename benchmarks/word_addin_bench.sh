#!/bin/sh
# The Writer add-in on a 1 MB selection in a headless LibreOffice: from the
# add-in's command to the reader's buffer file written (the add-in's part,
# WordToTvx's conversion and its write), against LibreOffice saving the same
# text as a plain-text file, both measured in the same run (median of 5).
# Goal: the hand-over takes at most 2 x the save. It runs the add-in's
# end-to-end test in its measuring mode, with the recording stand-in as the
# reader, in private HOME and XDG folders.
#
# usage: word_addin_bench.sh [BUILD_DIR]   (a Release build; default $TVX_BUILD_DIR)
set -eu

build=${1:-${TVX_BUILD_DIR:-}}
[ -n "$build" ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
for f in dist/program/WordToTvx dist/program/TvxWord.so tests/tools/word_registration_driver \
         tests/tools/word_reader_standin; do
    [ -e "$build/$f" ] || { echo "no $f in $build" >&2; exit 2; }
done
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$build/run_isolated.sh" "$python" "$(dirname "$0")/../tests/tools/word_e2e_test.py" --speed \
    --dist "$build/dist" --driver "$build/tests/tools/word_registration_driver" \
    --standin "$build/tests/tools/word_reader_standin" --tvxtool "$build/dist/program/tvxtool"
