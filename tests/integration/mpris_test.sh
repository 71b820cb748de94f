#!/usr/bin/env bash
# The real program as an MPRIS 2 player on a private session bus (dbus-run-session), on a display
# of its own under an EWMH window manager: driven with gdbus and busctl (Play, Next, Stop,
# Shuffle, Quit), reading PlaybackStatus and Metadata after each; Play while the external window
# shows does nothing. A screensaver stub on the same bus records the inhibits. Without a session
# bus the program starts and says nothing about it.
# Arguments: program folder, screensaver stub.
set -euo pipefail

# Everything below runs on a private session bus that ends with the test.
if [ -z "${ZINTARO_TEST_PRIVATE_BUS:-}" ]; then
    exec env ZINTARO_TEST_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@"
fi

program_dir=$1
stub=$2
source "$(dirname "$0")/common.sh"

for tool in Xvfb openbox xdotool xprop gdbus busctl; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
# Debian's interpreter carries the D-Bus bindings the stub uses.
python=
for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c 'import dbus, gi' 2>/dev/null; then
        python=$candidate
        break
    fi
done
[ -n "$python" ] || fail "no python3 with the dbus and gi modules"

start_own_display

cp "$program_dir/Zintaro" "$program_dir/English.tlf" "$program_dir/Holvendrix_eng.tsl" "$work/"
printf '0Video\n#Uhttp://127.0.0.1:9/video.mp4\n#T3\n0Song\n#Uhttp://127.0.0.1:9/song.mp3\n#T1\n' \
    > "$work/list.tpl"
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$HOME"

# No session bus at all: the program starts, plays, and says nothing about the bus.
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" ZINTARO_STATE_FILE="$work/state.txt" \
    "$work/Zintaro" "$work/list.tpl" >"$work/nobus.log" 2>&1 &
pid=$!
pids+=("$pid")
wait_for_startup "$pid"
wait_for 30 Location '^about:blank$' || fail "without a bus the playlist did not play"
kill "$pid"
wait "$pid" || true
if grep -i 'dbus\|d-bus' "$work/nobus.log"; then
    fail "the program spoke of the missing bus"
fi
rm -f "$work/state.txt"

saver_log="$work/screensaver.log"
"$python" "$stub" "$saver_log" >"$work/stub.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    grep -q '^ready$' "$saver_log" 2>/dev/null && break
    sleep 0.1
done
grep -q '^ready$' "$saver_log" 2>/dev/null || fail "the screensaver stub did not start: $(cat "$work/stub.log")"

ZINTARO_LAYOUT_FILE="$work/layout.txt" ZINTARO_STATE_FILE="$work/state.txt" \
    "$work/Zintaro" "$work/list.tpl" >"$work/program.log" 2>&1 &
pid=$!
pids+=("$pid")
wait_for_startup "$pid"

name=org.mpris.MediaPlayer2.Zintaro
path=/org/mpris/MediaPlayer2
player=org.mpris.MediaPlayer2.Player
mpris() { gdbus call --session --dest "$name" --object-path "$path" "$@"; }
property() { mpris --method org.freedesktop.DBus.Properties.Get "$1" "$2"; }
status() { property "$player" PlaybackStatus; }
metadata() { property "$player" Metadata; }
# Waits up to ten seconds for the command $1 to print something matching $2.
wait_output() {
    local deadline=$((SECONDS + 10)) out=
    while [ $SECONDS -lt $deadline ]; do
        out=$(eval "$1" 2>&1) || true
        if grep -qE -- "$2" <<<"$out"; then return 0; fi
        kill -0 "$pid" 2>/dev/null || fail "the program ended (waiting for $1)"
        sleep 0.25
    done
    echo "last: $out" >&2
    return 1
}

wait_output 'busctl --user list --no-pager' "^$name " || fail "the player is not on the bus"
# Every PropertiesChanged the player sends, from here on.
gdbus monitor --session --dest "$name" --object-path "$path" >"$work/signals.log" 2>&1 &
pids+=($!)
sleep 0.5

wait_output status "'Playing'" || fail "the first entry does not count as playing"
metadata | grep -q "'xesam:url': <'http://127.0.0.1:9/video.mp4'>" || fail "metadata: $(metadata)"
metadata | grep -q "'xesam:title': <'Video'>" || fail "metadata: $(metadata)"
metadata | grep -qE "'mpris:trackid': <objectpath '/[A-Za-z0-9_/]+'>" || fail "metadata: $(metadata)"
[ "$(property org.mpris.MediaPlayer2 DesktopEntry)" = "(<'zintaro'>,)" ] \
    || fail "desktop entry: $(property org.mpris.MediaPlayer2 DesktopEntry)"
wait_output "cat '$saver_log'" '^Inhibit Zintaro 41$' || fail "the video did not hold the screensaver"

mpris --method "$player.Stop" >/dev/null
wait_output status "'Stopped'" || fail "Stop did not stop"
wait_for 10 Location '^http' || fail "Stop did not show the idle page"
wait_output "cat '$saver_log'" '^UnInhibit 41$' || fail "stopping did not release the screensaver"
wait_output "cat '$work/signals.log'" "PropertiesChanged.*'PlaybackStatus': <'Stopped'>" \
    || fail "no PropertiesChanged for the stop"

busctl --user call "$name" "$path" "$player" Play
wait_output status "'Playing'" || fail "Play did not play"
wait_for 10 Location '^about:blank$' || fail "Play did not load the player page"
wait_output "cat '$saver_log'" '^Inhibit Zintaro 42$' || fail "the video did not hold the screensaver again"

mpris --method "$player.Next" >/dev/null
wait_output metadata "'xesam:url': <'http://127.0.0.1:9/song.mp3'>" || fail "Next did not play the song"
metadata | grep -q "'xesam:title': <'Song'>" || fail "metadata after Next: $(metadata)"
wait_output "cat '$work/signals.log'" "'xesam:title': <'Song'>" || fail "no PropertiesChanged for Next"
[ "$(status)" = "(<'Playing'>,)" ] || fail "status after Next: $(status)"
wait_output "cat '$saver_log'" '^UnInhibit 42$' || fail "a song held the screensaver"

busctl --user set-property "$name" "$path" "$player" Shuffle b true
wait_output "property $player Shuffle" '<true>' || fail "Shuffle did not switch on"
wait_output "cat '$work/signals.log'" "'Shuffle': <true>" || fail "no PropertiesChanged for Shuffle"
mpris --method org.freedesktop.DBus.Properties.Set "$player" Shuffle '<false>' >/dev/null
wait_output "property $player Shuffle" '<false>' || fail "Shuffle did not switch off"

# A message box is a wait: a request meanwhile waits for its end. "Download Video" on the song
# says that there is no video to download.
click() {
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(at "$1") click 1
}
click RipSong
wait_for 10 Message . || fail "no message box"
mpris --method "$player.Stop" >/dev/null
sleep 1
[ "$(status)" = "(<'Playing'>,)" ] || fail "Stop ran during the message box: $(status)"
[ "$(field Location)" = about:blank ] || fail "Stop ran during the message box: $(field Location)"
xdotool key Return
for _ in $(seq 1 50); do
    [ -z "$(field Message)" ] && break
    sleep 0.2
done
[ -z "$(field Message)" ] || fail "the message box did not close"
wait_output status "'Stopped'" || fail "the held Stop did not run after the message box"
mpris --method "$player.Play" >/dev/null
wait_output status "'Playing'" || fail "Play did not play the song again"

# Back to the video, then into the external window: Play there does nothing.
mpris --method "$player.Next" >/dev/null
wait_output metadata "video.mp4" || fail "Next did not wrap to the video"
wait_output "cat '$saver_log'" '^Inhibit Zintaro 43$' || fail "the video did not hold the screensaver"
click Extern
wait_output 'xdotool search --onlyvisible --name "^Video$"' '[0-9]' || fail "the external window did not open"
wait_for 10 Location '^http' || fail "the main window still plays"
mpris --method "$player.Play" >/dev/null
sleep 1
field Location | grep -q '^http' || fail "Play while the external window shows played: $(field Location)"
[ "$(status)" = "(<'Playing'>,)" ] || fail "status with the external window: $(status)"
grep -c '^Inhibit' "$saver_log" | grep -qx 3 || fail "the screensaver was asked again: $(cat "$saver_log")"

# Quit runs the close button's sequence: the program ends and gives the screensaver back.
# The program may be gone before its answer is.
mpris --method org.mpris.MediaPlayer2.Quit >/dev/null 2>&1 || true
for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Quit did not end the program"
wait "$pid" || fail "the program ended with status $?"
grep -q '^UnInhibit 43$' "$saver_log" || fail "the screensaver was not given back: $(cat "$saver_log")"
echo "mpris: ok"
