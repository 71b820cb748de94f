#!/usr/bin/env bash
# A Wayland session under weston's headless back-end: the program starts natively there and
# plays a playlist's first entry; with Xwayland beside it, it runs through Xwayland instead
# and plays the same. The screenshots of both stay in the folder $2.
set -euo pipefail

program_dir=$1
shots=$2
command -v weston >/dev/null || { echo "weston is not installed"; exit 77; }
source "$(dirname "$0")/common.sh"

mkdir -p "$shots" "$work/program"
rm -f "$shots"/*.png
cp "$program_dir"/{Zintaro,English.tlf,Holvendrix_eng.tsl,hls.min.js} "$work/program/"
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=60" -c:a libmp3lame \
    -b:a 64k "$work/tone.mp3"
printf '0Tone\r\n#Ufile://%s/tone.mp3\r\n#T1\r\n' "$work" > "$work/tone.tpl"

# The debug protocol lets weston-screenshooter take the output's picture (pixman draws it).
xwayland=()
command -v Xwayland >/dev/null && xwayland=(--xwayland)
weston --backend=headless-backend.so --use-pixman --socket=zintaro-test --width=1280 \
    --height=1024 --idle-time=0 --debug "${xwayland[@]}" > "$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    [ -S "$XDG_RUNTIME_DIR/zintaro-test" ] && break
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/zintaro-test" ] || fail "weston did not start: $(tail -n 5 "$work/weston.log")"
export WAYLAND_DISPLAY=zintaro-test
unset QT_QPA_PLATFORM

# Starts the program with the playlist and waits until its first entry plays on.
plays() {
    start_program_in "$work/program" "$work/tone.tpl"
    wait_for 60 Media '^Playing\|[0-9.]+\|file://' || fail "$1: the first entry does not play"
    local first later
    first=$(field Media | cut -d'|' -f2)
    sleep 2
    later=$(field Media | cut -d'|' -f2)
    awk -v a="$first" -v b="$later" 'BEGIN { exit !(b > a) }' \
        || fail "$1: the media time does not advance ($first, $later)"
}
screenshot() {
    (cd "$shots" && timeout 30 weston-screenshooter) || fail "no screenshot"
    mv "$(ls -t "$shots"/wayland-screenshot-*.png | head -n 1)" "$shots/$1.png"
    [ "$(identify -format '%wx%h' "$shots/$1.png")" = 1280x1024 ] || fail "the screenshot failed"
}
stop() {
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

# Natively: no X display at all.
unset DISPLAY
plays "natively"
screenshot native
stop
echo "Wayland, natively: ok"

if [ ${#xwayland[@]} -eq 0 ]; then
    echo "no Xwayland: only the native session was tried"
    exit 0
fi
x_display=$(sed -n 's/.*xserver listening on display \(:[0-9][0-9]*\).*/\1/p' "$work/weston.log" | head -n 1)
[ -n "$x_display" ] || fail "weston named no Xwayland display"
export DISPLAY=$x_display
plays "through Xwayland"
xwininfo -root -tree | grep -q '"Zintaro": ("Zintaro"' || fail "the program is not on Xwayland"
screenshot xwayland
stop
echo "Wayland, through Xwayland: ok"
