#!/usr/bin/env bash
# The external player window of the real program on a display of its own under an EWMH window
# manager (openbox): it opens over a playing stream as a utility window kept above, stays above
# the main window when that is raised, and closing it resumes the stream in the main window.
# Arguments: program folder.
set -euo pipefail

program_dir=$1
source "$(dirname "$0")/common.sh"

for tool in Xvfb openbox xdotool xprop; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

start_own_display

cp "$program_dir/Zintaro" "$program_dir/English.tlf" "$program_dir/Holvendrix_eng.tsl" "$work/"
# A playlist on the command line plays its first entry in the main window at once.
printf '0Song\n#Uhttp://127.0.0.1:9/song.mp3\n#T1\n0Other\n#Uhttp://127.0.0.1:9/other.mp3\n#T1\n' \
    > "$work/list.tpl"
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$HOME"
ZINTARO_LAYOUT_FILE="$work/layout.txt" ZINTARO_STATE_FILE="$work/state.txt" \
    "$work/Zintaro" "$work/list.tpl" >"$work/program.log" 2>&1 &
pid=$!
pids+=("$pid")

wait_for() {
    for _ in $(seq 1 150); do
        if eval "$1"; then return 0; fi
        kill -0 "$pid" 2>/dev/null || fail "the program ended (waiting for: $1)"
        sleep 0.1
    done
    return 1
}
state() { grep -m1 "^$1: " "$work/state.txt" | cut -d' ' -f2-; }

wait_for '[ -s "$work/layout.txt" ] && [ -s "$work/state.txt" ]' || fail "no reports"
wait_for '[ "$(state Location)" = about:blank ]' || fail "the playlist did not play"
main=$(xdotool search --sync --onlyvisible --name '^Zintaro$' | head -n1)
[ -n "$main" ] || fail "no main window"

# "Window-Mode": the Extern button of the player panel.
read -r x y w h _ <<<"$(place Extern)"
read -r wx wy _ <<<"$(place window)"
xdotool mousemove --sync $((wx + x + w / 2)) $((wy + y + h / 2))
xdotool click 1
wait_for 'xdotool search --onlyvisible --name "^Song$" >/dev/null' \
    || fail "the external window did not open"
external=$(xdotool search --onlyvisible --name '^Song$' | head -n1)
wait_for '[ "$(state Location)" != about:blank ]' || fail "the main window still plays"

xprop -id "$external" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_UTILITY \
    || fail "the external window is no utility window: $(xprop -id "$external" _NET_WM_WINDOW_TYPE)"
wait_for 'xprop -id "$external" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE' \
    || fail "the external window is not kept above: $(xprop -id "$external" _NET_WM_STATE)"

# 408 x 300 on the screen, frame included, and no less than 400 x 300.
outer() {
    local l r t b WIDTH HEIGHT
    read -r l r t b <<<"$(xprop -id "$external" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')"
    eval "$(xdotool getwindowgeometry --shell "$external" | grep '^WIDTH=\|^HEIGHT=')"
    echo "$((WIDTH + l + r))x$((HEIGHT + t + b))"
}
wait_for '[ "$(outer)" = 408x300 ]' || fail "the external window is $(outer) outside"
xdotool windowsize "$external" 100 100
wait_for '[ "$(outer)" = 400x300 ]' || fail "the external window shrank to $(outer) outside"

# Raising the main window leaves the external one above it.
xdotool windowactivate --sync "$main" || true
sleep 0.5
above() {
    local order
    order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
    local i=0 main_at=-1 external_at=-1 id
    for id in $order; do
        [ $((id)) -eq $((main)) ] && main_at=$i
        [ $((id)) -eq $((external)) ] && external_at=$i
        i=$((i + 1))
    done
    [ "$main_at" -ge 0 ] && [ "$external_at" -gt "$main_at" ]
}
# The program raises the external window again once the main one is active: give it time.
wait_for above || fail "the main window came over the external one: $(xprop -root _NET_CLIENT_LIST_STACKING)"

# Closing it (the window manager's close, as the close box does) plays on in the main window.
xdotool windowactivate --sync "$external" || true
xdotool key --window "$external" alt+F4
wait_for '! xdotool search --onlyvisible --name "^Song$" >/dev/null' \
    || fail "the external window did not close"
wait_for '[ "$(state Location)" = about:blank ]' || fail "playback did not come back"
[ "$(state CurrentUrl)" = http://127.0.0.1:9/song.mp3 ] || fail "another stream plays"
wait_for '[ "$(state StreamTimer | cut -d" " -f1)" = on ]' || fail "the auto-advance did not restart"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
echo "external window: ok"
