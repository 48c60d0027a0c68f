#!/bin/sh
# tvxtool key and tvxtool settings without FILE, as scripts use them: exact
# output, exit codes, and many tvxtool processes writing the key at once.
set -u
tool=$1
fail=0
check() { # check NAME EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
        fail=1
    fi
}

check "empty store lists nothing" "" "$("$tool" key)"
check "absent value prints an empty line" "1" "$("$tool" key FilePath | wc -l)"
"$tool" key FilePath /opt/Tavrinex/ && "$tool" key FileTvxBufer "/home/u/a b/bufer.dat"
check "write exits 0" "0" "$?"
check "read back" "/opt/Tavrinex/" "$("$tool" key FilePath)"
check "names ignore letter case" "/opt/Tavrinex/" "$("$tool" key filepath)"
check "list in order" "FilePath=/opt/Tavrinex/
FileTvxBufer=/home/u/a b/bufer.dat" "$("$tool" key)"
"$tool" key a b c 2>/dev/null
check "too many arguments" "2" "$?"
mode=$(stat -c %a "$XDG_CONFIG_HOME/Velmarok/registry.ini")
check "store readable by its user only" "600" "$mode"

# Real processes at once: 8 writers of 25 values each; none may be lost.
i=0
while [ $i -lt 8 ]; do
    (j=0; while [ $j -lt 25 ]; do "$tool" key "W${i}_$j" "$i.$j" || exit 1; j=$((j + 1)); done) &
    i=$((i + 1))
done
wait
check "every parallel write kept" "200" "$("$tool" key | grep -c '^W')"
check "one of them" "5.24" "$("$tool" key W5_24)"

# tvxtool settings without FILE: the user's settings file when it is accepted.
data="$XDG_DATA_HOME/Velmarok/Tavrinex"
check "start-up values" "BackColor=16777215" "$("$tool" settings | grep '^BackColor=')"
[ -d "$data" ] || { echo "FAIL data folder not made"; fail=1; }
"$tool" settings --set SpeedDelay=77 --out "$data/ssread.dat" >/dev/null
check "user's file" "SpeedDelay=77" "$("$tool" settings | grep '^SpeedDelay=')"
printf 'x' >>"$data/ssread.dat"
check "wrong size gives start-up values" "SpeedDelay=0" "$("$tool" settings | grep '^SpeedDelay=')"

exit $fail
