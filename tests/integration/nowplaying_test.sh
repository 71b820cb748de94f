#!/usr/bin/env bash
# The real program playing radio stations through its relay, on a display of its own under an
# EWMH window manager and on a private session bus: a loopback station of the tests
# (icy_server.py: titles at known byte offsets, a redirect, "ICY 200 OK") and a real Icecast 2
# server fed by ffmpeg. Each station sees one connection while it plays, and none once the
# player has moved on or stopped; the window's title and the MPRIS metadata show the song; with
# "Save songs" switched on from the media menu, a song between two title changes is kept byte
# for byte as the station sent it, the song cut off at the stop is not.
# Arguments: program folder, icy_server.py, screenshot folder.
set -euo pipefail

if [ -z "${ZINTARO_TEST_PRIVATE_BUS:-}" ]; then
    exec env ZINTARO_TEST_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@"
fi

program_dir=$1
station=$2
shots=$3
source "$(dirname "$0")/common.sh"

for tool in Xvfb openbox xdotool xprop gdbus ffmpeg icecast2 curl import; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
mkdir -p "$shots"
start_own_display

folder="$work/program"
mkdir "$folder"
cp "$program_dir/Zintaro" "$program_dir/English.tlf" "$program_dir/Holvendrix_eng.tsl" "$folder/"
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$HOME"

# Twenty seconds of a tone as a station would send it: MP3 at 128 kbit/s.
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=20" -c:a libmp3lame \
    -b:a 128k -ar 44100 "$work/sound.mp3"

mkdir "$work/sent"
python3 "$station" "$work/sound.mp3" "$work/sent" > "$work/station.log" 2>&1 &
pids+=($!)
port=$(listening_port "$work/station.log") || fail "the test station did not start"

# A real Icecast 2 on a port of its own, fed by ffmpeg; the titles come through its admin
# interface, as a playout program sets them. It refuses to run as root, so it then drops to
# nobody.
ice_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
security=
[ "$(id -u)" -ne 0 ] || security='<changeowner><user>nobody</user><group>nogroup</group></changeowner>'
cat > "$work/icecast.xml" <<EOF
<icecast>
  <limits><clients>20</clients><sources>2</sources></limits>
  <authentication>
    <source-password>source-pw</source-password>
    <admin-user>admin</admin-user><admin-password>admin-pw</admin-password>
  </authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>$ice_port</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <fileserve>0</fileserve>
  <paths><basedir>/usr/share/icecast2</basedir><logdir>/tmp</logdir>
    <webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>
  <logging><accesslog>-</accesslog><errorlog>-</errorlog><loglevel>3</loglevel></logging>
  <security><chroot>0</chroot>$security</security>
</icecast>
EOF
icecast2 -c "$work/icecast.xml" > "$work/icecast.log" 2>&1 &
pids+=($!)
ice_up() { curl -s -o /dev/null "http://127.0.0.1:$ice_port/status-json.xsl"; }
for _ in $(seq 1 100); do ice_up && break; sleep 0.1; done
ice_up || fail "Icecast did not start: $(tail -n 5 "$work/icecast.log")"
ffmpeg -nostdin -loglevel error -re -stream_loop -1 -i "$work/sound.mp3" -c copy \
    -content_type audio/mpeg -f mp3 "icecast://source:source-pw@127.0.0.1:$ice_port/live.mp3" \
    > "$work/ffmpeg.log" 2>&1 &
pids+=($!)
ice_title() {
    curl -s -u admin:admin-pw --data-urlencode "song=$1" -G \
        "http://127.0.0.1:$ice_port/admin/metadata?mount=/live.mp3&mode=updinfo" | grep -q successful
}
for _ in $(seq 1 100); do ice_title "Icecast Artist - Live Song" && break; sleep 0.1; done
ice_title "Icecast Artist - Live Song" || fail "ffmpeg did not feed Icecast: $(cat "$work/ffmpeg.log")"

printf '0Radio\r\n#Uhttp://127.0.0.1:%s/redirect\r\n#T1\r\n' "$port" > "$folder/list.tpl"
printf '0Shout\r\n#Uhttp://127.0.0.1:%s/shoutcast\r\n#T1\r\n' "$port" >> "$folder/list.tpl"
printf '0Ice\r\n#Uhttp://127.0.0.1:%s/live.mp3\r\n#T1\r\n' "$ice_port" >> "$folder/list.tpl"

ZINTARO_STATE_FILE="$work/state.txt" ZINTARO_LAYOUT_FILE="$work/layout.txt" \
    "$folder/Zintaro" "$folder/list.tpl" >"$work/program.log" 2>&1 &
pid=$!
pids+=("$pid")
wait_for_startup "$pid"

name=org.mpris.MediaPlayer2.Zintaro
path=/org/mpris/MediaPlayer2
player=org.mpris.MediaPlayer2.Player
mpris() { gdbus call --session --dest "$name" --object-path "$path" "$@"; }
metadata() { mpris --method org.freedesktop.DBus.Properties.Get "$player" Metadata; }
# Waits up to $1 seconds for the command $2 to print something matching $3.
wait_output() {
    local deadline=$((SECONDS + $1)) out=
    while [ $SECONDS -lt $deadline ]; do
        out=$(eval "$2" 2>&1) || true
        if grep -qE -- "$3" <<<"$out"; then return 0; fi
        kill -0 "$pid" 2>/dev/null || fail "the program ended (waiting for $2)"
        sleep 0.25
    done
    echo "last: $out" >&2
    return 1
}
connections() { grep -c "^connect $1\$" "$work/station.log" || true; }
open_ones() { echo $(( $(connections "$1") - $(grep -c "^close $1\$" "$work/station.log" || true) )); }
click() {
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(at "$1") click 1
}
visible() { [ "$(place "$1" | cut -d' ' -f5)" = 1 ]; }

wait_output 30 "busctl --user list --no-pager" "^$name " || fail "the player is not on the bus"
gdbus monitor --session --dest "$name" --object-path "$path" >"$work/signals.log" 2>&1 &
pids+=($!)

# The first entry: a redirect to the station with titles, played through the relay (the one
# connection asks for the titles, which the engine's media element never does).
wait_for 30 Media "^Playing\|[0-9.]+\|http://127\.0\.0\.1:$port/redirect\|" \
    || fail "the station does not play: $(field Media)"
grep -q '^asks for titles /icy$' "$work/station.log" || fail "the station was not asked for titles"
wait_for 30 Title " - .* — Zintaro$" || fail "the window's title shows no song: $(field Title)"
[ "$(field Streamcaption)" = Radio ] || fail "the caption changed: $(field Streamcaption)"
wait_output 10 metadata "'xesam:artist': <\['(Alpha Artist|Beta Band|Gamma|Delta Duo|Epsilon)'\]>" \
    || fail "no artist"
metadata | grep -qE "'xesam:title': <.(First|Second|Third|Fourth|Fifth) Song" || fail "title: $(metadata)"
metadata | grep -q "'xesam:album': <'Radio'>" || fail "album: $(metadata)"
wait_output 10 "cat '$work/signals.log'" "PropertiesChanged.*'xesam:artist'" \
    || fail "no PropertiesChanged for the song"
[ "$(connections /icy)" = 1 ] || fail "the station saw $(connections /icy) connections"
import -window root "$shots/playing.png"

# Save songs, from the media menu as a user does; the entry turns red and the setting stays.
click Medialabel
wait_output 10 "place Songslabel" ' 1$' || fail "the media menu shows no fourth row"
click Songslabel
wait_for 10 SaveSongs '^on$' || fail "saving did not switch on"
grep -q '^SAVESONGS=1' "$folder/Options.ini" || fail "the setting was not kept: $(cat "$folder/Options.ini")"
kept() { find "$folder/MyFiles" -name '*.mp3' | head -n1; }
wait_output 40 kept . || fail "no song was kept: $(ls -la "$folder/MyFiles")"
song=$(kept)
same=
for sent in "$work/sent"/*.mp3; do
    cmp -s "$sent" "$song" && same=$sent
done
[ -n "$same" ] || fail "the kept song $song is not one the station sent whole: $(ls -l "$work/sent" "$folder/MyFiles")"
case "$(basename "$song")" in
*" - "*" Song.mp3" | *" - Third Song's Title.mp3") ;;
*) fail "the song is not named after its title: $song" ;;
esac
[ "$(connections /icy)" = 1 ] || fail "saving opened another connection"

# Next: "ICY 200 OK". The first station's connection ends.
mpris --method "$player.Next" >/dev/null
wait_output 15 "open_ones /icy" '^0$' || fail "the first station's connection stayed open"
wait_output 30 metadata "'xesam:album': <'Shout'>" || fail "the second station names no song: $(metadata)"
[ "$(connections /shoutcast)" = 1 ] || fail "the ICY station saw $(connections /shoutcast) connections"

# Stop: its connection ends, and the song cut off is not kept.
before=$(find "$folder/MyFiles" -name '*.mp3' | wc -l)
mpris --method "$player.Stop" >/dev/null
wait_output 15 "open_ones /shoutcast" '^0$' || fail "the stop left the station's connection open"
wait_for 10 Title '^Zintaro$' || fail "the window's title still names a song: $(field Title)"
sleep 1
[ -z "$(find "$folder/MyFiles" -name '*.part')" ] || fail "a part file stayed: $(ls "$folder/MyFiles")"
[ "$(find "$folder/MyFiles" -name '*.mp3' | wc -l)" -eq "$before" ] \
    || fail "the song cut off by the stop was kept: $(ls "$folder/MyFiles")"

# The real Icecast 2: its titles arrive the same way.
mpris --method "$player.Next" >/dev/null
wait_output 30 metadata "'xesam:title': <'Live Song'>" || fail "Icecast's title did not arrive: $(metadata)"
metadata | grep -q "'xesam:artist': <\['Icecast Artist'\]>" || fail "Icecast's artist: $(metadata)"
ice_title "Another Artist - Next Song" || fail "Icecast took no new title"
wait_output 30 metadata "'xesam:title': <'Next Song'>" || fail "Icecast's title change did not arrive: $(metadata)"
wait_for 10 Title '^Another Artist - Next Song — Zintaro$' || fail "title: $(field Title)"
import -window root "$shots/icecast.png"

mpris --method org.mpris.MediaPlayer2.Quit >/dev/null 2>&1 || true
for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Quit did not end the program"
wait "$pid" || fail "the program ended with status $?"
echo "nowplaying: ok"
