#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Arguments go to the program.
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
./build/Zintaro/Zintaro "$@"
