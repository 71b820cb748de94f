# Shared by the whole-program tests (sourced): a work folder removed at the end, the processes a
# test starts ended by their ids, and a failure that shows the program's last state report.
work=$(mktemp -d)
pids=()
# The program registers its file types with the desktop at every start: into the work folder,
# never the home of whoever runs the tests.
export XDG_DATA_HOME="$work/xdg-data" XDG_CONFIG_HOME="$work/xdg-config"
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$work/state.txt" ]; then
        echo "--- last state:" >&2
        cat "$work/state.txt" >&2
    fi
    # What the program said last (a sanitizer's report ends up here), without the engine's
    # start-up banner.
    if [ -s "$work/program.log" ]; then
        echo "--- the program's last words:" >&2
        grep -v '^  \*  \|^$' "$work/program.log" | tail -n 40 >&2
    fi
    exit 1
}

# Waits until the program started as process $1 has written its first state report
# ($work/state.txt, through ZINTARO_STATE_FILE).
wait_for_startup() {
    local pid=$1
    for _ in $(seq 1 600); do
        [ -s "$work/state.txt" ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "the program ended during start-up"
        sleep 0.1
    done
    fail "the program did not finish its start-up"
}

# Starts the program in the folder $1 with the further arguments, its reports in $work and its
# output added to $work/program.log; sets `pid` and waits for its first state report.
start_program_in() {
    local folder=$1
    shift
    rm -f "$work/state.txt" "$work/layout.txt"
    ZINTARO_STATE_FILE="$work/state.txt" ZINTARO_LAYOUT_FILE="$work/layout.txt" \
        "$folder/Zintaro" "$@" >> "$work/program.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_for_startup "$pid"
}

# A small video with sound of $2 seconds, as the converters get it from a site, at $1.
make_clip() {
    ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc=size=160x120:rate=10:duration=$2" \
        -f lavfi -i "sine=frequency=440:duration=$2" -shortest -c:v flv1 -c:a libmp3lame \
        -ar 44100 "$1"
}

# Serves the file $2 through the stalling server $1: its first $3 bytes, then nothing for $4
# seconds, then the rest. Sets `stall_port`; the server ends with the test.
start_stalling_server() {
    "$1" "$2" "$3" "$4" > "$work/stall.log" 2>&1 &
    pids+=($!)
    stall_port=$(listening_port "$work/stall.log") || fail "the stalling server did not start"
}

# The line $1 of the program's last state report.
field() { sed -n "s/^$1: //p" "$work/state.txt" 2>/dev/null | head -n 1; }
# Waits up to $1 seconds for the state line $2 to match the pattern $3.
wait_for() {
    local deadline=$((SECONDS + $1))
    while [ $SECONDS -lt $deadline ]; do
        if field "$2" | grep -qE "$3"; then return 0; fi
        sleep 0.25
    done
    return 1
}

# Starts zintaro-server ($1) on the address $2 with the further arguments, its log in
# $work/server.log, and ends it with the test. Another run may hold the port for a while (a
# developer's service or test): it waits for it.
start_service() {
    local program=$1 listen=$2 deadline=$((SECONDS + 180)) server
    shift 2
    while :; do
        "$program" --listen "$listen" "$@" > "$work/server.log" 2>&1 &
        server=$!
        for _ in $(seq 1 50); do
            grep -q '^listening on' "$work/server.log" && break
            kill -0 "$server" 2>/dev/null || break
            sleep 0.1
        done
        grep -q '^listening on' "$work/server.log" && break
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
        [ $SECONDS -lt $deadline ] || fail "the server cannot listen on $listen"
        sleep 2
    done
    pids+=("$server")
}

# Starts the plain test server $1 (plain_server.py: no cross-origin headers) on the address $2, serving the
# folder $3 and, given $4, answering the resolver from that mapping; its log in
# $work/plain.log. Sets `plain_port`; like start_service, it waits for a port another run holds.
start_plain_server() {
    local program=$1 listen=$2 deadline=$((SECONDS + 180)) server
    shift 2
    while :; do
        python3 "$program" "$listen" "$@" > "$work/plain.log" 2>&1 &
        server=$!
        if plain_port=$(listening_port "$work/plain.log"); then
            break
        fi
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
        [ $SECONDS -lt $deadline ] || fail "the plain server cannot listen on $listen"
        sleep 2
    done
    pids+=("$server")
}

# A virtual display of the test's own, without a window manager; Xvfb picks a free number and
# tells it. The arguments, if any, describe the screen (default: -screen 0 1280x1024x24). It
# ends with the test.
start_own_xvfb() {
    local screen=("$@")
    [ ${#screen[@]} -gt 0 ] || screen=(-screen 0 1280x1024x24)
    exec 3> "$work/display"
    Xvfb -displayfd 3 "${screen[@]}" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    exec 3>&-
    for _ in $(seq 1 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$work/display")"
    unset WAYLAND_DISPLAY
}

# A virtual display of the test's own with an EWMH window manager (openbox), for tests whose
# windows need one (stay-on-top, keyboard focus of message boxes); both end with the test.
start_own_display() {
    start_own_xvfb
    # On a loaded machine openbox can be slow to take the screen, or give up at its start: it
    # gets up to 30 s and a second start.
    local wm tries=0
    openbox >"$work/openbox.log" 2>&1 &
    wm=$!
    pids+=("$wm")
    for _ in $(seq 1 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        if ! kill -0 "$wm" 2>/dev/null && [ $tries -lt 1 ]; then
            tries=$((tries + 1))
            openbox >>"$work/openbox.log" 2>&1 &
            wm=$!
            pids+=("$wm")
        fi
        sleep 0.1
    done
    fail "openbox did not start: $(tail -n 5 "$work/openbox.log")"
}

# The loopback port a server of the tests names in its log ("listening on 127.0.0.1:PORT"),
# waiting up to ten seconds for it; fails when none comes.
listening_port() {
    local port
    for _ in $(seq 1 100); do
        port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$1")
        [ -n "$port" ] && { echo "$port"; return 0; }
        sleep 0.1
    done
    return 1
}

# The place of the control $1 in the program's last layout report: left top width height
# visible, in the window's coordinates ("window" gives the window's own place on the screen).
place() { grep -m1 "^$1 " "$work/layout.txt" | cut -d' ' -f2-; }
# The middle of the control $1 on the screen, for xdotool.
at() {
    local x y w h wx wy
    read -r x y w h _ <<<"$(place "$1")"
    read -r wx wy _ <<<"$(place window)"
    echo "$((wx + x + w / 2)) $((wy + y + h / 2))"
}

key() { xdotool key --clearmodifiers "$@"; }
# Presses the keys $2... until the focus is on the control $1, at most 30 times, each time
# waiting for the state report to tell where the focus went.
focus_on() {
    local target=$1 now
    shift
    for _ in $(seq 1 30); do
        now=$(field Focus)
        [ "$now" = "$target" ] && return 0
        key "$@"
        for _ in $(seq 1 12); do
            sleep 0.1
            [ "$(field Focus)" != "$now" ] && break
        done
    done
    fail "the keys $* did not bring the focus to $target (now on $(field Focus))"
}
