# Shared by run.sh and test.sh: installs Debian packages that are missing, starts a display.

# Installs the named packages that are not installed yet (apt-get update first).
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building the program needs.
BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev
                qt6-webengine-dev libqt6webenginecore6-bin fonts-liberation qt6-qpa-plugins xdg-utils
                libcurl4-openssl-dev libsodium-dev libcpp-httplib-dev libpulse-dev shared-mime-info)
# The desktop's background settings: GSettings (GIO) and xfconf.
BUILD_PACKAGES+=(libglib2.0-dev libxfconf-0-dev)
# The desktop's media controls and screensaver through the session bus (Qt D-Bus).
BUILD_PACKAGES+=(libqt6dbus6)
# The downloads' converters, which the program runs.
BUILD_PACKAGES+=(ffmpeg mencoder)
# The video desktop draws on plain X: Xlib, shared-memory images, the monitors (RandR) and the
# damage reports.
BUILD_PACKAGES+=(libx11-dev libxext-dev libxrandr-dev libxdamage-dev libxfixes-dev)
# Other programs' XML playlists (XSPF) are read with expat.
BUILD_PACKAGES+=(libexpat1-dev)
# The radio directory's JSON answers are read with nlohmann's JSON library.
BUILD_PACKAGES+=(nlohmann-json3-dev)
# The Debian package: CPack's DEB generator finds the linked libraries' packages with
# dpkg-shlibdeps.
BUILD_PACKAGES+=(dpkg-dev)
# The build installs the player's page scripts (hls.js) with npm; Debian's when there is none.
command -v npm >/dev/null 2>&1 || BUILD_PACKAGES+=(npm)
# What running the program needs besides: the local resolver turns the addresses of video pages
# that its map does not hold into file addresses with yt-dlp.
RUN_PACKAGES=(yt-dlp)
# What the tests need on top.
TEST_PACKAGES=(libgtest-dev xvfb xauth curl ffmpeg git clang-format-14
               openbox xdotool x11-utils x11-apps imagemagick python3
               pulseaudio pulseaudio-utils locales-all)
# The background settings' tests: GNOME's schema, XFCE's settings daemon on a bus of their own.
TEST_PACKAGES+=(gsettings-desktop-schemas xfconf dbus-daemon)
# The video desktop's test sets the root's background as a user would.
TEST_PACKAGES+=(x11-xserver-utils)
# The install's test validates the metainfo and the desktop entry; the package's test checks
# the package with lintian.
TEST_PACKAGES+=(appstream desktop-file-utils lintian)
# A private session bus, the tools that drive the media player on it, and the screensaver stub.
TEST_PACKAGES+=(dbus-daemon libglib2.0-bin systemd python3-dbus python3-gi)
# A Wayland session of the tests' own: weston's headless back-end, with Xwayland, and its
# screenshooter; the program's native Wayland plug-in.
TEST_PACKAGES+=(weston xwayland qt6-wayland)
# The radio stations of the now-playing test: a real Icecast 2 server, fed by ffmpeg.
TEST_PACKAGES+=(icecast2)
# The screen reader's side of the accessibility tests: a session bus and the AT-SPI bus.
TEST_PACKAGES+=(dbus-daemon at-spi2-core python3-pyatspi)

# Starts a virtual X display when there is none, and stops it when the calling shell ends.
ensure_display() {
    if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
        return 0
    fi
    local n
    for n in $(seq 90 120); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
    export DISPLAY=":$n"
    for _ in $(seq 1 100); do
        [ -e "/tmp/.X11-unix/X$n" ] && return 0
        sleep 0.1
    done
    echo "Xvfb did not start" >&2
    return 1
}

# The update key pair of this machine in the folder $2, made with the signing tool $1 on first
# use and kept for every later one: the secret (mode 0600) stays in the build folder, never in
# the repository. Prints the public key's path.
machine_update_key() {
    local sign_tool=$1 key_dir=$2
    if [ ! -s "$key_dir/update.public" ] || [ ! -s "$key_dir/update.secret" ]; then
        # A half pair is of no use: make both again.
        rm -f "$key_dir/update.public" "$key_dir/update.secret"
        mkdir -p "$key_dir"
        chmod 700 "$key_dir"
        "$sign_tool" keygen "$key_dir/update.public" "$key_dir/update.secret" >/dev/null
    fi
    echo "$key_dir/update.public"
}

# Signs every file of the update folder $3 with the secret $2 (signing tool $1), each for its path
# in the folder, then writes and signs the folder's list with the time of signing, so that the
# program built with the machine's key accepts them.
sign_update_folder() {
    local sign_tool=$1 secret=$2 folder=$3 file
    while IFS= read -r -d '' file; do
        "$sign_tool" sign "$secret" "$file" "${file#"$folder"/}" >/dev/null
    done < <(find "$folder" -type f ! -name '*.sig' ! -name '.*' ! -path "$folder/files.php" -print0)
    "$sign_tool" list "$secret" "$folder" >/dev/null
}
