#!/usr/bin/env bash
# Installs what is missing, builds the program and the local web service, starts the service in
# the background and then the program; the service stops when the program ends. Arguments go to
# the program.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
configure=(cmake --preset dev -DZINTARO_BUILD_TESTS=OFF -DZINTARO_BUILD_BENCH=OFF
           -DZINTARO_BUILD_FUZZ=OFF)
# The updater runs what it fetches, so this build carries a key of this machine's own (made on
# first use), never the repository's test key, whose secret is public.
key_dir=build/update-key
if [ ! -s "$key_dir/update.public" ] || [ ! -s "$key_dir/update.secret" ]; then
    "${configure[@]}"
    cmake --build --preset dev --target zintaro-sign
fi
public_key=$(machine_update_key build/Zintaro/zintaro-sign "$key_dir")
"${configure[@]}" -DZINTARO_UPDATE_PUBLIC_KEY="$PWD/$public_key"
cmake --build --preset dev
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    ensure_packages xvfb xauth
    ensure_display
    echo "No display found: Zintaro runs on the virtual display $DISPLAY."
fi

# The local web service: idle page, video resolver and update files, on the address the program
# was built for (loopback port 8377 by default). The resolver asks the map first, then yt-dlp
# (found on PATH).
service=build/service
mkdir -p "$service/updates"
sign_update_folder build/Zintaro/zintaro-sign "$key_dir/update.secret" "$service/updates"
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
