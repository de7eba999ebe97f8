#!/usr/bin/env bash
# The debugger under Xvfb on a 1366 x 768 screen: F9 opens it inside the
# screen, whole; F9 again brings it forward; Escape closes it.
# Usage: debugger_e2e.sh TAVRIL ROMS
set -u
tavril=$1 roms=$2
extra_tools=xwininfo
xvfb_screen=1366x768x24
. "$(dirname "$0")/xvfb_session.sh"
start_tavril

about=$(window_named "A propos de TAVRIL") || fail "no About box on the first run"
xdotool windowfocus --sync "$about"
press Return
main=$(window_named "TAVRIL 2") || fail "no main window"
sleep 2
xdotool windowfocus --sync "$main"
press F9
dbg=$(window_named "Mise au point") || fail "F9 opened no debugger"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$dbg")"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] || fail "the debugger starts off the screen at $X,$Y"
[ $((X + WIDTH)) -le 1366 ] && [ $((Y + HEIGHT)) -le 768 ] ||
    fail "the debugger (${WIDTH}x${HEIGHT} at $X,$Y) does not fit 1366 x 768"
# Above the main window again after F9 (xwininfo lists the top one first).
above() { # whether window $1 is stacked above window $2
    local order
    order=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p')
    local a b
    a=$(echo "$order" | grep -n -i "$(printf '0x%x' "$1")$" | head -n 1 | cut -d: -f1)
    b=$(echo "$order" | grep -n -i "$(printf '0x%x' "$2")$" | head -n 1 | cut -d: -f1)
    [ -n "$a" ] && [ -n "$b" ] && [ "$a" -lt "$b" ]
}
xdotool windowraise "$main"
sleep 0.3
above "$main" "$dbg" || fail "the main window could not be raised over the debugger"
xdotool windowfocus --sync "$main"
press F9
sleep 0.3
above "$dbg" "$main" || fail "F9 did not bring the open debugger forward"
xdotool windowfocus --sync "$dbg"
press Escape
sleep 0.3
xdotool search --onlyvisible --name "Mise au point" >/dev/null 2>&1 && fail "Escape left it open"
echo "debugger end to end: passed"
