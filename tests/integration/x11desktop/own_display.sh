#!/bin/bash
# Runs the command given under an X server of its own (640x480, no window manager, no desktop
# program) whose root background is set with xsetroot as a user would, to #336699; it does not
# reset when its last client leaves, which would drop that background. With --no-shared-memory
# first, the server offers no MIT-SHM, as a remote one.
set -euo pipefail
server_options=()
if [ "${1:-}" = --no-shared-memory ]; then
    server_options+=(-extension MIT-SHM)
    shift
fi
dir=$(mktemp -d)
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
exec 3> "$dir/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset "${server_options[@]}" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do
    [ -s "$dir/display" ] && break
    sleep 0.1
done
[ -s "$dir/display" ] || { cat "$dir/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
unset WAYLAND_DISPLAY
xsetroot -solid '#336699'
"$@"
