#!/usr/bin/env bash
# The skinned frame and the menus of the real program on a display of its own under an EWMH
# window manager (openbox), driven with xdotool: moving by the header with the left and the
# right button, resizing by the grip, maximising, minimising all windows, every menu entry,
# and the close button. The window's layout is read from the program's layout report after
# each step; screenshots are kept in the artefact folder.
# Arguments: program folder, artefact folder, the site link, the community link.
set -euo pipefail

program_dir=$1
artefacts=$2
site_link=$3
community_link=$4
work=$(mktemp -d)
xvfb_pid=
wm_pid=
pid=
cleanup() {
    for p in $pid $wm_pid $xvfb_pid; do
        if kill -0 "$p" 2>/dev/null; then
            kill "$p" 2>/dev/null || true
            wait "$p" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/layout.txt" ] && sed -n 1p "$work/layout.txt" >&2
    if [ -s "$work/program.log" ]; then
        echo "--- the program's last words:" >&2
        grep -v '^  \*  \|^$' "$work/program.log" | tail -n 40 >&2
    fi
    exit 1
}

for tool in Xvfb openbox xdotool xprop xwd convert; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
mkdir -p "$artefacts"

# A display of our own: Xvfb picks a free number and tells it.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

# The desktop's opener, as the program finds it on PATH: records what it was asked to open,
# and the environment it was given.
mkdir "$work/bin"
cat > "$work/bin/xdg-open" <<EOF
#!/bin/sh
env > "$work/opened-env.txt"
printf '%s\n' "\$1" >> "$work/opened.txt"
EOF
chmod +x "$work/bin/xdg-open"

cp "$program_dir/Zintaro" "$program_dir/English.tlf" "$program_dir/Holvendrix_eng.tsl" "$work/"
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The file types the program registers at start go into the work folder.
export XDG_DATA_HOME="$work/xdg-data" XDG_CONFIG_HOME="$work/xdg-config"
# Switches of the user's own for the engine, which the program adds to.
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---lang=en-US}"
PATH="$work/bin:$PATH" ZINTARO_LAYOUT_FILE="$work/layout.txt" "$work/Zintaro" \
    >"$work/program.log" 2>&1 &
pid=$!

# Polls a condition for up to ten seconds.
wait_for() {
    for _ in $(seq 1 100); do
        if eval "$1"; then return 0; fi
        kill -0 "$pid" 2>/dev/null || fail "the program ended (waiting for: $1)"
        sleep 0.1
    done
    return 1
}
# "x y width height visible" of a widget, in window coordinates; "x y width height state" of
# the window itself.
place() { grep -m1 "^$1 " "$work/layout.txt" | cut -d' ' -f2-; }
window() { place window; }
visible() { [ "$(place "$1" | cut -d' ' -f5)" = 1 ]; }

wait_for '[ -s "$work/layout.txt" ]' || fail "no layout report"
wid=$(xdotool search --sync --onlyvisible --name '^Zintaro$' | head -n1)
[ -n "$wid" ] || fail "no main window"

# Screen position of a point inside a widget (default: its middle).
at() {
    local x y w h wx wy
    read -r x y w h _ <<<"$(place "$1")"
    read -r wx wy _ <<<"$(window)"
    echo "$((wx + x + ${2:-$((w / 2))})) $((wy + y + ${3:-$((h / 2))}))"
}
click() {
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(at "$@")
    xdotool click 1
}
# As a hand does it: the window manager takes the pointer at each press on a drag area.
double_click() {
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(at "$@")
    for _ in 1 2; do
        xdotool mousedown 1
        sleep 0.08
        xdotool mouseup 1
        sleep 0.08
    done
}
# As a touchpad tap or a synthetic click does it: two clicks with no time between them.
quick_double_click() {
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(at "$@")
    xdotool click --repeat 2 --delay 1 1
}
drag() { # button, from-x, from-y, to-x, to-y (screen)
    xdotool mousemove --sync "$2" "$3"
    sleep 0.2
    xdotool mousedown "$1"
    sleep 0.2
    xdotool mousemove --sync $(($2 + 5)) $(($3 + 5))
    sleep 0.1
    xdotool mousemove --sync "$4" "$5"
    sleep 0.3
    xdotool mouseup "$1"
}
shot() { xwd -silent -id "$wid" | convert xwd:- "png:$artefacts/$1.png"; }

# The layout the frame gives a window of W x H.
check_layout() {
    local w=$1 h=$2 list=$(($1 / 3))
    wait_for "[ \"\$(window | cut -d' ' -f3-4)\" = '$w $h' ]" \
        || fail "the window is not $w x $h"
    local -A want=(
        [Topright]="$((w - 11)) 0 10 30 1" [Header]="10 0 $((w - 21)) 30 1"
        [Resize]="$((w - 21)) $((h - 21)) 20 20 1" [Footer]="20 $((h - 21)) $((w - 41)) 20 1"
        [Rightbar]="$((w - 76)) 30 75 $((h - 21)) 1" [Bicomin]="$((w - 116)) 2 32 25 1"
        [Bicomax]="$((w - 79)) 2 32 25 1" [Bicoclose]="$((w - 42)) 2 32 25 1"
        [Streamlist]="$((w - list - 10)) 40 $list $((h - 75)) 1"
        [Streampanel]="10 40 $((w - list - 30)) $((h - 75)) 1"
    )
    local name
    for name in "${!want[@]}"; do
        wait_for "[ \"\$(place $name)\" = '${want[$name]}' ]" \
            || fail "$name at $(place "$name"), not ${want[$name]} in $w x $h"
    done
    [ "$(place Statelabel | cut -d' ' -f2)" = $((h - 18)) ] || fail "Statelabel not above the footer"
}

check_layout 640 480
shot main-640x480
# The online panel opened by its label, its second row under the mouse.
click Onlinelabel
wait_for 'visible Onlinepanel' || fail "the online panel did not open"
xdotool mousemove --sync $(at Communitylabel)
wait_for '[ "$(place Onlinepanelback | cut -d" " -f2,5)" = "45 1" ]' \
    || fail "the row highlight is not behind the second row: $(place Onlinepanelback)"
shot menu-640x480
click Onlinelabel
wait_for '! visible Onlinepanel' || fail "the online panel did not close"

# Moving: the left button through the window manager, the right one by the program itself. The
# window manager's move begins with the drag's first step past the drag distance (5, 5) and
# moves the window with the pointer from there; the program's own follows it from the press.
for button in 1 3; do
    read -r x0 y0 _ <<<"$(window)"
    read -r hx hy <<<"$(at Header 400 8)"
    drag "$button" "$hx" "$hy" $((hx - 70)) $((hy + 40))
    step=$([ "$button" = 1 ] && echo 5 || echo 0)
    wait_for "[ \"\$(window | cut -d' ' -f1-2)\" = '$((x0 - 70 - step)) $((y0 + 40 - step))' ]" \
        || fail "a drag with button $button did not move the window by -70, 40 (less $step)"
    check_layout 640 480
done
# To the upper left, so that the grip has room to grow the window.
read -r x0 y0 _ <<<"$(window)"
read -r hx hy <<<"$(at Header 400 8)"
drag 1 "$hx" "$hy" $((hx - x0 + 25)) $((hy - y0 + 25))
wait_for '[ "$(window | cut -d" " -f1-2)" = "20 20" ]' || fail "the window did not move to 20, 20"

# The grip: the window keeps its size while dragging and takes the pointer's place at release.
read -r gx gy <<<"$(at Resize)"
xdotool mousemove --sync "$gx" "$gy"
sleep 0.2
xdotool mousedown 1
sleep 0.2
xdotool mousemove --sync $((20 + 1000)) $((20 + 700))
sleep 0.5
[ "$(window | cut -d' ' -f3-4)" = "640 480" ] || fail "the window resized before the release"
xdotool mouseup 1
check_layout 1000 700
shot main-1000x700
click Extralabel
wait_for 'visible Extrapanel' || fail "the extras panel did not open"
shot menu-1000x700
click Extralabel
wait_for '! visible Extrapanel' || fail "the extras panel did not close"

# Maximising and back: a double-click on the header, then the button.
double_click Header 400 8
wait_for '[ "$(window | cut -d" " -f5)" = maximized ]' || fail "a double-click did not maximise"
check_layout 1280 1024
double_click Header 400 8
wait_for '[ "$(window | cut -d" " -f5)" = normal ]' || fail "a double-click did not restore"
check_layout 1000 700
# However short the clicks: the window manager's move must not take the second one.
quick_double_click Header 400 8
wait_for '[ "$(window | cut -d" " -f5)" = maximized ]' || fail "a quick double-click did not maximise"
quick_double_click Title
wait_for '[ "$(window | cut -d" " -f5)" = normal ]' || fail "a quick double-click did not restore"
check_layout 1000 700
click Bicomax
wait_for '[ "$(window | cut -d" " -f5)" = maximized ]' || fail "the button did not maximise"
click Bicomax
check_layout 1000 700

# Every entry reaches its target.
click Onlinelabel
wait_for 'visible Zintaronetlabel'
click Zintaronetlabel
wait_for '[ -s "$work/opened.txt" ]' || fail "the site link was not opened"
click Onlinelabel
wait_for 'visible Communitylabel'
click Communitylabel
wait_for '[ "$(wc -l < "$work/opened.txt")" -eq 2 ]' || fail "the community link was not opened"
[ "$(cat "$work/opened.txt")" = "$site_link"$'\n'"$community_link" ] \
    || fail "opened: $(cat "$work/opened.txt")"
# The browser gets the user's environment: nothing the program set for itself and its engine
# (above all not the mark that makes its sound pass for the program's).
for name in PULSE_PROP_OVERRIDE QT_QUICK_BACKEND QT_XCB_GL_INTEGRATION QTWEBENGINE_CHROMIUM_FLAGS \
    QTWEBENGINE_DISABLE_SANDBOX; do
    [ "$(grep "^$name=" "$work/opened-env.txt" || true)" = "$(env | grep "^$name=" || true)" ] \
        || fail "the browser got $(grep "^$name=" "$work/opened-env.txt" || echo "no $name")"
done
! visible Onlinepanel || fail "the online panel stayed open after a link"
click Onlinelabel
wait_for 'visible AutoUpdatelabel'
click AutoUpdatelabel
wait_for '! visible Onlinepanel' || fail "the update entry left its panel open"
# The check it starts finds no update service here and says so in a box of its own.
boxes() { xdotool search --onlyvisible --name '^Zintaro$' | wc -l; }
wait_for '[ "$(boxes)" -ge 2 ]' || fail "the update check from the menu said nothing"
xdotool key Return
wait_for '[ "$(boxes)" -eq 1 ]' || fail "the update check's message did not close"

shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# A window of a fixed size: the client size its minimum and its maximum, and the window manager
# offers neither resizing nor maximising.
fixed_size() {
    local window hints actions
    window=$(xdotool search --onlyvisible --name "^$1\$" | head -n1)
    hints=$(xprop -id "$window" WM_NORMAL_HINTS)
    grep -q "minimum size: $2 by $3" <<<"$hints" && grep -q "maximum size: $2 by $3" <<<"$hints" \
        || fail "$1 has no fixed size: $hints"
    actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
    ! grep -q 'MAXIMIZE\|_NET_WM_ACTION_RESIZE' <<<"$actions" \
        || fail "$1 can be resized or maximised: $actions"
}
for entry in Downloadlabel:Downloads "Recordlabel:Recording - .*"; do
    click Medialabel
    wait_for "visible ${entry%%:*}"
    click "${entry%%:*}"
    wait_for "shown '${entry#*:}'" || fail "${entry%%:*} did not show the window ${entry#*:}"
    ! visible Mediapanel || fail "the media panel stayed open after ${entry%%:*}"
done
# The recording window: a tool window of a fixed size.
recording=$(xdotool search --onlyvisible --name '^Recording - ' | head -n1)
xprop -id "$recording" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_UTILITY \
    || fail "the recording window is no tool window: $(xprop -id "$recording" _NET_WM_WINDOW_TYPE)"
fixed_size 'Recording - .*' 408 150
click Medialabel
wait_for 'visible Packagelabel'
click Packagelabel
wait_for '! visible Mediapanel' || fail "the package entry left its panel open"
# It opens the open-file dialog; cancelling it changes nothing.
dialog_open() { [ "$(xdotool getactivewindow 2>/dev/null)" != "$wid" ]; }
wait_for dialog_open || fail "the package entry showed no open-file dialog"
xdotool key Escape
wait_for '! dialog_open' || fail "the open-file dialog did not close"
click Optionlabel
wait_for 'shown Options' || fail "the options label did not show the options window"
fixed_size Options 500 260
click Extralabel
wait_for 'visible HQLabel'
click HQLabel
wait_for '! visible Extrapanel' || fail "the high-quality entry left its panel open"

# Minimising takes the open windows along; restoring the main window brings them back.
hidden() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
downloads=$(xdotool search --onlyvisible --name '^Downloads$' | head -n1)
click Bicomin
wait_for "hidden $wid && hidden $downloads" || fail "minimising did not take every window"
xdotool windowactivate "$wid"
wait_for "! hidden $wid && ! hidden $downloads" || fail "restoring did not bring the windows back"
check_layout 1000 700

click Bicoclose
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then fail "the close button did not end the program"; fi
wait "$pid" || fail "the program ended with status $?"
pid=
echo "frame and menus: ok (screenshots in $artefacts)"
