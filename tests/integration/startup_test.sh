#!/usr/bin/env bash
# Runs the real program in an empty program folder: it makes MyFiles and Options.ini, a second
# copy started meanwhile ends at once with status 0, and the first shows the English package.
set -euo pipefail

program_dir=$1
work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$program_dir/Zintaro" "$program_dir/English.tlf" "$program_dir/Holvendrix_eng.tsl" "$work/"
# A lock folder of this test's own, so a copy of the program running elsewhere does not count.
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
if [ -z "${DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
fi

ZINTARO_STATE_FILE="$work/state.txt" "$work/Zintaro" &
pid=$!
for _ in $(seq 1 600); do
    [ -s "$work/state.txt" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended during start-up"
    sleep 0.1
done
[ -s "$work/state.txt" ] || fail "the program did not finish its start-up"

[ -d "$work/MyFiles" ] || fail "MyFiles was not created"
[ "$(tr -cd '\n' < "$work/Options.ini" | wc -c)" -eq 13 ] || fail "Options.ini does not hold 13 lines"
[ "$(tr -cd '\r' < "$work/Options.ini" | wc -c)" -eq 13 ] || fail "Options.ini lines do not end with CR LF"
[ "$(sed -n 2p "$work/Options.ini")" = $'LAN=English\r' ] || fail "line 1 is not LAN=English"

# A second copy: ends by itself with status 0 and never gets as far as showing a window.
set +e
ZINTARO_STATE_FILE="$work/second.txt" timeout 60 "$work/Zintaro"
second=$?
set -e
[ "$second" -eq 0 ] || fail "the second copy ended with status $second"
[ ! -e "$work/second.txt" ] || fail "the second copy started up"
kill -0 "$pid" 2>/dev/null || fail "the first copy ended when the second started"

grep -qx 'SLcaption: Streamlist: Holvendrix_eng.tsl' "$work/state.txt" || fail "wrong stream list caption"
for category in 'Radio (4)' 'TV (3)' 'Videos (3)' 'Music (0)'; do
    grep -qx "$category" "$work/state.txt" || fail "category $category missing"
done
if grep -q '\[open\]' "$work/state.txt"; then fail "the tree is not closed after start-up"; fi
echo "start-up, single instance and default package: ok"
