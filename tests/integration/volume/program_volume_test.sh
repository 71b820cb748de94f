#!/usr/bin/env bash
# The whole program playing a tone under a private PulseAudio (run by private_pulse.sh): the
# engine's stream carries the program's application id, a drag of the slider's knob sets that
# stream's volume, and the sink's own volume never changes.
# Arguments: program folder.
set -euo pipefail

program_dir=$1
if [ -z "${DISPLAY:-}" ]; then
    echo "no display: the player needs one (the test command starts Xvfb)"
    exit 77
fi
for tool in ffmpeg pactl xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 1; }
done

source "$(dirname "$0")/../common.sh"

mkdir -p "$work/program" "$work/media" "$work/run"
chmod 700 "$work/run"
cp "$program_dir/Zintaro" "$program_dir/English.tlf" "$program_dir/Holvendrix_eng.tsl" "$work/program/"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=60" -c:a libmp3lame -b:a 64k \
    "$work/media/tone.mp3"
"$program_dir/zintaro-server" --listen 127.0.0.1:0 --update-dir "$work/media" > "$work/server.log" &
pids+=($!)
port=
for _ in $(seq 1 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$work/server.log" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || fail "the media server did not start"
printf '0Tone\r\n#Uhttp://127.0.0.1:%s/download/autoupdate/tone.mp3\r\n#T1\r\n' "$port" > "$work/tone.tpl"

master=$(pactl get-sink-volume zintaro_null | head -n1)
XDG_RUNTIME_DIR="$work/run" ZINTARO_STATE_FILE="$work/state.txt" \
    ZINTARO_LAYOUT_FILE="$work/layout.txt" "$work/program/Zintaro" "$work/tone.tpl" \
    > "$work/program.log" 2>&1 &
pid=$!
pids+=($pid)
wait_for_startup "$pid"
wait_for 60 Media "^Playing" || fail "the tone does not play"

# The raw left volume of the program's sink inputs, one a line.
ours() {
    pactl list sink-inputs | awk '
        /^Sink Input #/ { if (id) print volume; id = 0; volume = "" }
        /^[ \t]*Volume:/ { volume = $3 }
        /application.id = "zintaro"/ { id = 1 }
        END { if (id) print volume }'
}
for _ in $(seq 1 100); do
    [ -n "$(ours)" ] && break
    sleep 0.2
done
[ -n "$(ours)" ] || fail "no sound stream of the program: $(pactl list sink-inputs)"

# Drag the knob so that its left edge lands at 100: 15 %, 9825 on both channels.
place() { grep -m1 "^$1 " "$work/layout.txt" | cut -d' ' -f2-; }
read -r wx wy _ <<<"$(place window)"
read -r x y w h _ <<<"$(place Volubar)"
read -r lx _ <<<"$(place Volumeline)"
panel_left=$((lx - 74)) # the track's design left within its panel
xdotool mousemove --sync $((wx + x + w / 2)) $((wy + y + h / 2))
xdotool mousedown 1
for knob in 200 150 100; do
    xdotool mousemove --sync $((wx + panel_left + knob + 5)) $((wy + y + h / 2))
    sleep 0.2
done
xdotool mouseup 1
expected=$(( (9825 * 65536 + 65535 / 2) / 65535 ))
for _ in $(seq 1 50); do
    [ "$(ours | sort -u)" = "$expected" ] && break
    sleep 0.2
done
[ "$(ours | sort -u)" = "$expected" ] || fail "the stream's volume is $(ours | tr '\n' ' '), not $expected"
[ "$(pactl get-sink-volume zintaro_null | head -n1)" = "$master" ] || fail "the master volume changed"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
echo "program volume: ok"
