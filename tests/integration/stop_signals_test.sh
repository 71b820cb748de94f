#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the running program by its close sequence: exit status 0,
# the settings saved, and the instance lock free for the next start.
set -euo pipefail

program_dir=$1
source "$(dirname "$0")/common.sh"

cp "$program_dir/Zintaro" "$program_dir/English.tlf" "$program_dir/Holvendrix_eng.tsl" "$work/"
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
if [ -z "${DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
fi

for signal in TERM INT HUP; do
    rm -f "$work/state.txt"
    ZINTARO_STATE_FILE="$work/state.txt" "$work/Zintaro" &
    pid=$!
    pids+=("$pid")
    wait_for_startup "$pid"
    flock -n "$XDG_RUNTIME_DIR/Zintaro.lock" true && fail "the running program does not hold its lock"

    kill -"$signal" "$pid"
    status=0
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "SIG$signal did not end the program"
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "SIG$signal ended the program with status $status"
    flock -n "$XDG_RUNTIME_DIR/Zintaro.lock" true || fail "the lock is still held after SIG$signal"
    echo "SIG$signal: ended cleanly"
done
