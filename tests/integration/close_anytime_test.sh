#!/usr/bin/env bash
# The whole program closed in the middle of its work: during the start-up's fill of a large
# package, a transfer and a conversion, each by SIGTERM and by the frame's close button, and
# during an update check by SIGTERM and by the window manager's close. Every time it ends (the limit only tells a hang from an
# end; the time it took is printed for the bench), leaves no process of its own behind, and
# keeps every entry of the queue and every line of the settings.
#
# The resolver and the update list are asked at the server address the program was built with,
# so this test's servers listen there; ctest keeps tests that need the port apart with a
# resource lock.
set -euo pipefail

program_dir=$1
stalling_server=$2
listen=$3
for tool in Xvfb openbox xdotool xprop ffmpeg python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 1; }
done

source "$(dirname "$0")/common.sh"
start_own_display

mkdir -p "$work/served" "$work/run"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
make_clip "$work/served/clip.flv" 2

# A transfer that sends its first bytes and then holds the line far longer than any test.
start_stalling_server "$stalling_server" "$work/served/clip.flv" 20000 3600
{
    printf 'http://v.example/slow\thttp://127.0.0.1:%s/stream.mp3\n' "$stall_port"
    printf 'http://v.example/clip\thttp://%s/download/autoupdate/clip.flv\n' "$listen"
} > "$work/resolver-map.txt"
start_service "$program_dir/zintaro-server" "$listen" --update-dir "$work/served" \
    --resolver-map "$work/resolver-map.txt"
service=${pids[-1]}

# A package far larger than the shipped one: its fill is under way when the window first shows.
awk 'BEGIN {
    printf "0Big\r\n"
    for (g = 0; g < 2000; g++) {
        printf "1Group %d\r\n", g
        for (s = 0; s < 50; s++) {
            printf "2Stream %d-%d\r\n#U=http://127.0.0.1:9/%d/%d.mp3\r\n#B=128\r\n#T=1\r\n", g, s, g, s
        }
    }
}' > "$work/big.tsl"

# A converter that never ends and has a child of its own, as converters do.
printf '#!/bin/sh\nsleep 3600 &\nwait\n' > "$work/never-ending-converter"

runs=0
# A fresh program folder with the settings of an earlier start and the queue given.
make_folder() {
    runs=$((runs + 1))
    folder=$work/p$runs
    mkdir -p "$folder"
    cp "$program_dir/Zintaro" "$program_dir/hls.min.js" "$program_dir/English.tlf" \
        "$program_dir/Holvendrix_eng.tsl" "$folder/"
    [ -f "$work/Options.ini" ] && cp "$work/Options.ini" "$folder/"
    printf '%s' "${1:-}" > "$folder/GetFileList.tdl"
}
start_program() { start_program_in "$folder"; }

# The processes below $1, at any depth.
descendants() {
    local parent
    for parent in $(ps -o pid= --ppid "$1" 2>/dev/null); do
        echo "$parent"
        descendants "$parent"
    done
}
alive() { [ -e "/proc/$1" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null; }

entries() { { grep -a '^0' "$folder/GetFileList.tdl" || true; } | sort; }
# Closes the program ($1: TERM or button), checks that it ends and what it leaves.
close_and_check() {
    local how=$1 what=$2 tree started ended left=() x y w h wx wy
    local queue_before settings_before
    queue_before=$(entries)
    settings_before=$(cut -d= -f1 "$folder/Options.ini")
    tree=$(descendants "$pid")
    case $how in
    TERM)
        started=$(date +%s%N)
        kill -TERM "$pid"
        ;;
    button)
        for _ in $(seq 1 100); do [ -s "$work/layout.txt" ] && break; sleep 0.1; done
        read -r wx wy _ <<<"$(grep -m1 '^window ' "$work/layout.txt" | cut -d' ' -f2-)"
        read -r x y w h _ <<<"$(grep -m1 '^Bicoclose ' "$work/layout.txt" | cut -d' ' -f2-)"
        # Away first: a move to where the pointer already is never reports its end.
        xdotool mousemove 0 0
        xdotool mousemove --sync $((wx + x + w / 2)) $((wy + y + h / 2))
        started=$(date +%s%N)
        xdotool click 1
        ;;
    wm)
        local main
        main=$(xdotool search --sync --onlyvisible --name '^Zintaro$' | head -n1)
        xdotool windowactivate --sync "$main" || true
        started=$(date +%s%N)
        xdotool key --window "$main" alt+F4
        ;;
    esac
    timeout 10 tail --pid="$pid" -s 0.02 -f /dev/null \
        || fail "$what, $how: the program did not end within 10 s"
    ended=$(date +%s%N)
    wait "$pid" || true
    # What the program started ends with it; give a dying child a moment to be reaped.
    for child in $tree; do
        for _ in $(seq 1 20); do alive "$child" || break; sleep 0.05; done
        alive "$child" && left+=("$child $(tr '\0' ' ' < "/proc/$child/cmdline" 2>/dev/null)")
    done
    [ ${#left[@]} -eq 0 ] || fail "$what, $how: left behind: ${left[*]}"
    [ "$(entries)" = "$queue_before" ] \
        || fail "$what, $how: the queue lost entries: $(tr '\r\n' '  ' < "$folder/GetFileList.tdl")"
    [ "$(cut -d= -f1 "$folder/Options.ini")" = "$settings_before" ] \
        || fail "$what, $how: the settings lost lines: $(tr '\r\n' '  ' < "$folder/Options.ini")"
    # A transfer's part file stays in MyFiles for the next start to continue; nothing else.
    [ -z "$(find "$folder" -name '.*' -newer "$folder/Zintaro" ! -path "$folder/MyFiles/.*.part")" ] \
        || fail "$what, $how: temporary files left: $(find "$folder" -name '.*')"
    echo "$what, $how: ended in $(((ended - started) / 1000000)) ms, nothing left, nothing lost"
}

# The settings of a first start (stamped today: no update check), then kept for every run.
make_folder ""
start_program
kill -TERM "$pid"
wait "$pid" || true
cp "$folder/Options.ini" "$work/Options.ini"
[ "$(tr -cd '\n' < "$work/Options.ini" | wc -c)" -eq 13 ] || fail "no settings from the first start"

slow_first=$'0Slow one\r\n#Uhttp://v.example/slow\r\n0Clip\r\n#Uhttp://v.example/clip\r\n'
clip_first=$'0Clip\r\n#Uhttp://v.example/clip\r\n0Slow one\r\n#Uhttp://v.example/slow\r\n'
rows() { sed -n 's/^Download: //p' "$work/state.txt"; }

for how in TERM button; do
    make_folder "$slow_first"
    cp "$work/big.tsl" "$folder/Holvendrix_eng.tsl"
    start_program
    close_and_check "$how" "during the fill"

    make_folder "$slow_first"
    start_program
    wait_for 60 Download '^Slow one\| Download: ' || fail "the transfer did not begin: $(rows)"
    close_and_check "$how" "during a transfer"

    make_folder "$clip_first"
    cp "$work/never-ending-converter" "$folder/FFMPEG.exe"
    chmod 755 "$folder/FFMPEG.exe"
    start_program
    wait_for 60 Download '^Clip\| Converting' || fail "the conversion did not begin: $(rows)"
    for _ in $(seq 1 100); do [ -n "$(descendants "$pid" | head -n1)" ] && break; sleep 0.1; done
    close_and_check "$how" "during a conversion"
done

# An update service that takes the request and never answers: the daily check waits on it.
kill "$service"
wait "$service" 2>/dev/null || true
python3 - "$listen" > "$work/silent.log" 2>&1 <<'EOF' &
import socket, sys, time
host, port = sys.argv[1].rsplit(":", 1)
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
for _ in range(600):
    try:
        s.bind((host, int(port)))
        break
    except OSError:
        time.sleep(0.3)
s.listen(8)
print("listening", flush=True)
held = []
while True:
    c, _ = s.accept()
    held.append(c)
    print("accepted", flush=True)
EOF
pids+=($!)
for _ in $(seq 1 200); do grep -q listening "$work/silent.log" && break; sleep 0.1; done
grep -q listening "$work/silent.log" || fail "the silent service could not listen on $listen"
sed -i '12s/.*/UPDATESEARCH=01.01.1999\r/' "$work/Options.ini"
# A stop signal or the window manager's close; the frame's buttons are input, which waits
# while a check's transfer runs.
checks() { grep -c accepted "$work/silent.log" || true; }
for how in TERM wm; do
    make_folder ""
    before=$(checks)
    start_program
    for _ in $(seq 1 100); do
        [ "$(checks)" -gt "$before" ] && break
        sleep 0.1
    done
    [ "$(checks)" -gt "$before" ] || fail "the update check did not begin"
    close_and_check "$how" "during an update check"
done
