#!/bin/sh
# Checks the formatting, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, then clang-tidy over our sources.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
cmake --preset asan
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan -j "$(nproc)"
# After the tests: a finding there is a reason to look, a failing test the
# first one. Uses the asan build's compile_commands.json.
scripts/check-tidy.sh
# Each fuzz target a few seconds (all at once), so they keep building and
# their seeds keep passing.
scripts/fuzz.sh 5
# The Debian package and its checks (lintian, desktop entry, AppStream, a run
# from the unpacked package).
scripts/package.sh
