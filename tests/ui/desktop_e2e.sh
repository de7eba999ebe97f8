#!/usr/bin/env bash
# The desktop program as a user meets it, under Xvfb: first run in an empty
# folder with a French keyboard, the About box closed with Return, BASIC
# typed on the keyboard through the default map, F12, then the window closed
# from its menu; then a first start with a US keyboard, which types by
# character, the same line typed as a US user types it.
# Usage: desktop_e2e.sh TAVRIL CLI ROMS
set -u
tavril=$1 cli=$2 roms=$3
extra_tools="setxkbmap"
. "$(dirname "$0")/xvfb_session.sh"
setxkbmap fr || fail "setxkbmap fr"
start_tavril

about=$(window_named "A propos de TAVRIL") || fail "no About box on the first run"
xdotool windowfocus --sync "$about"
press Return
main=$(window_named "TAVRIL 2") || fail "no main window"
sleep 3 # BASIC boots
xdotool windowfocus --sync "$main"
# On the French keyboard the keys by position: - is the VG5000's 6, * its
# multiplication, è its 7.
press p r i n t space minus asterisk egrave Return # PRINT 6*7
sleep 1

# The picture shows what BASIC shows after the same line typed by the
# headless runner: the rows down to the answer's "Ok!" are the same.
(cd "$work" && "$cli" run --rom-dir "$roms" --type 'PRINT 6*7\n' --seconds 3 \
    --screenshot "$work/ref.bmp" >/dev/null) || fail "tavril-cli did not run"
shows_42() { # F12, then the numbered screenshot $1 compared with the reference
    press F12
    for _ in $(seq 50); do [ -f "$work/run/$1" ] && break; sleep 0.1; done
    [ -f "$work/run/$1" ] || fail "F12 wrote no $1"
    box=$(window_named "copie d'écran") || fail "no box after F12"
    xdotool windowfocus --sync "$box"
    press Return
    rows=90 # picture rows 0-89: the margin and the text rows down to the second "Ok!"
    tail -c $((rows * 336 * 4)) "$work/run/$1" >"$work/a"
    tail -c $((rows * 336 * 4)) "$work/ref.bmp" >"$work/b"
    cmp -s "$work/a" "$work/b" || fail "$1 does not show PRINT 6*7 and 42 ($2)"
}
shows_42 tavril01.bmp "French keyboard, default map"

quit_from_menu() { # closing the window from its menu writes tavril.ini
    xdotool windowfocus --sync "$main"
    xdotool key alt+f; sleep 0.3
    press Up Return
    for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not end"
    app_pid=""
}
quit_from_menu
[ -f "$work/run/tavril.ini" ] || fail "no tavril.ini at exit"
size=$(stat -c %s "$work/run/tavril.ini")
[ "$size" -eq 36 ] || fail "tavril.ini holds $size bytes, not 36"
options="$work/run/tavril-options.ini"
grep -qx "keyboard.layout=azerty-position" "$options" ||
    fail "a first start on a French keyboard did not choose AZERTY by position"

# A first start on a US keyboard types by character: * is Shift+8 there.
setxkbmap us || fail "setxkbmap us"
rm -f "$options"
start_tavril
main=$(window_named "TAVRIL 2") || fail "no main window on the second start"
sleep 3
xdotool windowfocus --sync "$main"
press p r i n t space 6 asterisk 7 Return
sleep 1
shows_42 tavril02.bmp "US keyboard, by character"
quit_from_menu
grep -qx "keyboard.layout=character" "$options" ||
    fail "a first start on a US keyboard did not choose by character"
echo "desktop end to end: passed"
