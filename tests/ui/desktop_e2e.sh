#!/usr/bin/env bash
# The desktop program as a user meets it, under Xvfb: first run in an empty
# folder, the About box closed with Return, BASIC typed on the keyboard, F12,
# then the window closed from its menu. Usage: desktop_e2e.sh TAVRIL CLI ROMS
set -u
tavril=$1 cli=$2 roms=$3
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 0; }
done
[ -f "$roms/basic11.rom" ] && [ -f "$roms/charset.rom" ] ||
    { echo "SKIPPED: the firmware is not in $roms"; exit 0; }

work=$(mktemp -d)
xvfb_pid="" app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

# The firmware folder through the user's data folder: the program reads no
# command line.
mkdir -p "$work/run" "$work/data/tavril"
ln -s "$(cd "$roms" && pwd)" "$work/data/tavril/roms"

exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=$(head -n 1 "$work/display")
[ -n "$display" ] || fail "Xvfb did not start"
export DISPLAY=":$display"

press() { # each key pressed and released with a short hold
    for k in "$@"; do
        xdotool keydown "$k"; sleep 0.08; xdotool keyup "$k"; sleep 0.08
    done
}
window_named() { # the id of the first visible window whose name matches
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

(cd "$work/run" && exec env HOME="$work" XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy \
    "$tavril") >"$work/log" 2>&1 &
app_pid=$!

about=$(window_named "A propos de TAVRIL") || fail "no About box on the first run"
xdotool windowfocus --sync "$about"
press Return
main=$(window_named "TAVRIL 2") || fail "no main window"
sleep 3 # BASIC boots
xdotool windowfocus --sync "$main"
press p r i n t space 6 backslash 7 Return # PRINT 6*7 (the AZERTY map's * key)
sleep 1
press F12
for _ in $(seq 50); do [ -f "$work/run/tavril01.bmp" ] && break; sleep 0.1; done
[ -f "$work/run/tavril01.bmp" ] || fail "F12 wrote no tavril01.bmp"
box=$(window_named "copie d'écran") || fail "no box after F12"
xdotool windowfocus --sync "$box"
press Return

# The picture shows what BASIC shows after the same line typed by the
# headless runner: the rows down to the answer's "Ok!" are the same.
(cd "$work" && "$cli" run --rom-dir "$roms" --type 'PRINT 6*7\n' --seconds 3 \
    --screenshot "$work/ref.bmp" >/dev/null) || fail "tavril-cli did not run"
rows=90 # picture rows 0-89: the margin and the text rows down to the second "Ok!"
tail -c $((rows * 336 * 4)) "$work/run/tavril01.bmp" >"$work/a"
tail -c $((rows * 336 * 4)) "$work/ref.bmp" >"$work/b"
cmp -s "$work/a" "$work/b" || fail "the screenshot does not show PRINT 6*7 and 42"

# Closing the window from its menu writes tavril.ini.
xdotool windowfocus --sync "$main"
xdotool key alt+f; sleep 0.3
press Up Return
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end"
app_pid=""
[ -f "$work/run/tavril.ini" ] || fail "no tavril.ini at exit"
size=$(stat -c %s "$work/run/tavril.ini")
[ "$size" -eq 36 ] || fail "tavril.ini holds $size bytes, not 36"
echo "desktop end to end: passed"
