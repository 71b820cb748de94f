#!/usr/bin/env bash
# The Debian package: made by CPack from this build, lintian finds no error in it, it holds the
# program, its link, its data and the desktop's files in their system places and names its
# dependencies; unpacked into a temporary root, the desktop entry's command starts it there
# with a fresh home, where it writes everything it writes and reads the shipped files from the
# package's share folder, a copy in the data folder first.
set -euo pipefail

build_dir=$1
source "$(dirname "$0")/common.sh"

# The suite's build carries the test key, which only a throwaway package may carry.
ZINTARO_THROWAWAY_INSTALL="test key" cpack -G DEB --config "$build_dir/CPackConfig.cmake" \
    -B "$work/made" > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/made/zintaro_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no package: $(ls "$work/made")"
deb=${debs[0]}
[[ "$(basename "$deb")" =~ ^zintaro_[0-9.]+_$(dpkg --print-architecture)\.deb$ ]] \
    || fail "the package is called $(basename "$deb")"

# Lintian's whole report goes into the log; an error fails the test.
lintian --fail-on error "$deb" > "$work/lintian.txt" 2>&1 || true
echo "--- lintian:"
grep -v 'running with root privileges' "$work/lintian.txt" || true
grep -q '^E: ' "$work/lintian.txt" && fail "lintian finds errors"
lintian --fail-on error "$deb" > /dev/null 2>&1 || fail "lintian fails: $(cat "$work/lintian.txt")"

contents=$(dpkg-deb -c "$deb" | awk '{print $6, $7, $8}' | sed 's/ *$//')
for path in ./usr/lib/zintaro/Zintaro ./usr/share/zintaro/English.tlf ./usr/share/zintaro/Deutsch.tlf \
    ./usr/share/zintaro/Holvendrix_eng.tsl ./usr/share/zintaro/Holvendrix_de.tsl \
    ./usr/share/zintaro/Back.jpg ./usr/share/zintaro/hls.min.js \
    ./usr/share/applications/zintaro.desktop ./usr/share/metainfo/net.zintaro.Zintaro.metainfo.xml \
    ./usr/share/icons/hicolor/256x256/apps/zintaro.png ./usr/share/doc/zintaro/copyright; do
    grep -q "^$path\$" <<<"$contents" || fail "$path is not in the package"
done
grep -qx './usr/bin/zintaro -> ../lib/zintaro/Zintaro' <<<"$contents" \
    || fail "/usr/bin/zintaro is no link to the program"
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in ffmpeg libqt6webenginecore6-bin libqt6widgets6 libc6 libcurl4 libsodium23; do
    grep -qE "(^|, )$dependency( |,|$)" <<<"$depends" || fail "no dependency on $dependency: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "mencoder, yt-dlp" ] || fail "recommends: $(dpkg-deb -f "$deb" Recommends)"
echo "package: ok"

# What apt would do with it here: every dependency can be had.
if apt-get install -s "$deb" > "$work/apt.txt" 2>&1; then
    grep -q '^Inst zintaro ' "$work/apt.txt" || grep -q 'zintaro is already' "$work/apt.txt" \
        || fail "apt would not install it: $(tail -n 5 "$work/apt.txt")"
else
    fail "apt cannot install it: $(tail -n 5 "$work/apt.txt")"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
trap 'chmod -R u+w "$root" 2>/dev/null || true; cleanup' EXIT
# Nobody may write the unpacked tree (root still can, which the program must not rely on).
chmod -R a-w "$root/usr"
home="$work/home"
mkdir -p "$home"
unset XDG_DATA_HOME XDG_CONFIG_HOME
export HOME="$home" XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# A display of its own: the shared one has tests that drag and click at fixed places.
start_own_display
before=$(cd "$root" && find . | sort)

# The desktop entry's command, in the unpacked root, the file argument left out.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/zintaro.desktop")
[ "$exec_line" = '"/usr/bin/zintaro" %f' ] || fail "the entry starts $exec_line"
eval "set -- ${exec_line% %f}"
start_packaged() {
    rm -f "$work/state.txt"
    ZINTARO_STATE_FILE="$work/state.txt" "$root$1" >> "$work/program.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_for_startup "$pid"
}
stop_packaged() {
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}
start_packaged "$1"
data="$home/.local/share/zintaro"
wait_for 30 SLcaption '^Streamlist: Holvendrix_eng.tsl$' || fail "the unpacked program shows no package"
[ "$(field CatalogueFile)" = "$root/usr/share/zintaro/Holvendrix_eng.tsl" ] \
    || fail "the package is read from $(field CatalogueFile)"
[ "$(field LanguageFile)" = "$root/usr/share/zintaro/English.tlf" ] \
    || fail "the language is read from $(field LanguageFile)"
[ -f "$data/Options.ini" ] && [ -d "$data/MyFiles" ] || fail "nothing was written to $data"
[ "$(sed -n 2p "$data/Options.ini")" = $'LAN=English\r' ] || fail "Options.ini is no first start's"
# The desktop's entries name the package's link.
for _ in $(seq 1 50); do
    [ -s "$home/.local/share/applications/zintaro.desktop" ] && break
    sleep 0.1
done
grep -qx "Exec=\"$root/usr/bin/zintaro\" %f" "$home/.local/share/applications/zintaro.desktop" \
    || fail "the program's own entry starts $(grep ^Exec "$home/.local/share/applications/zintaro.desktop")"
stop_packaged
[ "$(cd "$root" && find . | sort)" = "$before" ] || fail "the program wrote into its own folders"
echo "the unpacked package runs with a fresh home: ok"

# A language file and a package in the data folder (as the updater fetches them) win.
printf '//English, updated\r\n' > "$data/English.tlf"
cp "$root/usr/share/zintaro/Holvendrix_eng.tsl" "$data/"
start_packaged "$1"
wait_for 30 SLcaption '^Streamlist: Holvendrix_eng.tsl$' || fail "no package with the data folder's copies"
[ "$(field LanguageFile)" = "$data/English.tlf" ] || fail "the language is read from $(field LanguageFile)"
[ "$(field CatalogueFile)" = "$data/Holvendrix_eng.tsl" ] || fail "the package is read from $(field CatalogueFile)"
stop_packaged
echo "the data folder's copies come first: ok"
