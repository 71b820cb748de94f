#!/usr/bin/env bash
# Installs what is missing, builds the program and the local web service, starts the service in
# the background and then the program; the service stops when the program ends. Arguments go to
# the program.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}"
cmake --preset dev -DZINTARO_BUILD_TESTS=OFF -DZINTARO_BUILD_BENCH=OFF -DZINTARO_BUILD_FUZZ=OFF
cmake --build --preset dev
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    ensure_packages xvfb xauth
    ensure_display
    echo "No display found: Zintaro runs on the virtual display $DISPLAY."
fi

# The local web service: idle page, video resolver and update files, on the address the program
# was built for (loopback port 8377 by default).
service=build/service
mkdir -p "$service/updates"
[ -e "$service/resolver-map.txt" ] || printf '%s\n' \
    '# Video page address, a TAB, the address of its file: one mapping per line.' \
    > "$service/resolver-map.txt"
./build/Zintaro/zintaro-server --listen 127.0.0.1:8377 --update-dir "$service/updates" \
    --resolver-map "$service/resolver-map.txt" > "$service/server.log" 2>&1 &
server_pid=$!
stop_server() { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
trap 'stop_server; [ -z "${XVFB_PID:-}" ] || kill "$XVFB_PID" 2>/dev/null || true' EXIT
sleep 0.3
kill -0 "$server_pid" 2>/dev/null || echo "The local web service did not start (see $service/server.log)."

./build/Zintaro/Zintaro "$@"
