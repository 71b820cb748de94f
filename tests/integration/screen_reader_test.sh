#!/usr/bin/env bash
# The real program as a screen reader sees it, on a private session bus with the accessibility
# bus: the player and frame buttons are named buttons, the stream tree gives its entries, a
# label on a picture is no object of its own, and the reader's press on Stop and Play acts.
# Arguments: program folder.
set -euo pipefail

program_dir=$1
source "$(dirname "$0")/common.sh"

launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || fail "the accessibility bus launcher (at-spi2-core) is not installed"
for tool in Xvfb openbox xdotool dbus-run-session; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
# Debian's python, the one its pyatspi is built for, before any other on the path.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is not installed"

# Inside the private session bus: the accessibility bus, the program, the reader's checks.
if [ "${1:-}" != --inside ]; then
    exec dbus-run-session -- bash "$0" --inside "$program_dir"
fi
program_dir=$2
reader() { "$python" "$(dirname "$0")/screen_reader.py" "$@"; }

start_own_display
"$launcher" --launch-immediately >"$work/a11y.log" 2>&1 &
pids+=($!)

cp "$program_dir/Zintaro" "$program_dir/English.tlf" "$program_dir/Holvendrix_eng.tsl" "$work/"
printf '0First\n#Uhttp://127.0.0.1:9/first.mp3\n#T1\n0Second\n#Uhttp://127.0.0.1:9/second.mp3\n#T1\n' \
    > "$work/list.tpl"
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$HOME"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 ZINTARO_STATE_FILE="$work/state.txt" \
    "$work/Zintaro" "$work/list.tpl" >"$work/program.log" 2>&1 &
pid=$!
pids+=("$pid")
wait_for_startup "$pid"
wait_for 30 Location '^about:blank$' || fail "the playlist does not play"
reader wait || fail "the program is not on the accessibility bus"

names=$(reader names)
for name in Play Stop Next Window-Mode "Stream Page" Shuffle-Mode Repeat-Mode "Download Video" \
    "Download Playlist" Minimize Maximize Close "Zintaro Online" Multimedia Options Extra; do
    grep -qxF "push button|$name" <<<"$names" || fail "no button named $name; the reader sees:
$names"
done
tree=$(reader tree)
grep -qxF Second <<<"$tree" || fail "the stream tree does not give its entries; it gives:
$tree"

# Stop and Play pressed by the reader.
reader press Stop || fail "the reader could not press Stop"
wait_for 15 Location '^http' || fail "the reader's press on Stop did not stop"
reader press Play || fail "the reader could not press Play"
wait_for 15 Location '^about:blank$' || fail "the reader's press on Play did not play"

# The options window: its buttons are named by the labels drawn on them, and those labels are
# no objects of their own.
reader press Options || fail "the reader could not press Options"
for _ in $(seq 1 50); do
    grep -qxF "push button|Activate" <<<"$(reader names)" && break
    sleep 0.2
done
children=$(reader children Options)
grep -qxF Activate <<<"$children" || fail "the options window has no button named Activate:
$children"
[ "$(grep -cxF Activate <<<"$children")" -eq 3 ] \
    || fail "a label on a picture is an object of its own:
$children"
echo "PASS"
