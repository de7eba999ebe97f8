#!/usr/bin/env bash
# Fast-forward in the desktop program, under Xvfb. A BASIC program that
# prints a counter (and keeps it at 6000h) runs at 100 %, then with Maximum
# speed (Alt+V) at least 100 times faster, then at 100 % again; the rates come
# from the counter in snapshots (F11), against the rate tavril-cli measures
# headless. Then a 10 KB BASIC program made here loads at the cassette's real
# speed: without the tape option two seconds load a small part of it; with
# the option it is all in memory within a tenth of its real time.
# Usage: fast_forward_e2e.sh TAVRIL CLI ROMS
set -u
tavril=$1 cli=$2 roms=$3
extra_tools="od python3"
. "$(dirname "$0")/xvfb_session.sh"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
snapshot_count=0
# F11 in the main window, then Return to the box that tells of it; prints the
# times (ms) at which the snapshot appeared and at which the box closed: the
# machine is paused in between.
snapshot() {
    snapshot_count=$((snapshot_count + 1))
    local file
    file=$(printf '%s/run/tavril%02d.mrx' "$work" "$snapshot_count")
    xdotool windowfocus --sync "$main"
    xdotool key F11
    for _ in $(seq 500); do [ -f "$file" ] && break; sleep 0.01; done
    [ -f "$file" ] || fail "F11 wrote no $(basename "$file")"
    local taken
    taken=$(now_ms)
    sleep 0.3
    xdotool keydown Return
    echo "$taken $(now_ms)"
    sleep 0.08
    xdotool keyup Return
    sleep 0.08
}
# The 24-bit counter at 6000h in snapshot number $1 (RAM from 4000h at byte 28).
counter() {
    local file
    file=$(printf '%s/run/tavril%02d.mrx' "$work" "$1")
    od -An -tu1 -j $((28 + 0x2000)) -N3 "$file" | awk '{ print $1 + 256 * $2 + 65536 * $3 }'
}
# A tavril.ini of the default settings with a tape and its flags (1 write
# protected, 2 sound, 4 real speed).
settings_with_tape() {
    python3 - "$work/run/tavril.ini" "$1" "$2" <<'PY'
import sys
header = bytearray(b'\x05\x00\x01\x00\x0f\xa0\x03\x00\xc8\x00\xc8\x04' + bytes(8) + b'\x40\x00\xff' + bytes(9))
header[6] = int(sys.argv[3])
open(sys.argv[1], 'wb').write(bytes(header) + sys.argv[2].encode() + b'\0\0\0\0')
PY
}
start_machine() {
    start_tavril
    main=$(window_named "TAVRIL 2") || fail "no main window"
    sleep 3 # BASIC boots
    xdotool windowfocus --sync "$main"
}
stop_machine() {
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=""
    rm -f "$work"/run/*.mrx
    snapshot_count=0
}
type_cload() { press c l o q d Return; } # CLOAD on the AZERTY map

# The counter program, on a tape, and its rate headless in counts per
# emulated second (between 10 and 20 seconds, the screen scrolling).
# (printed at a fixed width, so that its rate does not change with its digits)
printf '%s\n' '10 A=A+1:IF A>255 THEN A=0:B=B+1:IF B>255 THEN B=0:C=C+1' \
    '20 POKE 24576,A:POKE 24577,B:POKE 24578,C:PRINT STR$(1000+A);STR$(1000+B);STR$(1000+C):GOTO 10' \
    >"$work/counter.txt"
"$cli" tape import --rom-dir "$roms" "$work/counter.txt" "$work/counter.k7" COUNT >/dev/null ||
    fail "tavril-cli made no tape"
headless() { # the counter after $1 emulated seconds
    "$cli" run --rom-dir "$roms" --tape "$work/counter.k7" --type 'CLOAD\nRUN\n' --seconds "$1" \
        --dump 6000:3 | awk '/^6000/ { print $2, $3, $4 }' | {
        read -r a b c && echo $((16#$a + 256 * 16#$b + 65536 * 16#$c))
    }
}
c10=$(headless 10) c20=$(headless 20)
[ -n "$c10" ] && [ -n "$c20" ] && [ "$c20" -gt "$c10" ] || fail "the counter does not run headless"

settings_with_tape "$work/counter.k7" 3
start_machine
type_cload
sleep 1
press r u n Return
sleep 2
# Counts per second between two snapshots $1 and $1 + 1 taken $2 seconds
# apart, from the end of the first one's pause to the second one.
rate() {
    local first second
    first=$(snapshot) || exit 1
    sleep "$2"
    second=$(snapshot) || exit 1
    set -- "$1" ${first#* } ${second% *}
    python3 -c "print(($(counter $(($1 + 1))) - $(counter "$1")) / (($3 - $2) / 1000))"
}
before=$(rate 1 5) || exit 1
xdotool windowfocus --sync "$main"
xdotool key alt+v
sleep 1
fast=$(rate 3 3) || exit 1
xdotool windowfocus --sync "$main"
xdotool key alt+v
sleep 1
after=$(rate 5 5) || exit 1
python3 - "$c10" "$c20" "$before" "$fast" "$after" <<'PY' ||
import sys
c10, c20, before, fast, after = map(float, sys.argv[1:])
real = (c20 - c10) / 10
print(f"counter: {real:.1f}/s headless at real speed; in the window {before / real:.2f}x, "
      f"with Maximum speed {fast / real:.1f}x, then {after / real:.2f}x")
ok = 0.85 < before / real < 1.15 and fast / real >= 100 and 0.85 < after / real < 1.15
sys.exit(0 if ok else 1)
PY
    fail "the counter's speeds are not 100 %, at least 100 times, then 100 % again"
stop_machine

# A 10 KB program, and what the tape's block holds of it.
for n in $(seq 10 10 2600); do echo "$n REM THIS LINE IS ONE OF A PROGRAM OF TEN KB"; done >"$work/big.txt"
"$cli" tape import --rom-dir "$roms" "$work/big.txt" "$work/big.k7" BIG >/dev/null ||
    fail "tavril-cli made no tape"
read -r start length < <(od -An -tu1 -j 26 -N4 "$work/big.k7" | awk '{ print $1 + 256 * $2, $3 + 256 * $4 }')
[ "$length" -ge 10240 ] || fail "the program holds $length bytes, not 10 KB"
loaded() { # snapshot $1 holds the whole program at its address
    cmp -s <(tail -c +$((28 + start - 0x4000 + 1)) "$work/run/$(printf 'tavril%02d.mrx' "$1")" | head -c "$length") \
        <(tail -c +43 "$work/big.k7" | head -c "$length")
}
# At real speed each byte holds the processor 10 ms.
real_ms=$((length * 10))

# Without the option: paced, two seconds load a small part of it.
settings_with_tape "$work/big.k7" 7
start_machine
type_cload
sleep 2
snapshot >/dev/null || exit 1
loaded 1 && fail "the tape did not run at its real speed"
stop_machine

# With the option: all in memory within a tenth of the real time.
printf 'speed.fast_forward_tape=1\n' >"$work/run/tavril-options.ini"
settings_with_tape "$work/big.k7" 7
start_machine
t0=$(now_ms)
type_cload
sleep $(python3 -c "print(max(0, ($real_ms / 10 - ($(now_ms) - $t0) - 300) / 1000))")
t=$(snapshot) || exit 1
t=${t% *} # when it was taken
loaded 1 || fail "the program was not loaded $((t - t0)) ms after CLOAD (real time $real_ms ms)"
echo "tape: $length bytes loaded within $((t - t0)) ms of CLOAD (real time $real_ms ms)"
echo "fast-forward end to end: passed"
