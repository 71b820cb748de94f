#!/usr/bin/env bash
# The video desktop of the whole program on a display of its own (a window manager, no desktop
# program, so the root window is the icon view): a video page playing a clip of one colour
# through the resolver is painted onto the root around the program's window, scaled to the
# screen; switching it off brings back the root background set before, pixel for pixel. Then
# GNOME's background keys (the keyfile backend in a home of the test's own) are replaced while
# the mode is on and come back byte for byte when the program is ended by SIGTERM, and at the
# next start after a crash unless the user set another background meanwhile. A Wayland
# session refuses the mode with its message and changes no key.
# The video page is resolved, and its file served, by a server that sends no cross-origin
# headers.
# Arguments: program folder, the service's listen address (the build's server address), the
# plain test server.
set -euo pipefail

program_dir=$1
listen=${2:-127.0.0.1:8377}
plain_server=$3
for tool in Xvfb openbox xdotool xwd convert xsetroot ffmpeg gsettings; do
    command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 1; }
done

source "$(dirname "$0")/common.sh"
start_own_display

mkdir -p "$work/program" "$work/served" "$work/run" "$work/home"
chmod 700 "$work/run"
cp "$program_dir/Zintaro" "$program_dir/hls.min.js" "$program_dir/English.tlf" \
    "$program_dir/Holvendrix_eng.tsl" "$program_dir/Back.jpg" "$work/program/"
# Pure red, VP8 keeps it within a few steps; small and cheap to make, long enough for all three
# starts of the program.
ffmpeg -nostdin -loglevel error -f lavfi -i "color=c=0xff0000:size=64x48:rate=5:duration=300" \
    -c:v libvpx -deadline realtime -cpu-used 8 -b:v 50k "$work/served/red.webm"
base="http://$listen"
printf 'http://www.youtube.com/watch?v=red\t%s/red.webm\n' "$base" > "$work/resolver-map.txt"
start_plain_server "$plain_server" "$listen" "$work/served" "$work/resolver-map.txt"
printf '0Red video\r\n#Uhttp://www.youtube.com/watch?v=red\r\n#T3\r\n' > "$work/red.tpl"

export XDG_RUNTIME_DIR="$work/run" HOME="$work/home" GSETTINGS_BACKEND=keyfile
unset XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
keyfile="$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"

program=
start_program() {
    rm -f "$work/state.txt" "$work/layout.txt"
    ZINTARO_STATE_FILE="$work/state.txt" ZINTARO_LAYOUT_FILE="$work/layout.txt" \
        "$work/program/Zintaro" "$work/red.tpl" > "$work/program.log" 2>&1 &
    program=$!
    pids+=("$program")
    wait_for_startup "$program"
    wait_for 40 Media "^Playing\|[0-9.]+\|$base/red.webm" || fail "the red video does not play"
    for _ in $(seq 1 100); do [ -s "$work/layout.txt" ] && break; sleep 0.1; done
    local main
    main=$(xdotool search --sync --onlyvisible --name '^Zintaro$' | head -n1)
    xdotool windowmove --sync "$main" 0 0
    sleep 0.5
}
# The extras panel's entry, as the user reaches it: open the panel, then click the entry.
click_video_desktop() {
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(at Extralabel) click 1
    sleep 0.3
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(at VDLabel) click 1
}
# The root window's pixel at $1,$2 as "r,g,b".
root_pixel() {
    xwd -root -silent > "$work/root.xwd"
    convert "xwd:$work/root.xwd" -format '%[fx:int(255*p{'"$1,$2"'}.r)],%[fx:int(255*p{'"$1,$2"'}.g)],%[fx:int(255*p{'"$1,$2"'}.b)]' info:
}
reddish() { awk -F, '{ exit !($1 >= 200 && $2 <= 60 && $3 <= 60) }' <<<"$1"; }
# Points outside the program's window (640 × 478 at the top left of 1280 × 1024) and inside the
# scaled picture of the video (the page keeps bars beside it and its status line below).
points=("960 700" "1150 60" "200 900" "1150 900")

# Plain X: a background the user set, painted over while on, exactly back afterwards.
xsetroot -solid '#2a5db0'
start_program
before=$(root_pixel 960 700)
[ "$before" = "42,93,176" ] || fail "xsetroot's background is not on the root: $before"
click_video_desktop
wait_for 10 VideoDesktop "^on$" || fail "the video desktop did not switch on"
sleep 2
xwd -root -silent > "$work/on.xwd"
[ -z "${ZINTARO_TEST_ARTEFACTS:-}" ] || convert "xwd:$work/on.xwd" "$ZINTARO_TEST_ARTEFACTS/video-desktop-on.png"
for p in "${points[@]}"; do
    # shellcheck disable=SC2086
    pixel=$(root_pixel $p)
    reddish "$pixel" || fail "the root at $p is not the video's red: $pixel"
done
# The program's own window is never painted over: its header keeps its own look.
# shellcheck disable=SC2046
pixel=$(root_pixel $(at Extralabel))
reddish "$pixel" && fail "the program's window was painted over at the extras label"
echo "the video is painted onto the root: ok"

click_video_desktop
wait_for 10 VideoDesktop "^off$" || fail "the video desktop did not switch off"
sleep 1
for p in "${points[@]}"; do
    # shellcheck disable=SC2086
    pixel=$(root_pixel $p)
    [ "$pixel" = "42,93,176" ] || fail "the root at $p did not come back: $pixel"
done
[ ! -e "$work/program/VideoDesktop.saved" ] || fail "the kept settings stayed after the end"
echo "switching off restores the root background: ok"
kill -TERM "$program"
wait "$program" || true

# GNOME: the keys the mode writes, replaced while on, back byte for byte after a SIGTERM.
export XDG_CURRENT_DESKTOP=GNOME
schema=org.gnome.desktop.background
gsettings set $schema picture-uri 'file:///usr/share/backgrounds/a b.jpg'
gsettings set $schema picture-options 'zoom'
cp "$keyfile" "$work/keyfile.before"
start_program
click_video_desktop
wait_for 10 VideoDesktop "^on$" || fail "the video desktop did not switch on under GNOME"
[ "$(gsettings get $schema picture-uri)" = "'file://$work/program/Back.jpg'" ] \
    || fail "the black picture is not the background: $(gsettings get $schema picture-uri)"
[ -s "$work/program/VideoDesktop.saved" ] || fail "the user's values are not kept while on"
kill -TERM "$program"
wait "$program" || true
cmp "$work/keyfile.before" "$keyfile" \
    || fail "the keys did not come back: $(diff "$work/keyfile.before" "$keyfile")"
[ ! -e "$work/program/VideoDesktop.saved" ] || fail "the kept settings stayed after the end"
echo "GNOME's keys come back byte for byte after SIGTERM: ok"

# A crash while on: the next start puts the keys back while the black picture still stands, and
# leaves a background the user set since alone.
crash_while_on() {
    start_program
    click_video_desktop
    wait_for 10 VideoDesktop "^on$" || fail "the video desktop did not switch on under GNOME"
    kill -KILL "$program"
    wait "$program" 2>/dev/null || true
    [ -s "$work/program/VideoDesktop.saved" ] || fail "no kept settings after the crash"
}
crash_while_on
start_program
cmp "$work/keyfile.before" "$keyfile" \
    || fail "the keys did not come back after a crash: $(diff "$work/keyfile.before" "$keyfile")"
[ ! -e "$work/program/VideoDesktop.saved" ] || fail "the kept settings stayed after the recovery"
kill -TERM "$program"
wait "$program" || true
crash_while_on
gsettings set $schema picture-uri 'file:///usr/share/backgrounds/chosen since.jpg'
start_program
[ "$(gsettings get $schema picture-uri)" = "'file:///usr/share/backgrounds/chosen since.jpg'" ] \
    || fail "a background set after the crash was undone: $(gsettings get $schema picture-uri)"
[ ! -e "$work/program/VideoDesktop.saved" ] || fail "the stale kept settings stayed"
kill -TERM "$program"
wait "$program" || true
# The keys as they stand now are the ones the Wayland session below must leave alone.
cp "$keyfile" "$work/keyfile.before"
echo "after a crash the keys come back, and a background set since stays: ok"

# A Wayland session: line 212, no key written.
XDG_SESSION_TYPE=wayland start_program
click_video_desktop
wait_for 10 Message "^The video desktop cannot run in this desktop session$" \
    || fail "no message for a session where nothing drawn can show"
[ "$(field VideoDesktop)" = off ] || fail "the mode switched on under Wayland"
cmp "$work/keyfile.before" "$keyfile" || fail "a key changed under Wayland"
echo "a Wayland session refuses the mode and changes nothing: ok"
