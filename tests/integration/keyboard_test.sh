#!/usr/bin/env bash
# The real program driven by keys alone on a display of its own under a window manager: the
# tab key reaches the stream list and the player buttons, the arrows and Enter play the second
# entry of a playlist, Enter on the Stop button stops it; the menu panels open and close.
# Arguments: program folder.
set -euo pipefail

program_dir=$1
source "$(dirname "$0")/common.sh"

for tool in Xvfb openbox xdotool xprop; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

start_own_display

cp "$program_dir/Zintaro" "$program_dir/English.tlf" "$program_dir/Holvendrix_eng.tsl" "$work/"
printf '0First\n#Uhttp://127.0.0.1:9/first.mp3\n#T1\n0Second\n#Uhttp://127.0.0.1:9/second.mp3\n#T1\n0Third\n#Uhttp://127.0.0.1:9/third.mp3\n#T1\n' \
    > "$work/list.tpl"
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$HOME"
ZINTARO_LAYOUT_FILE="$work/layout.txt" ZINTARO_STATE_FILE="$work/state.txt" \
    "$work/Zintaro" "$work/list.tpl" >"$work/program.log" 2>&1 &
pid=$!
pids+=("$pid")
wait_for_startup "$pid"
wait_for 30 CurrentUrl 'first\.mp3$' || fail "the playlist did not start"
wait_for 30 Location '^about:blank$' || fail "the first entry does not play"
main=$(xdotool search --sync --onlyvisible --name '^Zintaro$' | head -n1)
[ -n "$main" ] || fail "no main window"
xdotool windowactivate --sync "$main" || true
sleep 0.5


# The keyboard starts in the stream list; backwards from there to Stop, which ends the first
# entry and the auto-advance with it.
wait_for 5 Focus '^List$' || fail "the stream list does not have the focus at start"
sleep 0.5
cp "$work/layout.txt" "$work/layout-before.txt"
focus_on Stop shift+Tab
key Return
wait_for 15 Location '^http' || fail "Enter on Stop did not stop the stream (Location: $(field Location))"
wait_for 5 StreamTimer '^off' || fail "the auto-advance runs on after Stop"
[[ "$(field CurrentUrl)" == *first.mp3 ]] || fail "the playlist moved on before Stop"

# On to the tree; the focus marks moved nothing.
focus_on List Tab
sleep 0.5
diff <(grep -v '^window ' "$work/layout-before.txt") <(grep -v '^window ' "$work/layout.txt") \
    || fail "the layout changed while the keyboard moved the focus"
key Home Down Return
wait_for 15 CurrentUrl 'second\.mp3$' || fail "Down and Enter in the tree did not play the second entry"
wait_for 15 Location '^about:blank$' || fail "the second entry does not play"

focus_on Stop shift+Tab
key Return
wait_for 15 Location '^http' || fail "Enter on Stop did not stop the second entry"
# Space on Play plays the current entry again.
focus_on Play shift+Tab
key space
wait_for 15 Location '^about:blank$' || fail "Space on Play did not play"

# The volume knob: the arrows step it, five percent a key.
focus_on Volubar Tab
knob() { grep -m1 '^Volubar ' "$work/layout.txt" | cut -d' ' -f2; }
before=$(knob)
key Left Left
for _ in $(seq 1 30); do [ "$(knob)" != "$before" ] && break; sleep 0.1; done
sleep 0.3
[ "$(knob)" -eq $((before - 20)) ] || fail "the arrows did not step the volume knob ($before, then $(knob))"

# The media menu: the arrow down opens it on its first entry, Escape closes it and gives the
# focus back to its label, Enter on an entry chooses it.
focus_on Medialabel shift+Tab
key Down
wait_for 5 Focus '^Packagelabel$' || fail "the arrow down did not open the media menu"
key Down
wait_for 5 Focus '^Downloadlabel$' || fail "the arrow down did not move in the media menu"
key Escape
wait_for 5 Focus '^Medialabel$' || fail "Escape did not give the focus back to the menu label"
sleep 0.5
grep -q '^Mediapanel .* 0$' "$work/layout.txt" || fail "Escape did not close the media menu"
key Down Down Return
wait_for 10 Downloads '^shown$' || fail "Enter on the downloads entry did not open the downloads window"
echo "PASS"
