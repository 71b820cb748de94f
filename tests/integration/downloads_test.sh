#!/usr/bin/env bash
# The whole program queues a playlist for download: "Download Playlist" on a playlist of three
# video pages, with one download at a time, shows the downloads window with one entry at work
# and two queued, then works them off through the maker's resolver, the transfers and ffmpeg
# into MyFiles, and empties the queue file. A screenshot of the window with rows in several
# states stays in the artefacts folder.
#
# The resolver is asked at the server address the program was built with, so this test's
# server listens there; ctest keeps tests that need the port apart with a resource lock.
set -euo pipefail

program_dir=$1
stalling_server=$2
listen=$3
artefacts=$4
if [ -z "${DISPLAY:-}" ]; then
    echo "no display: the program needs one (the test command starts Xvfb)"
    exit 77
fi
for tool in ffmpeg xdotool xwd convert; do
    command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 1; }
done

source "$(dirname "$0")/common.sh"

mkdir -p "$work/program" "$work/served" "$work/run" "$artefacts"
chmod 700 "$work/run"
cp "$program_dir/Zintaro" "$program_dir/hls.min.js" "$program_dir/English.tlf" \
    "$program_dir/Holvendrix_eng.tsl" "$work/program/"
make_clip "$work/served/clip.flv" 3

# The first entry's file arrives after a stall, so the window shows it at work for a while.
start_stalling_server "$stalling_server" "$work/served/clip.flv" 20000 6

base="http://$listen/download/autoupdate"
{
    printf 'http://v.example/first\thttp://127.0.0.1:%s/stream.mp3\n' "$stall_port"
    printf 'http://v.example/second\t%s/clip.flv\n' "$base"
    printf 'http://v.example/third\t%s/clip.flv\n' "$base"
} > "$work/resolver-map.txt"
start_service "$program_dir/zintaro-server" "$listen" --update-dir "$work/served" \
    --resolver-map "$work/resolver-map.txt"

{
    printf '0First video\r\n#Uhttp://v.example/first\r\n#T3\r\n'
    printf '0Second: video\r\n#Uhttp://v.example/second\r\n#T3\r\n'
    printf '0Third video\r\n#Uhttp://v.example/third\r\n#T3\r\n'
} > "$work/three.tpl"

XDG_RUNTIME_DIR="$work/run" ZINTARO_STATE_FILE="$work/state.txt" \
    ZINTARO_LAYOUT_FILE="$work/layout.txt" "$work/program/Zintaro" "$work/three.tpl" \
    > "$work/program.log" 2>&1 &
program=$!
pids+=("$program")
wait_for_startup "$program"
wait_for 20 SLcaption "^Playlist: " || fail "the playlist did not open"
for _ in $(seq 1 100); do [ -s "$work/layout.txt" ] && break; sleep 0.1; done

# shellcheck disable=SC2046
xdotool mousemove --sync $(at RipList) click 1

wait_for 20 Downloads "^shown$" || fail "Download Playlist did not show the downloads window"
rows() { sed -n 's/^Download: //p' "$work/state.txt"; }
wait_for 20 Download "\|" || fail "nothing was queued"
sleep 1
[ "$(rows | cut -d'|' -f1 | tr '\n' ,)" = "First video,Second: video,Third video," ] \
    || fail "the window's rows are not the playlist's entries: $(rows | tr '\n' ' ')"
[ "$(rows | grep -c '| In Queue\.\.\.$')" = 2 ] \
    || fail "not two entries queued: $(rows | tr '\n' ' ')"
rows | head -n1 | grep -qE '\| (Connecting\.\.\.|Download: -?[0-9]+%)$' \
    || fail "the first entry is not at work: $(rows | head -n1)"
grep -c '^0' "$work/program/GetFileList.tdl" | grep -qx 3 || fail "the queue file lacks entries"
echo "one entry at work, two queued: ok"

wid=$(xdotool search --onlyvisible --name '^Downloads$' | head -n1)
[ -n "$wid" ] || fail "no downloads window on the screen"
xwd -silent -id "$wid" | convert xwd:- "$artefacts/downloads-window.png"
echo "screenshot: $artefacts/downloads-window.png"

deadline=$((SECONDS + 90))
while rows | grep -q .; do
    [ $SECONDS -lt $deadline ] || fail "the queue was not worked off: $(rows | tr '\n' ' ')"
    sleep 0.5
done
for stem in "First video" "Second_ video" "Third video"; do
    for extension in flv mp3; do
        [ -s "$work/program/MyFiles/$stem.$extension" ] || fail "no $stem.$extension in MyFiles"
    done
done
[ ! -s "$work/program/GetFileList.tdl" ] || fail "the queue file still lists entries"
echo "the queue was worked off into MyFiles: ok"
