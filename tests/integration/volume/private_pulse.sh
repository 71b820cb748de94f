#!/bin/bash
# Runs the command given under a private PulseAudio server with one null sink and the
# stream-restore memory, in a folder of its own; the user's own sound server is never touched.
set -euo pipefail
command -v pulseaudio >/dev/null || { echo "pulseaudio is not installed"; exit 77; }
dir=$(mktemp -d)
pulse_pid=
cleanup() {
    if [ -n "$pulse_pid" ] && kill -0 "$pulse_pid" 2>/dev/null; then
        kill "$pulse_pid" 2>/dev/null || true
        wait "$pulse_pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/home" "$dir/runtime"
chmod 700 "$dir/runtime"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config"
unset PULSE_PROP_OVERRIDE PULSE_PROP
# No session bus, and none started on demand either: D-Bus would fork to launch one.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus"
export PULSE_SERVER="unix:$dir/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no -F /dev/null \
    --load="module-null-sink sink_name=zintaro_null" \
    --load="module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    --load="module-stream-restore restore_device=false" >"$dir/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
pactl info >/dev/null 2>&1 || { cat "$dir/pulse.log"; echo "FAIL: PulseAudio did not start"; exit 1; }
"$@"
