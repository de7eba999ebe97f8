#!/usr/bin/env bash
# The tool windows in the desktop program, under Xvfb: F9 opens the debugger,
# its subroutine jump and single step move PC (seen in its trace file),
# closing it resumes the machine (two snapshots differ); Tools > Tape unit
# lists the programs of a tape mounted from the File menu; the keyboard
# simulation types a BASIC program from a file and the program runs (the
# byte it pokes is in a snapshot taken afterwards).
# Usage: tools_e2e.sh TAVRIL ROMS
set -u
tavril=$1 roms=$2
extra_tools="import convert od"
. "$(dirname "$0")/xvfb_session.sh"
[ -n "${TOOLS_E2E_KEEP:-}" ] && trap - EXIT # keep the folder to look into

gone() { # waits until no visible window has that name
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}
# A click on window $1 at dialog units x, y of a window $4 x $5 units large:
# the place follows the window's size, whatever the font.
click_du() {
    local geometry w h
    geometry=$(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p')
    w=${geometry%x*} h=${geometry#*x}
    xdotool mousemove --window "$1" $(($2 * w / $4)) $(($3 * h / $5)) click 1
    sleep 0.3
}
# Mean brightness (0-1) of a rectangle given in dialog units of window $1.
brightness_du() {
    local geometry w h
    geometry=$(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p')
    w=${geometry%x*} h=${geometry#*x}
    import -window "$1" "$work/shot.png"
    convert "$work/shot.png" -crop "$(($4 * w / $6))x$(($5 * h / $7))+$(($2 * w / $6))+$(($3 * h / $7))" \
        -colorspace Gray -format '%[fx:mean]' info:
}

# A tape holding two programs as the BASIC ROM writes them (header blocks only).
header() { # name (6 letters at most), type byte in hex
    printf '\xd3\xd3\xd3\xd3\xd3\xd3\xd3\xd3\xd3\xd3'"\\x$2"
    printf '%s' "$1"
    head -c $((21 - ${#1})) /dev/zero
    printf '\xd6'
    head -c 8 /dev/zero
    printf '\xd6'
    head -c 500 /dev/zero | tr '\0' 'U'
}
{ header JEU 20; header ROUTIN 01; } >"$work/jeu.k7"
printf '10 POKE 20000,42\r\nRUN\r\n' >"$work/prog.txt"

start_tavril

about=$(window_named "A propos de TAVRIL") || fail "no About box on the first run"
xdotool windowfocus --sync "$about"
press Return
main=$(window_named "TAVRIL 2") || fail "no main window"
sleep 3 # BASIC boots

# Debugger: trace on, subroutine jump (past the HALT the ROM waits on), one
# step, then closed with Escape.
xdotool windowfocus --sync "$main"
press F9
dbg=$(window_named "Mise au point") || fail "F9 opened no debugger"
# From its keys: its window is laid out beside the screen's size now.
xdotool windowfocus --sync "$dbg"
xdotool key ctrl+t # Trace
sleep 0.3
press F10 # Saut subroutine
sleep 0.5
press F11 # Pas à pas
press Escape
gone "Mise au point" || fail "Escape did not close the debugger"
trace="$work/run/tavril_trace.txt"
[ -f "$trace" ] || fail "no trace file"
[ "$(head -n 1 "$trace")" = "tavril trace" ] || fail "the trace file has no header"
addresses=$(awk 'NR > 2 && (NR - 3) % 3 == 0 { print $1 }' "$trace" | sort -u | wc -l)
[ "$addresses" -ge 2 ] || fail "the debugger's runs did not move PC"

# Closed, the debugger gives the machine back: two snapshots a second apart differ.
xdotool windowfocus --sync "$main"
press F11
for _ in $(seq 50); do [ -f "$work/run/tavril01.mrx" ] && break; sleep 0.1; done
[ -f "$work/run/tavril01.mrx" ] || fail "F11 wrote no tavril01.mrx"
sleep 0.5
press Return # the box that tells of the snapshot
sleep 1
xdotool windowfocus --sync "$main"
press F11
for _ in $(seq 50); do [ -f "$work/run/tavril02.mrx" ] && break; sleep 0.1; done
[ -f "$work/run/tavril02.mrx" ] || fail "the second F11 wrote no tavril02.mrx"
sleep 0.5
press Return
cmp -s "$work/run/tavril01.mrx" "$work/run/tavril02.mrx" &&
    fail "the machine did not run again after the debugger closed"

# Tape unit: opened empty from the Tools menu, then a tape mounted from the
# File menu fills its list of programs.
xdotool windowfocus --sync "$main"
xdotool key alt+f; sleep 0.3 # then to the Tools menu ("Options" shares its letter)
press Right Right Down Return
tape=$(window_named "Magnétophone") || fail "Tools > Tape unit opened no panel"
empty=$(brightness_du "$tape" 27 106 100 40 200 271)
xdotool windowfocus --sync "$main"
xdotool key alt+f; sleep 0.3
press Return # Charger cassette...
sleep 1
xdotool type --delay 20 "$work/jeu.k7"
press Return
sleep 1
full=$(brightness_du "$tape" 27 106 100 40 200 271)
awk -v a="$empty" -v b="$full" 'BEGIN { exit !(b < a - 0.02) }' ||
    fail "the tape panel lists no programs ($empty before, $full after)"
xdotool windowfocus --sync "$tape"
press Escape
gone "Magnétophone" || fail "Escape did not close the tape panel"

# Keyboard simulation: File > Simulate keyboard, the file typed, the program run.
xdotool windowfocus --sync "$main"
xdotool key alt+f; sleep 0.3
press Up Up Up Up Up Up Up Up Return # from Quitter up to "Simuler le clavier..."
sim=$(window_named "Simulation du clavier") || fail "File > Simulate keyboard opened no panel"
click_du "$sim" 172 30 345 118 # the file box
xdotool type --delay 20 "$work/prog.txt"
press Return
gone "Simulation du clavier" || fail "the simulation panel did not close at the end of the text"
sleep 1
# The program ran: address 20000 (4E20h) holds 42 in a snapshot taken now.
xdotool windowfocus --sync "$main"
press F11
for _ in $(seq 50); do [ -f "$work/run/tavril03.mrx" ] && break; sleep 0.1; done
[ -f "$work/run/tavril03.mrx" ] || fail "the third F11 wrote no tavril03.mrx"
sleep 0.5
press Return
ram_byte() { od -An -tu1 -j $((28 + 0x4E20 - 0x4000)) -N1 "$1" | tr -d ' '; }
[ "$(ram_byte "$work/run/tavril01.mrx")" != 42 ] || fail "address 20000 held 42 before"
[ "$(ram_byte "$work/run/tavril03.mrx")" = 42 ] || fail "the typed program did not run"
echo "tool windows end to end: passed"
