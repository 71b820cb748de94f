#!/usr/bin/env bash
# Runs the recording tests against a private PulseAudio server with a null sink as its default
# output, so what is played into it can be recorded from its monitor; the machine's own sound
# server, if any, takes no part.
set -euo pipefail
tests=$1
shift
for tool in pulseaudio pactl paplay ffmpeg; do
    command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 1; }
done
work=$(mktemp -d)
server=
cleanup() {
    if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then
        kill "$server"
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work" XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
    -L "module-null-sink sink_name=zintaro_test" \
    -L "module-native-protocol-unix socket=$work/native auth-anonymous=1" \
    > "$work/pulseaudio.log" 2>&1 &
server=$!
export PULSE_SERVER="unix:$work/native"
for _ in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && break
    kill -0 "$server" 2>/dev/null || { cat "$work/pulseaudio.log"; exit 1; }
    sleep 0.1
done
pactl set-default-sink zintaro_test
"$tests" "$@"
