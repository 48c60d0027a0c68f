#!/bin/sh
# Lists the C++ files that differ from the repository's .clang-format; exit 1 if any.
cd "$(dirname "$0")/.."
bad=$(git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 | grep -o '^[^:]*: warning' | cut -d: -f1 | sort -u)
[ -z "$bad" ] && exit 0
echo "$bad"
exit 1
