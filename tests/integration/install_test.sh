#!/usr/bin/env bash
# The install into a prefix: the program folder with its data, the launcher whose Exec line
# starts the installed program, the icons, metainfo that validates; then the uninstall removes
# all of that and what the program wrote for the user at run time, and nothing the user made.
set -euo pipefail

build_dir=$1
source "$(dirname "$0")/common.sh"

prefix="$work/prefix"
folder="$prefix/share/zintaro"
# The suite's build carries the test key, which only a throwaway install may carry.
ZINTARO_THROWAWAY_INSTALL="test key" cmake --install "$build_dir" --prefix "$prefix" \
    > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "the install failed"; }

for name in Zintaro English.tlf Deutsch.tlf Holvendrix_eng.tsl Holvendrix_de.tsl hls.min.js; do
    [ -f "$folder/$name" ] || fail "$name is not in the program folder"
done
[ -x "$folder/Zintaro" ] || fail "the program is not executable"
for size in 16 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/zintaro.png"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "no ${size} px icon"
done
metainfo=$(echo "$prefix"/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" > "$work/validate.log" 2>&1 \
    || { cat "$work/validate.log"; fail "the metainfo does not validate"; }
grep -q '<launchable type="desktop-id">zintaro.desktop</launchable>' "$metainfo" \
    || fail "the metainfo's launchable is not the program's desktop id"
launcher="$prefix/share/applications/zintaro.desktop"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$launcher" || fail "the launcher does not validate"
fi
grep -qx "Exec=\"$folder/Zintaro\" %f" "$launcher" || fail "Exec does not name the installed program"
echo "install: ok"

# The launcher's command, with the file argument left out as a desktop does for none.
exec_line=$(sed -n 's/^Exec=//p' "$launcher")
eval "set -- ${exec_line% %f}"
mkdir -m 700 "$work/run"
if [ -z "${DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
fi
XDG_RUNTIME_DIR="$work/run" ZINTARO_STATE_FILE="$work/state.txt" "$@" > "$work/program.log" 2>&1 &
pid=$!
pids+=("$pid")
wait_for_startup "$pid"
wait_for 30 SLcaption '^Streamlist: Holvendrix_eng.tsl$' || fail "the installed program shows no package"
[ -f "$folder/Options.ini" ] && [ -d "$folder/MyFiles" ] || fail "the program could not write its folder"
# What it writes for the desktop at every start is the install's launcher, byte for byte.
for _ in $(seq 1 50); do
    [ -s "$XDG_DATA_HOME/applications/zintaro.desktop" ] && break
    sleep 0.1
done
cmp "$launcher" "$XDG_DATA_HOME/applications/zintaro.desktop" \
    || fail "the program writes another launcher than the install"
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "the launcher starts the installed program: ok"

# The user's files, and the autostart entry the options window would write.
printf 'a recording' > "$folder/MyFiles/song.mp3"
printf 'queue\r\n' > "$folder/GetFileList.tdl"
mkdir -p "$XDG_CONFIG_HOME/autostart"
printf '[Desktop Entry]\nType=Application\n' > "$XDG_CONFIG_HOME/autostart/Zintaro.desktop"
printf 'text/plain=gedit.desktop\n' >> "$XDG_CONFIG_HOME/mimeapps.list"

cmake --build "$build_dir" --target uninstall > "$work/uninstall.log" 2>&1 \
    || { cat "$work/uninstall.log"; fail "the uninstall failed"; }
while IFS= read -r file; do
    [ ! -e "$file" ] || fail "$file is still there"
done < "$build_dir/install_manifest.txt"
# In the prefix, only the user's files and the desktop's shared folders are left.
left=$(cd "$prefix" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./share ./share/applications ./share/icons ./share/icons/hicolor ./share/metainfo \
./share/zintaro ./share/zintaro/GetFileList.tdl ./share/zintaro/MyFiles ./share/zintaro/MyFiles/song.mp3 \
./share/zintaro/Options.ini " ] || fail "left in the prefix: $left"
for gone in "$XDG_DATA_HOME/applications/zintaro.desktop" "$XDG_DATA_HOME/mime/packages/zintaro.xml" \
    "$XDG_CONFIG_HOME/autostart/Zintaro.desktop"; do
    [ ! -e "$gone" ] || fail "$gone is still there"
done
grep -q 'zintaro' "$XDG_CONFIG_HOME/mimeapps.list" && fail "mimeapps.list still names the program"
grep -qx 'text/plain=gedit.desktop' "$XDG_CONFIG_HOME/mimeapps.list" || fail "another default went"
echo "uninstall: ok"
