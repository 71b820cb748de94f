#!/usr/bin/env bash
# The desktop entry the program writes for packages and playlists starts the very executable
# that runs, by its real path: here one renamed and started through a link in another folder.
# Arguments: program folder.
set -euo pipefail

program_dir=$1
source "$(dirname "$0")/common.sh"

mkdir -p "$work/opt/zintaro-0.9" "$work/bin"
cp "$program_dir/Zintaro" "$work/opt/zintaro-0.9/zintaro"
cp "$program_dir/English.tlf" "$program_dir/Holvendrix_eng.tsl" "$work/opt/zintaro-0.9/"
ln -s ../opt/zintaro-0.9/zintaro "$work/bin/zintaro"
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
if [ -z "${DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
fi

ZINTARO_STATE_FILE="$work/state.txt" "$work/bin/zintaro" >> "$work/program.log" 2>&1 &
pid=$!
pids+=("$pid")
wait_for_startup "$pid"
entry="$XDG_DATA_HOME/applications/zintaro.desktop"
for _ in $(seq 1 100); do
    [ -s "$entry" ] && break
    sleep 0.1
done
grep -qx "Exec=\"$work/opt/zintaro-0.9/zintaro\" %f" "$entry" \
    || fail "the desktop entry starts $(grep '^Exec=' "$entry" || echo nothing)"
echo "file types name the running executable: ok"
