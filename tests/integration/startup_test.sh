#!/usr/bin/env bash
# Runs the real program in an empty program folder: it makes MyFiles and Options.ini, a second
# copy started meanwhile ends at once with status 0, and the first shows the English package.
# Options.ini is a link here, which the first start writes through; a copy that cannot take its
# instance lock runs all the same.
set -euo pipefail

program_dir=$1
source "$(dirname "$0")/common.sh"

cp "$program_dir/Zintaro" "$program_dir/English.tlf" "$program_dir/Holvendrix_eng.tsl" "$work/"
mkdir "$work/conf"
ln -s conf/Options.ini "$work/Options.ini"
# What a save killed mid-way leaves beside the settings goes at start; other files stay.
printf 'half' > "$work/conf/.Options.ini.Ab12Cd"
printf 'keep' > "$work/conf/.Options.ini.keep"
# A lock folder of this test's own, so a copy of the program running elsewhere does not count.
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
if [ -z "${DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
fi

ZINTARO_STATE_FILE="$work/state.txt" "$work/Zintaro" &
pid=$!
pids+=("$pid")
wait_for_startup "$pid"

[ -d "$work/MyFiles" ] || fail "MyFiles was not created"
[ "$(tr -cd '\n' < "$work/Options.ini" | wc -c)" -eq 13 ] || fail "Options.ini does not hold 13 lines"
[ "$(tr -cd '\r' < "$work/Options.ini" | wc -c)" -eq 13 ] || fail "Options.ini lines do not end with CR LF"
[ "$(sed -n 2p "$work/Options.ini")" = $'LAN=English\r' ] || fail "line 1 is not LAN=English"
[ -L "$work/Options.ini" ] && [ -f "$work/conf/Options.ini" ] || fail "the settings link was replaced"
[ ! -e "$work/conf/.Options.ini.Ab12Cd" ] || fail "the leftover of a killed save is still there"
[ "$(cat "$work/conf/.Options.ini.keep")" = keep ] || fail "a file of another name was removed"

# A second copy: ends by itself with status 0 and never gets as far as showing a window.
set +e
ZINTARO_STATE_FILE="$work/second.txt" timeout 60 "$work/Zintaro"
second=$?
set -e
[ "$second" -eq 0 ] || fail "the second copy ended with status $second"
[ ! -e "$work/second.txt" ] || fail "the second copy started up"
kill -0 "$pid" 2>/dev/null || fail "the first copy ended when the second started"

# A copy whose lock cannot be taken (here: no such runtime folder) says so and runs on.
XDG_RUNTIME_DIR="$work/none" ZINTARO_STATE_FILE="$work/third.txt" "$work/Zintaro" &
pid3=$!
pids+=("$pid3")
for _ in $(seq 1 600); do
    [ -s "$work/third.txt" ] && break
    kill -0 "$pid3" 2>/dev/null || fail "a copy without its lock ended"
    sleep 0.1
done
[ -s "$work/third.txt" ] || fail "a copy without its lock did not start"
sleep 1
kill -0 "$pid3" 2>/dev/null || fail "a copy without its lock ended after its start"

grep -qx 'SLcaption: Streamlist: Holvendrix_eng.tsl' "$work/state.txt" || fail "wrong stream list caption"
for category in 'Radio (4)' 'TV (3)' 'Videos (3)' 'Music (0)'; do
    grep -qx "$category" "$work/state.txt" || fail "category $category missing"
done
if grep -q '\[open\]' "$work/state.txt"; then fail "the tree is not closed after start-up"; fi
echo "start-up, single instance and default package: ok"
