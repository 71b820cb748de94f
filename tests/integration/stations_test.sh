#!/usr/bin/env bash
# The station search of the whole program, driven by keys alone on a display of its own: the
# online menu opens the window with the focus in its search box; with the directory down the
# window says so and stays usable; then a search with Enter lists the directory's stations best
# voted first (broken ones and other schemes left out), Down and Enter play the first one (the
# station sees the player's request, the directory the click), Insert keeps it in My Stations,
# and the window's button shows My Stations in the stream list. A slow answer and a broken one
# are said in the window's status line.
#
# The program asks the directory at the address it was built with; this test's directory
# listens there, so ctest keeps tests that need the port apart with a resource lock.
# Arguments: program folder, directory base address.
set -euo pipefail

program_dir=$1
base=$2
if [[ ! "$base" =~ ^http://127\.0\.0\.1:([0-9]+)$ ]]; then
    echo "the build asks the directory at $base; configure ZINTARO_DIRECTORY_BASE=http://127.0.0.1:PORT"
    exit 77
fi
port=${BASH_REMATCH[1]}
source "$(dirname "$0")/common.sh"
for tool in Xvfb openbox xdotool xprop ffmpeg python3; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

start_own_display
mkdir -p "$work/program"
cp "$program_dir/Zintaro" "$program_dir/English.tlf" "$program_dir/Holvendrix_eng.tsl" \
    "$program_dir/hls.min.js" "$work/program/"
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=60" \
    -c:a libmp3lame -b:a 64k "$work/tone.mp3"
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home" LANG=de_DE.UTF-8
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$HOME"
start_program_in "$work/program"
main=$(xdotool search --sync --onlyvisible --name '^Zintaro$' | head -n1)
[ -n "$main" ] || fail "no main window"
xdotool windowactivate --sync "$main" || true
sleep 0.5

search() {
    focus_on SearchEdit shift+Tab
    key ctrl+a BackSpace
    xdotool type --delay 40 "$1"
    key Return
}

# The online menu's fourth row.
focus_on Onlinelabel shift+Tab
key Down
wait_for 5 Focus '^Zintaronetlabel$' || fail "the arrow down did not open the online menu"
key Down Down Down
wait_for 5 Focus '^Findstationslabel$' || fail "the online menu has no fourth row"
key Return
wait_for 10 Stations '^results' || fail "the station search did not open"
wait_for 10 Focus '^SearchEdit$' || fail "the search box does not have the focus (on $(field Focus))"

# No directory at all: said, and the window answers on.
search jazz
wait_for 20 Stations 'cannot be reached' || fail "a directory that is down was not said ($(field Stations))"

python3 "$(dirname "$0")/directory_server.py" "127.0.0.1:$port" "$work/tone.mp3" \
    >"$work/directory.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do grep -q '^listening' "$work/directory.log" && break; sleep 0.1; done
grep -q '^listening' "$work/directory.log" || fail "the test's directory cannot listen on $port"

search jazz
wait_for 20 Stations 'stations found' || fail "the search found nothing ($(field Stations))"
mapfile -t found < <(sed -n 's/^Station: //p' "$work/state.txt")
expected=("Jazz été ☃|http://127.0.0.1:$port/stream/2" "Jazz Nacht|http://127.0.0.1:$port/stream/1")
[ "${found[*]}" = "${expected[*]}" ] || fail "the results are not the playable stations by votes: ${found[*]}"
grep -q "^GET /json/stations/search?name=jazz&hidebroken=true&order=votes&reverse=true&limit=100 200 UA=Zintaro/" \
    "$work/directory.log" || fail "the search was not asked as the directory wants it"

# Down into the results, Enter plays the first.
key Down
wait_for 5 Focus '^Results$' || fail "Down did not move into the results"
key Return
wait_for 15 CurrentUrl "/stream/2\$" || fail "Enter did not play the station"
wait_for 15 Streamcaption '^Jazz été ☃$' || fail "the station's name is not the stream caption"
wait_for 20 Media '^Playing' || fail "the station does not play ($(field Media))"
grep -q '^GET /stream/2 200' "$work/directory.log" || fail "the station was not asked for its stream"
grep -q "^GET /json/url/22222222-2222-2222-2222-222222222222 200 UA=Zintaro/" "$work/directory.log" \
    || fail "the click was not counted"

# Insert keeps it; a second Insert keeps it once.
key Insert
wait_for 5 Stations 'Kept in My Stations' || fail "Insert did not keep the station ($(field Stations))"
key Insert
wait_for 5 Stations 'Already in My Stations' || fail "a second Insert was not refused"
[ "$(grep -c '^0' "$work/program/MyStations.tpl")" -eq 1 ] || fail "My Stations holds the station twice"
grep -q "^#Uhttp://127.0.0.1:$port/stream/2"$'\r'"\$" "$work/program/MyStations.tpl" \
    || fail "My Stations is not in the playlist layout"

# The window's buttons: My Stations, then into the stream list.
focus_on Keptbutton Tab
key Return
wait_for 5 Stations '^kept' || fail "the My Stations button did not show them"
focus_on Treebutton Tab
key Return
wait_for 10 SLcaption '^Playlist: MyStations.tpl$' || fail "My Stations is not in the stream list ($(field SLcaption))"
grep -q '^Jazz été ☃ ' "$work/state.txt" || fail "the stream list does not show the kept station"

# A slow directory and a broken answer.
search slow
wait_for 5 Stations 'Searching' || fail "the slow search is not under way"
sleep 1
key Tab
wait_for 5 Focus '^SearchKind$' || fail "the window does not answer while a search waits"
wait_for 30 Stations 'did not answer within 10 seconds' || fail "the slow answer was not said ($(field Stations))"
search broken
wait_for 20 Stations 'cannot be read' || fail "the broken answer was not said ($(field Stations))"

import -window root "$work/stations.png" 2>/dev/null || true
echo "PASS"
