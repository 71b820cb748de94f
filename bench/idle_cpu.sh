#!/usr/bin/env bash
# What the program costs while nothing happens: the CPU time of its whole process tree (the
# program and the engine's helper processes) over a measuring window, against a bare Qt
# WebEngine window showing a blank page, measured in the same run on a virtual display of its
# own (software rendering, as on a machine without a GPU).
#
#     bash bench/idle_cpu.sh [BUILD_DIR] [SECONDS]        (default: build, 30)
#
# ZINTARO_BENCH_SETTLE sets the seconds each case settles before the window (default 20).
#
# Cases: the program idle on its idle page (no start-up stream), and the program paused on a
# finished playlist (one short tone that has played to its end, the auto-advance stopped).
# The idle page comes from the address the program was built with (ZINTARO_STATS_BASE): when
# nothing listens there, the bench starts zintaro-server on it; when zintaro-server already
# serves it, that one is used; anything else there is an error, as the program would show an
# error page instead. Prints one row per case and exits 1 when a case is over its budget.
set -euo pipefail

build=${1:-build}
window=${2:-30}
settle=${ZINTARO_BENCH_SETTLE:-20}
# The budget is a ratio of CPU time to the window's wall time: under 2 % of one core. The blank
# page shows what the engine costs on its own at rest; its share is so small (a few clock ticks
# in the window) that a ratio against it is printed for orientation, not judged.
limit_percent=2.0

program_dir=$build/Zintaro
reference=$build/bench/zintaro_bench_blankpage
for needed in "$program_dir/Zintaro" "$program_dir/zintaro-server" "$reference"; do
    [ -x "$needed" ] || { echo "missing $needed: build it first: cmake --preset dev -DZINTARO_BUILD_BENCH=ON && cmake --build --preset dev" >&2; exit 2; }
done
for tool in Xvfb ffmpeg curl; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done
stats_base=$(sed -n 's/^ZINTARO_STATS_BASE:[A-Z]*=//p' "$build/CMakeCache.txt")
stats_base=${stats_base:-http://localhost:8377}
stats_address=$stats_base/api/downloadstats.php

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "idle_cpu: $*" >&2
    exit 2
}

# --- a display of our own -------------------------------------------------------------------
n=
for candidate in $(seq 150 199); do
    if [ ! -e "/tmp/.X11-unix/X$candidate" ] && [ ! -e "/tmp/.X$candidate-lock" ]; then
        n=$candidate
        break
    fi
done
[ -n "$n" ] || fail "no free display number"
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
done
[ -e "/tmp/.X11-unix/X$n" ] || fail "Xvfb did not start"
export DISPLAY=:$n

# --- the web services -------------------------------------------------------------------------
# Waits for "listening on HOST:PORT" in the log $1 and prints the port.
listening_port() {
    local port=
    for _ in $(seq 1 100); do
        port=$(sed -n 's/^listening on [^ ]*:\([0-9][0-9]*\)$/\1/p' "$1" | head -n 1)
        [ -n "$port" ] && break
        sleep 0.1
    done
    echo "$port"
}

mkdir -p "$work/media"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=2" -c:a libmp3lame -b:a 64k \
    "$work/media/tone.mp3"
"$program_dir/zintaro-server" --listen 127.0.0.1:0 --update-dir "$work/media" > "$work/media.log" 2>&1 &
pids+=($!)
media_port=$(listening_port "$work/media.log")
[ -n "$media_port" ] || fail "the media server did not start"

stats_log=
if curl -s -o "$work/probe.html" "$stats_address" 2>/dev/null; then
    grep -q "Zintaro" "$work/probe.html" \
        || fail "something other than zintaro-server answers at $stats_address"
    echo "(the idle page comes from the zintaro-server already running at $stats_base)"
else
    hostport=${stats_base#*://}
    host=${hostport%:*}
    port=${hostport##*:}
    [ "$port" != "$hostport" ] || port=80
    [ "$host" != localhost ] || host=127.0.0.1
    stats_log=$work/stats.log
    "$program_dir/zintaro-server" --listen "$host:$port" > "$stats_log" 2>&1 &
    pids+=($!)
    [ -n "$(listening_port "$stats_log")" ] || fail "cannot serve the idle page at $stats_base"
fi

# --- measuring ----------------------------------------------------------------------------------
# Process $1 and all its descendants, one "pid ticks" line each: the ticks are their own CPU
# time plus that of the children they have already reaped, so a helper that ends during the
# window still counts.
tree_scan() {
    local root=$1 stat line
    for stat in /proc/[0-9]*/stat; do
        read -r line < "$stat" 2>/dev/null || continue
        # The command name may hold blanks and parentheses; the fields follow its last ")".
        echo "${line%% *} ${line##*) }"
    done | awk -v root="$root" '
        { ppid[$1] = $3; ticks[$1] = $13 + $14 + $15 + $16 }
        END {
            for (pid in ticks) {
                for (p = pid; p != "" && p != 0 && p != 1; p = ppid[p]) {
                    if (p == root) { print pid, ticks[pid]; break }
                }
            }
        }'
}
tree_ticks() { tree_scan "$1" | awk '{ total += $2 } END { print total + 0 }'; }

hz=$(getconf CLK_TCK)
# Starts the command, lets it settle for $settle seconds and sets `percent` to the per cent of
# one core its tree used over the window. $1 names the case (for its files), the rest is the
# command.
measure() {
    local name=$1
    shift
    mkdir -p "$work/$name/run" "$work/$name/home"
    chmod 700 "$work/$name/run"
    HOME="$work/$name/home" XDG_RUNTIME_DIR="$work/$name/run" XDG_CONFIG_HOME="$work/$name/home/.config" \
        XDG_DATA_HOME="$work/$name/home/.local/share" XDG_CACHE_HOME="$work/$name/home/.cache" \
        "$@" > "$work/$name/output.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    sleep "$settle"
    kill -0 "$pid" 2>/dev/null || fail "$name: the program ended early; its output:
$(cat "$work/$name/output.log")"
    local before after
    before=$(tree_ticks "$pid")
    sleep "$window"
    after=$(tree_ticks "$pid")
    percent=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$window" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
    # The helpers end with the program; any left over are ended by their own ids.
    local helpers helper
    helpers=$(tree_scan "$pid" | awk -v root="$pid" '$1 != root { print $1 }')
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    sleep 1
    for helper in $helpers; do
        kill "$helper" 2>/dev/null || true
    done
}

program_copy() {
    local folder=$work/$1/program
    mkdir -p "$folder"
    cp "$program_dir/Zintaro" "$program_dir"/*.tlf "$program_dir"/*.tsl "$folder/"
    echo "$folder/Zintaro"
}

echo "settling ${settle} s, then measuring ${window} s per case on display :$n ..."
measure blank "$reference"
blank=$percent
measure idle "$(program_copy idle)"
idle=$percent
if [ -n "$stats_log" ]; then
    grep -q "GET /api/downloadstats.php 200" "$stats_log" || fail "the program did not load the idle page"
fi

printf '0Tone\r\n#Uhttp://127.0.0.1:%s/download/autoupdate/tone.mp3\r\n#T1\r\n' "$media_port" \
    > "$work/tone.tpl"
# The tone lasts 2 s; the auto-advance decides at 12 s that it has ended and, at the last
# entry without repeat, stops. The window starts well after that.
[ "$settle" -ge 25 ] || settle=25
measure finished "$(program_copy finished)" "$work/tone.tpl"
finished=$percent
grep -qE "GET /download/autoupdate/tone.mp3 20[06] " "$work/media.log" || fail "the tone was not played; the media server saw:
$(cat "$work/media.log")"

status=0
printf '%-32s %9s %12s %7s  %-20s %s\n' what ours "blank page" ratio budget verdict
row() {
    local ratio verdict
    ratio=$(awk -v o="$2" -v r="$blank" 'BEGIN { if (r > 0) printf "%.1f", o / r; else print "-" }')
    verdict=$(awk -v o="$2" -v l="$limit_percent" 'BEGIN { print o < l ? "ok" : "OVER BUDGET" }')
    printf '%-32s %7s %% %10s %% %7s  %-20s %s\n' "$1" "$2" "$blank" "$ratio" \
        "< $limit_percent % of a core" "$verdict"
    [ "$verdict" = ok ] || status=1
}
row "idle on the idle page" "$idle"
row "paused on a finished playlist" "$finished"
exit $status
