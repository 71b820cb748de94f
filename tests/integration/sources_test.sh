#!/usr/bin/env bash
# The whole program plays every kind of source a playlist holds, each for a few seconds, and
# moves on by itself: an MP3 with a UTF-8 name, a radio stream that stalls for longer than the
# auto-advance looks (it must wait, not move on), an HLS stream (hls.js) from a server that sends
# no cross-origin headers, as set-top box servers, and the same from one that does, a video-site
# page through the maker's resolver (its address with text the request must encode), a local file
# named by its absolute path, a video page the resolver refuses, one it cannot resolve for now,
# a file that is no media, and a local file that is missing, whose "Cannot play" line stays
# until the auto-advance ends the playlist.
#
# The resolver is asked at the server address the program was built with (the local service's
# default, 127.0.0.1:8377), so this test's server listens there; ctest keeps tests that need the
# port apart with a resource lock.
set -euo pipefail

program_dir=$1
stalling_server=$2
listen=${3:-127.0.0.1:8377}
plain_server=$4
if [ -z "${DISPLAY:-}" ]; then
    echo "no display: the player needs one (the test command starts Xvfb)"
    exit 77
fi
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing"; exit 1; }

source "$(dirname "$0")/common.sh"

mkdir -p "$work/program" "$work/served/hls" "$work/local media" "$work/run"
chmod 700 "$work/run"
cp "$program_dir/Zintaro" "$program_dir/hls.min.js" "$program_dir/English.tlf" \
    "$program_dir/Holvendrix_eng.tsl" "$work/program/"
ff() { ffmpeg -nostdin -loglevel error "$@"; }
ff -f lavfi -i "sine=frequency=330:duration=4" -c:a libmp3lame -b:a 64k "$work/served/Müsik.mp3"
ff -f lavfi -i "testsrc=size=320x240:rate=25:duration=6" -f lavfi -i "sine=frequency=440:duration=6" \
    -c:v libx264 -pix_fmt yuv420p -profile:v baseline -g 25 -c:a aac -b:a 64k -shortest \
    -f hls -hls_time 1 -hls_list_size 0 -hls_playlist_type vod \
    -hls_segment_filename "$work/served/hls/part%02d.ts" "$work/served/hls/tv.m3u8"
# A variant playlist over it, as TV stations serve them: the program follows both.
printf '#EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=320x240\r\ntv.m3u8\r\n' \
    > "$work/served/hls/master.m3u8"
ff -f lavfi -i "testsrc=size=320x240:rate=25:duration=4" -c:v libvpx -b:v 300k "$work/served/clip.webm"
ff -f lavfi -i "sine=frequency=550:duration=4" -c:a libmp3lame -b:a 64k "$work/local media/local.mp3"
head -c 20000 /dev/zero | tr '\0' 'x' > "$work/served/notes.mp3"
ff -f lavfi -i "sine=frequency=660:duration=6" -c:a libmp3lame -b:a 64k "$work/radio.mp3"

# 64 kbit/s: the first 3 s of sound, then nothing for 16 s.
start_stalling_server "$stalling_server" "$work/radio.mp3" 24000 16

base="http://$listen/download/autoupdate"
start_plain_server "$plain_server" 127.0.0.1:0 "$work/served"
plain="http://127.0.0.1:$plain_port"
# The plain server is what the player meets at a TV station: no cross-origin header.
if curl -sfI "$plain/hls/tv.m3u8" | grep -qi '^access-control-'; then
    fail "the plain server sends cross-origin headers"
fi
# "&" goes as it is; UTF-8, the blank, "%" and "#" as %XX, decoded once by the server.
video_page='http://www.youtube.com/watch?v=zintaro-clip&n=Grüße 50%#top'
printf '%s\t%s/clip.webm\n' "$video_page" "$base" > "$work/resolver-map.txt"
# Anything the mapping does not hold goes to this yt-dlp: one page has no progressive format
# (a refusal), the other fails as a network would (try later).
cat > "$work/yt-dlp" <<'SCRIPT'
#!/bin/sh
for address; do :; done
case $address in
*v=unknown) echo "ERROR: [youtube] unknown: Requested format is not available. Use --list-formats for a list of available formats" >&2 ;;
*) echo "ERROR: [youtube] later: Unable to download API page: timed out" >&2 ;;
esac
exit 1
SCRIPT
chmod +x "$work/yt-dlp"
start_service "$program_dir/zintaro-server" "$listen" --update-dir "$work/served" \
    --resolver-map "$work/resolver-map.txt" --yt-dlp "$work/yt-dlp"

{
    printf '0Music\r\n#U%s/Müsik.mp3\r\n#T1\r\n' "$base"
    printf '0Radio\r\n#Uhttp://127.0.0.1:%s/stream.mp3\r\n#T2\r\n' "$stall_port"
    printf '0Television\r\n#U%s/hls/master.m3u8\r\n#T1\r\n' "$plain"
    printf '0Television with header\r\n#U%s/hls/tv.m3u8\r\n#T1\r\n' "$base"
    printf '0Video page\r\n#U%s\r\n#T3\r\n' "$video_page"
    printf '0Local file\r\n#U%s\r\n#T1\r\n' "$work/local media/local.mp3"
    printf '0Unknown video\r\n#Uhttp://www.youtube.com/watch?v=unknown\r\n#T3\r\n'
    printf '0Video for later\r\n#Uhttp://www.youtube.com/watch?v=later\r\n#T3\r\n'
    printf '0Not media\r\n#U%s/notes.mp3\r\n#T1\r\n' "$base"
    printf '0Missing\r\n#U%s\r\n#T1\r\n' "$work/local media/missing.mp3"
} > "$work/sources.tpl"

XDG_RUNTIME_DIR="$work/run" ZINTARO_STATE_FILE="$work/state.txt" "$work/program/Zintaro" \
    "$work/sources.tpl" > "$work/program.log" 2>&1 &
pids+=($!)

# Media: state|time|address|status line. The entry $1 plays from address pattern $2: its media
# time advances while it is the current entry.
plays() {
    local name=$1 source=$2 first later
    wait_for 40 Streamcaption "^$name\$" || fail "$name did not start"
    wait_for 20 Media "^Playing\|[0-9.]+\|$source" || fail "$name does not play"
    first=$(field Media | cut -d'|' -f2)
    sleep 1.5
    later=$(field Media | cut -d'|' -f2)
    awk -v a="$first" -v b="$later" 'BEGIN { exit !(b > a) }' \
        || fail "the media time of $name does not advance ($first, $later)"
    # Not the next entry's media: one that cannot play is soon left for it.
    [ "$(field Streamcaption)" = "$name" ] || fail "$name was left instead of played"
    echo "$name plays: ok"
}

plays Music "$base/M%C3%BCsik.mp3"
# The stall lasts past the ticks at 10 and 12 s: the status line keeps moving, so the radio
# is not taken for ended; once the data comes again it plays on to its end.
wait_for 20 Streamcaption "^Radio$" || fail "the radio did not start"
radio_start=$SECONDS
wait_for 20 Media "\|(Connecting|Buffering) [0-9]+ s" || fail "the radio does not show the stall"
while [ $((SECONDS - radio_start)) -lt 15 ]; do
    before=$(field Media | cut -d'|' -f4)
    sleep 2.1
    after=$(field Media | cut -d'|' -f4)
    [ "$(field Streamcaption)" = Radio ] || fail "the radio was left during the stall"
    [ "$before" != "$after" ] || fail "the status line stood still while waiting ($after)"
done
wait_for 30 Media "^Finished" || fail "the radio did not play on after the stall"

plays Television "blob:"
plays "Television with header" "blob:"
plays "Video page" "$base/clip.webm"
plays "Local file" "file:///.*/local%20media/local.mp3"

wait_for 40 Streamcaption "^Unknown video$" || fail "the unknown video's entry did not follow"
wait_for 20 Media '\|Cannot play: 404 no progressive format$' || fail "the resolver's refusal is not shown"
echo "a refused video page shows the refusal: ok"
# A 503 is no refusal: its text is not shown as the resolver's word.
wait_for 40 Streamcaption "^Video for later$" || fail "the entry the resolver cannot resolve now did not follow"
wait_for 20 Media '\|Cannot play: the resolver cannot be reached$' \
    || fail "a try-later answer is not shown as an unreachable resolver"
echo "a video page the resolver cannot resolve for now shows that: ok"

# Neither the media element nor hls.js can play it: the reason is the format, not the network.
wait_for 40 Streamcaption "^Not media$" || fail "the entry that is no media did not follow"
wait_for 20 Media '\|Cannot play: format or address not supported$' \
    || fail "wrong reason for a file that is no media"

wait_for 40 Streamcaption "^Missing$" || fail "the missing file's entry did not follow"
wait_for 20 Media "^Failed\|.*\|Cannot play: " || fail "no failure shown for the missing file"
for _ in 1 2 3 4; do
    sleep 1
    field Media | grep -qE '\|Cannot play: [^|]+$' || fail "the failure text did not stay"
done
wait_for 30 StreamTimer "^off" || fail "the auto-advance did not stop at the last entry"

grep -q "GET /download/autoupdate/M%C3%BCsik.mp3 " "$work/server.log" \
    || fail "the UTF-8 name did not reach the server as UTF-8"
for file in master.m3u8 tv.m3u8 part00.ts; do
    grep -q "^GET /hls/$file 200$" "$work/plain.log" \
        || fail "hls/$file was not fetched from the server without cross-origin headers"
done
grep -q "GET /download/autoupdate/hls/part00.ts " "$work/server.log" \
    || fail "no HLS segment was fetched from the server with cross-origin headers"
grep -qF "GET /flv.php?param=http://www.youtube.com/watch?v=zintaro-clip&n=Gr%C3%BC%C3%9Fe%2050%25%23top 200 " \
    "$work/server.log" || fail "the resolver was not asked with the address encoded"
grep -qF "GET /flv.php?param=http://www.youtube.com/watch?v=later 503 " "$work/server.log" \
    || fail "the resolver did not answer 503 for the page it cannot resolve now"
echo "every kind of source plays and the playlist moves on: ok"
