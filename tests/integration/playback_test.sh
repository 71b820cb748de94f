#!/usr/bin/env bash
# The whole program with the real Qt WebEngine player: a playlist of three short MP3 files,
# served on loopback, opened from the command line. The first entry really plays (its media
# time advances), the next follows by itself when it ends, and the last one stays.
set -euo pipefail

program_dir=$1
if [ -z "${DISPLAY:-}" ]; then
    echo "no display: the player needs one (the test command starts Xvfb)"
    exit 77
fi
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing"; exit 1; }

source "$(dirname "$0")/common.sh"

mkdir -p "$work/program" "$work/media" "$work/run"
chmod 700 "$work/run"
cp "$program_dir/Zintaro" "$program_dir/English.tlf" "$program_dir/Holvendrix_eng.tsl" "$work/program/"
for n in 1 2 3; do
    ffmpeg -loglevel error -f lavfi -i "sine=frequency=$((220 * n)):duration=3" -c:a libmp3lame -b:a 64k \
        "$work/media/tone$n.mp3"
done

"$program_dir/zintaro-server" --listen 127.0.0.1:0 --update-dir "$work/media" > "$work/server.log" &
pids+=($!)
port=
for _ in $(seq 1 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$work/server.log" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || fail "the media server did not start"

base="http://127.0.0.1:$port/download/autoupdate"
printf '0Tone one\r\n#U%s/tone1.mp3\r\n#T1\r\n0Tone two\r\n#U%s/tone2.mp3\r\n#T1\r\n0Tone three\r\n#U%s/tone3.mp3\r\n#T1\r\n' \
    "$base" "$base" "$base" > "$work/tones.tpl"

XDG_RUNTIME_DIR="$work/run" ZINTARO_STATE_FILE="$work/state.txt" "$work/program/Zintaro" "$work/tones.tpl" \
    > "$work/program.log" 2>&1 &
program=$!
pids+=($program)


wait_for 60 Media "^Playing\|[0-9.]+\|$base/tone1.mp3" || fail "the first entry does not play"
first=$(field Media | cut -d'|' -f2)
wait_for 10 Media "^Playing\|[0-9.]+\|" || true
wait_for 10 Media "tone1.mp3" || fail "lost the first entry"
later=$(field Media | cut -d'|' -f2)
awk -v a="$first" -v b="$later" 'BEGIN { exit !(b > a) }' || \
    wait_for 10 Media "^Finished" || fail "the media time does not advance ($first, $later)"
[ "$(field Streamcaption)" = "Tone one" ] || fail "caption is not the first entry's name"
# The start-up benchmark reads when the page first painted: a Unix time in milliseconds.
wait_for 10 Painted '^[0-9]{13}$' || fail "the report does not say when the page painted"

# Ends after 3 s; the auto-advance looks after 10 s and then every 2 s. After its first look
# the picture it keeps is of the ended entry; after the advance it must be of the new page
# (taken once that has loaded), not the old page still on screen.
wait_for 30 StreamTimer "^on 2000$" || fail "the auto-advance did not look at the first entry"
[ "$(field CurrentUrl)" = "$base/tone1.mp3" ] || fail "the first entry was left at the first look"
ended_picture=$(field PreviousCapture)
wait_for 40 CurrentUrl "tone2.mp3$" || fail "the second entry did not follow by itself"
sleep 1.5
[ "$(field PreviousCapture)" != "$ended_picture" ] || fail "the picture after the advance is of the old page"
wait_for 20 Media "^(Playing|Finished).*\|$base/tone2.mp3" || fail "the second entry does not play"
wait_for 40 CurrentUrl "tone3.mp3$" || fail "the third entry did not follow"
wait_for 40 StreamTimer "^off" || fail "the auto-advance did not stop at the last entry"
sleep 4
[ "$(field CurrentUrl)" = "$base/tone3.mp3" ] || fail "the last entry did not stay"
grep -q "GET /download/autoupdate/tone1.mp3" "$work/server.log" || fail "the server saw no request"
echo "playlist plays and advances by itself: ok"

# Another program's playlist on the command line: an extended M3U with a title holding commas,
# an entry that is no stream and a path relative to the playlist opens as a playlist, shows its
# entries and plays the first.
kill "$program"
wait "$program" 2>/dev/null || true
printf '#EXTM3U\r\n\r\n#EXTINF:-1 tvg-name="a,b",Tone, the first\r\n%s/tone1.mp3\r\nnot-there.mp3\r\n#EXTINF:3,Local\r\nmedia/tone2.mp3\r\n' \
    "$base" > "$work/tones.m3u"
rm -f "$work/state.txt"
XDG_RUNTIME_DIR="$work/run" ZINTARO_STATE_FILE="$work/state.txt" "$work/program/Zintaro" "$work/tones.m3u" \
    > "$work/program-m3u.log" 2>&1 &
program=$!
pids+=($program)
wait_for_startup "$program"
wait_for 60 Media "^Playing\|[0-9.]+\|$base/tone1.mp3" || fail "the M3U playlist's first entry does not play"
[ "$(field SLcaption)" = "Playlist: tones.m3u" ] || fail "the M3U playlist is not shown as a playlist"
[ "$(field Streamcaption)" = "Tone, the first" ] || fail "the caption is not the entry's title"
[ "$(grep -c ' (0)$' "$work/state.txt")" = 2 ] || fail "the tree does not hold the two entries"
grep -q '^Tone, the first (0)$' "$work/state.txt" && grep -q '^Local (0)$' "$work/state.txt" \
    || fail "the tree does not show the entries' titles"
[ "$(field StreamTimer | cut -d' ' -f1)" = on ] || fail "the auto-advance does not run"
# The relative entry is a file beside the playlist: it follows and plays as a local file.
wait_for 40 CurrentUrl "^file://$work/media/tone2.mp3$" || fail "the local entry did not follow"
wait_for 20 Media "^(Playing|Finished).*\|file://$work/media/tone2.mp3" || fail "the local entry does not play"
echo "another program's playlist opens and plays: ok"
