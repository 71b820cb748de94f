#!/usr/bin/env bash
# Opening a file while the program runs: the program plays one playlist; a second copy started
# with another ends with status 0, and the first now shows and plays the other one and comes to
# the front. A process of another user cannot hand a file over.
set -euo pipefail

program_dir=$1
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing"; exit 1; }
source "$(dirname "$0")/common.sh"
start_own_display

mkdir -p "$work/program" "$work/media" "$work/lists"
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
cp "$program_dir/Zintaro" "$program_dir/English.tlf" "$program_dir/Holvendrix_eng.tsl" "$work/program/"
for name in one two; do
    ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=60" -c:a libmp3lame -b:a 32k \
        "$work/media/$name.mp3"
done
"$program_dir/zintaro-server" --listen 127.0.0.1:0 --update-dir "$work/media" > "$work/server.log" &
pids+=($!)
port=$(listening_port "$work/server.log") || fail "the media server did not start"
base="http://127.0.0.1:$port/download/autoupdate"
printf '0First tone\r\n#U%s/one.mp3\r\n#T1\r\n' "$base" > "$work/lists/first.tpl"
printf '0Second tone\r\n#U%s/two.mp3\r\n#T1\r\n0Spare\r\n#U%s/one.mp3\r\n#T1\r\n' "$base" "$base" \
    > "$work/lists/second.tpl"

ZINTARO_STATE_FILE="$work/state.txt" "$work/program/Zintaro" "$work/lists/first.tpl" \
    > "$work/program.log" 2>&1 &
pid=$!
pids+=("$pid")
wait_for_startup "$pid"
wait_for 60 Media "^Playing\|[0-9.]+\|$base/one.mp3" || fail "the first playlist does not play"
[ "$(stat -c %a "$work/run/zintaro")" = 700 ] || fail "the hand-over folder is not private"
[ "$(stat -c %a "$work/run/zintaro/hand-over")" = 600 ] || fail "the hand-over socket is not private"

# Out of sight before the hand-over, so coming to the front shows.
window=$(xdotool search --sync --onlyvisible --pid "$pid" --name '.' | head -n 1)
xdotool windowminimize --sync "$window"

# Named relative to the second copy's folder, as a file manager may.
set +e
(cd "$work/lists" && ZINTARO_STATE_FILE="$work/second-state.txt" timeout 60 "$work/program/Zintaro" second.tpl)
second=$?
set -e
[ "$second" -eq 0 ] || fail "the second copy ended with status $second"
[ ! -e "$work/second-state.txt" ] || fail "the second copy started up"
kill -0 "$pid" 2>/dev/null || fail "the first copy ended"

wait_for 20 SLcaption "^Playlist: second.tpl$" || fail "the first copy does not show the second playlist"
grep -q '^Second tone (' "$work/state.txt" && grep -q '^Spare (' "$work/state.txt" \
    || fail "the tree does not hold the second playlist's entries"
grep -q '^First tone (' "$work/state.txt" && fail "the first playlist's entry is still in the tree"
wait_for 60 Media "^Playing\|[0-9.]+\|$base/two.mp3" || fail "the second playlist does not play"
for _ in $(seq 1 50); do
    xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN || break
    sleep 0.1
done
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN && fail "the window stayed minimised"
echo "a second copy hands its file to the running one: ok"

# A second copy without a file changes nothing.
timeout 60 "$work/program/Zintaro" || fail "a second copy without a file failed"
sleep 1
wait_for 5 CurrentUrl "two.mp3$" || fail "a second copy without a file changed what plays"

# Another user: refused before a word is read (the folder alone keeps them out).
if [ "$(id -u)" -eq 0 ] && [ -x /usr/bin/python3 ]; then
    cp "$work/lists/first.tpl" "/tmp/zintaro-handover-$$.tpl"
    chmod 644 "/tmp/zintaro-handover-$$.tpl"
    setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 - \
        "$work/run/zintaro/hand-over" "/tmp/zintaro-handover-$$.tpl" > "$work/other.log" 2>&1 <<'PY' || true
import errno, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
try:
    s.connect(sys.argv[1])
    s.sendall((sys.argv[2] + "\n").encode())
    s.shutdown(socket.SHUT_WR)
    print("answer: %r" % s.recv(16))
except OSError as e:
    print("refused: " + errno.errorcode.get(e.errno, str(e.errno)))
PY
    rm -f "/tmp/zintaro-handover-$$.tpl"
    grep -qx 'refused: EACCES' "$work/other.log" || fail "another user was not refused: $(cat "$work/other.log")"
    sleep 1
    [ "$(field SLcaption)" = "Playlist: second.tpl" ] || fail "another user's file opened"
    echo "another user is refused: ok"
else
    echo "not root: the refusal of another user is left to the unit test"
fi
