#!/bin/sh
# End-to-end checks of `tvxtool simulate`: exact output on small texts,
# settings from a record and from --set, the tick limit, and the failures.
set -u
tool="$TVX_PROGRAM_DIR/tvxtool"
work=$(mktemp -d "${TMPDIR:-/tmp}/simulate.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $1" >&2
    failures=$((failures + 1))
}

# expect NAME STATUS EXPECTED-STDOUT-FILE -- ARGS...: runs tvxtool with ARGS
# and compares the exit status and the output byte for byte.
expect() {
    name=$1 status=$2 expected=$3
    shift 4
    "$tool" "$@" >"$work/out" 2>"$work/err"
    got=$?
    [ "$got" -eq "$status" ] || fail "$name: exit status $got, expected $status ($(cat "$work/err"))"
    if ! cmp -s "$work/out" "$expected"; then
        fail "$name: output differs"
        diff "$expected" "$work/out" | head -20 >&2
    fi
}

# Mode 0, one word a portion, SpeedDelay 100. The empty portion of creation
# takes 10 ticks; the reader's first refill gives an empty word, which opens
# the first portion (" one "); the trailing space of each portion and the
# empty word it yields earn a third of the delay from the first tick.
printf 'one two three' >"$work/plain.txt"
printf '10 done\n12 draw  one \n14 done\n15 draw two \n18 done\n19 draw three \n22 done\n23 end\n' \
    >"$work/plain.expected"
expect plain 0 "$work/plain.expected" -- simulate "$work/plain.txt" --set SpeedDelay=100

# The same through a settings record written by `tvxtool settings`; --set
# comes after the record.
"$tool" settings --set SpeedDelay=7 --out "$work/record.dat" >/dev/null || fail "settings --out"
expect record 0 "$work/plain.expected" -- simulate "$work/plain.txt" --settings "$work/record.dat" \
    --set SpeedDelay=100

# The tick limit: nothing after tick 15.
printf '10 done\n12 draw  one \n14 done\n15 draw two \n' >"$work/limit.expected"
expect limit 0 "$work/limit.expected" -- simulate "$work/plain.txt" --set SpeedDelay=100 --ticks 15

# The blank pause: PauseLength 5 adds 5 to every threshold (25 here) and the
# blank timer runs six ticks (switched on at 3, off at 8); portions arriving
# meanwhile are drawn (blank) and timed.
printf 'one two three four five' >"$work/five.txt"
cat >"$work/pause.expected" <<'OUT'
3 done
3 blank
5 draw  one 
5 done
6 draw two 
7 done
8 draw three 
8 unblank
9 done
9 blank
10 draw four 
11 done
12 draw five 
13 done
14 end
OUT
expect pause 0 "$work/pause.expected" -- simulate "$work/five.txt" --set SpeedDelay=20 \
    --set PauseOn=1 --set PauseLength=5

# The running row (mode 4): one word a portion without a trailing space; the
# empty word of the first refill is taken but never shown.
cat >"$work/row.expected" <<'OUT'
3 done
5 draw one
6 done
7 draw two
8 done
9 draw three
10 done
OUT
expect row 0 "$work/row.expected" -- simulate "$work/five.txt" --set MoveMode=4 \
    --set SpeedDelay=30 --set WordGap=7 --ticks 10 --width 300 --height 100

# Raw code-page bytes out, and the extra delays: «Да,» has a capital (3) and
# a comma (2): threshold 50 + 50 = 100; «нет» 50.
printf '\304\340, \355\345\362' >"$work/cyr.txt"
printf '5 done\n7 draw \304\340,\n13 done\n14 draw \355\345\362\n16 done\n17 end\n' \
    >"$work/cyr.expected"
expect cyrillic 0 "$work/cyr.expected" -- simulate "$work/cyr.txt" --set SpeedDelay=50 \
    --set DelayCapital=3 --set DelayComma=2 --set DelayStop=4 --set MoveMode=1

# A text the reader cannot open: its message, nothing printed, no index.dat.
: >"$work/empty.expected"
mkdir "$work/missing"
expect missing 1 "$work/empty.expected" -- simulate "$work/missing/none.txt"
[ -s "$work/err" ] || fail "missing: no message on stderr"
[ ! -e "$work/missing/index.dat" ] || fail "missing: index.dat written"

# Bad usage.
expect no-file 2 "$work/empty.expected" -- simulate
expect bad-ticks 2 "$work/empty.expected" -- simulate "$work/plain.txt" --ticks many
expect negative-ticks 2 "$work/empty.expected" -- simulate "$work/plain.txt" --ticks -1
expect bad-width 2 "$work/empty.expected" -- simulate "$work/plain.txt" --width 0
expect bad-field 2 "$work/empty.expected" -- simulate "$work/plain.txt" --set NoSuchField=1
expect bad-value 2 "$work/empty.expected" -- simulate "$work/plain.txt" --set SpeedDelay=fast
expect unknown-option 2 "$work/empty.expected" -- simulate "$work/plain.txt" --fast
expect two-files 2 "$work/empty.expected" -- simulate "$work/plain.txt" "$work/five.txt"
expect no-value 2 "$work/empty.expected" -- simulate "$work/plain.txt" --ticks
printf 'short' >"$work/short.dat"
expect bad-record 1 "$work/empty.expected" -- simulate "$work/plain.txt" --settings "$work/short.dat"

[ "$failures" -eq 0 ] || exit 1
echo "simulate: all checks passed"
