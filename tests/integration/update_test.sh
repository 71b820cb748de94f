#!/usr/bin/env bash
# The whole program against zintaro-server serving a signed update folder: the daily check at
# start fetches the changed and the missing files and only those, rejects a tampered file
# (deleted, the old one intact) and one signed for another name, and stamps the day; a list
# older than the one taken is refused; a check from the menu with nothing to fetch
# says so, one that meets a rejected file does not; and a new executable with the swap script
# replaces the program once it has closed, and the new one starts.
#
# Files are signed with the repository's test key, which the test suite's build carries. The
# program asks the server address it was built with, so this test's server listens there;
# ctest keeps tests that need the port apart with a resource lock.
set -euo pipefail

program_dir=$1
listen=$2
keys=$3
artefacts=${4:-}
fixtures=$(cd "$(dirname "$0")/update" && pwd)
for tool in Xvfb openbox xdotool xprop flock; do
    command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 1; }
done

source "$(dirname "$0")/common.sh"

# A display and window manager of our own, so the message boxes take the keyboard.
start_own_display

program=$work/program
served=$work/served
mkdir -p "$program" "$served" "$work/run"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
cp "$program_dir/Zintaro" "$program_dir/hls.min.js" "$program_dir/English.tlf" \
    "$program_dir/Holvendrix_eng.tsl" "$program/"

secret=$keys/test-update-signing.SECRET-TEST-ONLY
sign() { "$program_dir/zintaro-sign" sign "$secret" "$1" >/dev/null; }
offer() { printf '%s' "$2" > "$served/$1"; sign "$served/$1"; }
# The signed list of what is served now, signed now or at the time $1.
sign_list() { "$program_dir/zintaro-sign" list "$secret" "$served" ${1:+"$1"} >/dev/null; }

printf 'old' > "$program/changed.txt"
printf 'same' > "$program/same.txt"
printf 'old' > "$program/tampered.txt"
printf '#!/bin/sh\necho helper\n' > "$program/helper"
chmod 755 "$program/helper"
offer changed.txt 'new content'
offer same.txt 'same'
offer missing.txt 'was missing'
offer 'two wörds.txt' 'named with a blank'
offer helper "$(printf '#!/bin/sh\necho new helper\n')"
offer tampered.txt 'genuine update'
printf 'evil update' > "$served/tampered.txt"
# Renamed: good bytes, signed for another name.
cp "$served/same.txt" "$served/renamed.txt"
cp "$served/same.txt.sig" "$served/renamed.txt.sig"
sign_list

start_server() {
    local deadline=$((SECONDS + 180))
    while :; do
        "$program_dir/zintaro-server" --listen "$listen" --update-dir "$served" \
            >> "$work/server.log" 2>&1 &
        server=$!
        for _ in $(seq 1 50); do
            [ "$(grep -c '^listening on' "$work/server.log")" -gt "$servers_started" ] && break
            kill -0 "$server" 2>/dev/null || break
            sleep 0.1
        done
        if [ "$(grep -c '^listening on' "$work/server.log")" -gt "$servers_started" ]; then
            servers_started=$((servers_started + 1))
            break
        fi
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
        [ $SECONDS -lt $deadline ] || fail "the server cannot listen on $listen"
        sleep 2
    done
    pids+=("$server")
}
servers_started=0
: > "$work/server.log"
start_server

start_program() { start_program_in "$program"; }
stop_program() {
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}
requested() { grep -c "GET /download/autoupdate/$1 " "$work/server.log" || true; }
setting11() { sed -n '12p' "$program/Options.ini" | tr -d '\r'; }

# The first start writes the settings, stamped today: no check on that day.
start_program
sleep 2.5
[ "$(requested files.php)" = 0 ] || fail "a check ran on the day the settings were made"
stop_program
today=$(setting11)
sed -i '12s/.*/UPDATESEARCH=01.01.1999\r/' "$program/Options.ini"

# The daily check, about a second after start.
start_program
for _ in $(seq 1 200); do
    [ "$(requested tampered.txt)" -ge 1 ] && wait_for 5 Update '^idle' && break
    sleep 0.1
done
wait_for 10 Update '^idle' || fail "the update screen did not go"
[ "$(setting11)" = "$today" ] || fail "line 11 not stamped: $(setting11)"
[ "$(cat "$program/changed.txt")" = 'new content' ] || fail "changed.txt was not updated"
[ "$(cat "$program/missing.txt")" = 'was missing' ] || fail "missing.txt was not fetched"
[ "$(cat "$program/two wörds.txt")" = 'named with a blank' ] || fail "a name with a blank was not fetched"
[ "$(requested same.txt)" = 0 ] || fail "a file of the listed size was fetched"
[ "$(cat "$program/tampered.txt")" = 'old' ] || fail "the tampered file replaced the old one"
[ ! -e "$program/renamed.txt" ] || fail "a file signed for another name was taken"
[ -x "$program/helper" ] && "$program/helper" | grep -q 'new helper' \
    || fail "the updated helper lost its execute bit or was not updated"
leftovers=$(find "$program" -name '*.part*' -o -name 'update.txt')
[ -z "$leftovers" ] || fail "left behind: $leftovers"
[ -z "$(field Message)" ] || fail "the daily check said: $(field Message)"
echo "the daily check fetches the changed files, rejects the tampered one: ok"

# Checks from the menu.
menu_check() {
    local x y w h wx wy
    read -r wx wy _ <<<"$(grep -m1 '^window ' "$work/layout.txt" | cut -d' ' -f2-)"
    read -r x y w h _ <<<"$(grep -m1 '^Onlinelabel ' "$work/layout.txt" | cut -d' ' -f2-)"
    xdotool mousemove --sync $((wx + x + w / 2)) $((wy + y + h / 2)) click 1
    for _ in $(seq 1 50); do
        grep -q '^AutoUpdatelabel .* 1$' "$work/layout.txt" && break
        sleep 0.1
    done
    read -r x y w h _ <<<"$(grep -m1 '^AutoUpdatelabel ' "$work/layout.txt" | cut -d' ' -f2-)"
    xdotool mousemove --sync $((wx + x + w / 2)) $((wy + y + h / 2)) click 1
}
dismiss() {
    xdotool key Return
    for _ in $(seq 1 50); do
        [ -z "$(field Message)" ] && return 0
        sleep 0.2
    done
    fail "the message box did not close"
}

before=$(requested tampered.txt)
menu_check
wait_for 20 Update '^idle' && [ "$(requested tampered.txt)" -gt "$before" ] \
    || fail "the manual check did not try the tampered file again"
sleep 1.5
[ -z "$(field Message)" ] || fail "a check that met a rejected file said: $(field Message)"
echo "a rejected file is no 'nothing to fetch': ok"

rm "$served/tampered.txt" "$served/tampered.txt.sig" "$served/renamed.txt" "$served/renamed.txt.sig"
# An older signed list served again is refused like one that did not come.
sign_list 1000000000
menu_check
wait_for 20 Message "^The update list could not be downloaded\.$" || fail "an older list was taken"
dismiss
echo "a list older than the newest taken is refused: ok"

sign_list
menu_check
wait_for 20 Message "^Zintaro is up to date\.$" || fail "a check with nothing to fetch said nothing"
# The update screen stays behind the message box: a picture of both for the artefacts.
if [ -n "$artefacts" ] && command -v xwd >/dev/null && command -v convert >/dev/null; then
    mkdir -p "$artefacts"
    sleep 0.5
    xwd -root -silent | convert xwd:- "png:$artefacts/update-screen.png" || true
fi
dismiss
echo "nothing to fetch: line 7: ok"

# No server: the list cannot be fetched, which is said, and the window comes back.
kill "$server"
wait "$server" 2>/dev/null || true
menu_check
wait_for 30 Message "^The update list could not be downloaded\.$" \
    || fail "an unreachable server was not reported"
dismiss
wait_for 10 Update '^idle' || fail "the window was not restored"
echo "an unreachable server: line 14: ok"
start_server

# The swap: a new executable and the script; the new program proves it started.
printf '#!/bin/sh\necho started > "%s/new-program-ran"\n' "$work" > "$served/Zintaro"
sign "$served/Zintaro"
cp "$fixtures/update.sh" "$served/update.sh"
sign "$served/update.sh"
sign_list
menu_check
for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not close for the swap"
for _ in $(seq 1 100); do
    [ -e "$work/new-program-ran" ] && break
    sleep 0.1
done
[ -e "$work/new-program-ran" ] || fail "the new program did not start"
cmp -s "$served/Zintaro" "$program/Zintaro" || fail "Zintaro was not replaced"
[ ! -e "$program/Zintaro.ex_" ] || fail "Zintaro.ex_ is still there"
echo "the swap replaces the executable after the program closed, and the new one starts: ok"
