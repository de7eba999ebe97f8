#!/usr/bin/env bash
# The desktop program as a user meets it, under Xvfb: first run in an empty
# folder, the About box closed with Return, BASIC typed on the keyboard, F12,
# then the window closed from its menu. Usage: desktop_e2e.sh TAVRIL CLI ROMS
set -u
tavril=$1 cli=$2 roms=$3
. "$(dirname "$0")/xvfb_session.sh"
start_tavril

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
