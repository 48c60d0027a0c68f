#!/bin/sh
# Lists the C++ files that differ from the repository's .clang-format; exit 1 if
# any, or when clang-format cannot be run at all.
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null 2>&1; then
    echo "check-format: $format not found (scripts/install-deps.sh installs it)" >&2
    exit 1
fi
out=$(git ls-files '*.cpp' '*.h' | xargs "$format" --dry-run 2>&1)
status=$?
# Each difference is reported as "FILE:LINE:COLUMN: warning: ...".
bad=$(printf '%s\n' "$out" | grep -o '^[^:]*:[0-9]*:[0-9]*: warning' | cut -d: -f1 | sort -u)
if [ -n "$bad" ]; then
    echo "$bad"
    exit 1
fi
# A failure that is not a formatting difference (a file it cannot read, a
# broken .clang-format) fails the check too.
if [ "$status" -ne 0 ]; then
    printf '%s\n' "$out" >&2
    exit 1
fi
exit 0
