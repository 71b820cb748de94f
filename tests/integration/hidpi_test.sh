#!/usr/bin/env bash
# A screen of 192 dpi at a scale factor of 2: the main window keeps the layout it has at scale 1
# in the layout report's logical numbers (so no self-sizing text came out wider or was cut),
# and its frame pictures on the screen are the double-resolution drawings, not the small ones
# enlarged. The screenshots stay in the folder $2.
set -euo pipefail

program_dir=$1
shots=$2
skin=$3
source "$(dirname "$0")/common.sh"

mkdir -p "$shots" "$work/program"
cp "$program_dir"/{Zintaro,English.tlf,Holvendrix_eng.tsl,hls.min.js} "$work/program/"
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

start_own_xvfb -screen 0 1600x1200x24 -dpi 192
unset QT_QPA_PLATFORM

# The report of a start at the scale $1, once it holds the loaded package, in $work/layout-$1.txt.
layout_at() {
    rm -rf "$work/program/MyFiles" "$work/program/Options.ini"
    QT_SCALE_FACTOR=$1 start_program_in "$work/program"
    wait_for 30 SLcaption '^Streamlist: Holvendrix_eng.tsl$' || fail "no package at scale $1"
    for _ in $(seq 1 100); do
        grep -q '^SLcaption ' "$work/layout.txt" 2>/dev/null && break
        sleep 0.1
    done
    sleep 1 # the last relayout of the start
    cp "$work/layout.txt" "$work/layout-$1.txt"
}
layout_at 1
kill "$pid"
wait "$pid" 2>/dev/null || true
layout_at 2

# The same logical numbers for every control, and the same window size.
read -r _ _ w1 h1 _ <<<"$(grep -m1 '^window ' "$work/layout-1.txt" | cut -d' ' -f2-)"
read -r wx wy w2 h2 _ <<<"$(grep -m1 '^window ' "$work/layout-2.txt" | cut -d' ' -f2-)"
[ "${w1}x$h1" = "${w2}x$h2" ] || fail "the window is ${w2}x$h2 at scale 2, ${w1}x$h1 at scale 1"
diff <(grep -v '^window ' "$work/layout-1.txt" | sort) <(grep -v '^window ' "$work/layout-2.txt" | sort) \
    > "$work/layout.diff" || fail "the layout differs at scale 2: $(head -n 20 "$work/layout.diff")"
echo "layout at scale 2: ok"

# On the screen the window takes twice its logical size.
read -r tx ty tw th _ <<<"$(place Title)"
import -window root "$shots/scale2.png"
[ "$(identify -format '%wx%h' "$shots/scale2.png")" = 1600x1200 ] || fail "the screenshot failed"
convert "$shots/scale2.png" -crop "$((2 * tw))x$((2 * th))+$((2 * (wx + tx)))+$((2 * (wy + ty)))" \
    +repage "$work/title.png"
# The title drawn over the header as the view draws them: once from the double-size pictures,
# once from the small ones enlarged (the header is the same in every column, so stretching it
# changes nothing).
convert "$skin/Header@2x.png" -filter point -resize "$((2 * tw))x$((2 * th))!" \
    "$skin/Title@2x.png" -composite "$work/sharp.png"
convert "$skin/Header.png" -filter point -resize "${tw}x${th}!" "$skin/Title.png" -composite \
    -filter point -resize 200% "$work/enlarged.png"
sharp=$(compare -metric AE -fuzz 3% "$work/title.png" "$work/sharp.png" null: 2>&1 || true)
enlarged=$(compare -metric AE -fuzz 3% "$work/title.png" "$work/enlarged.png" null: 2>&1 || true)
[ "$sharp" -le 10 ] || fail "the title is not the double-size picture: $sharp pixels differ"
[ "$enlarged" -gt 100 ] || fail "the title looks like the small picture enlarged ($enlarged)"
echo "frame pictures at scale 2 are the double-size ones: ok"
