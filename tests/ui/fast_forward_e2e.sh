#!/usr/bin/env bash
# Fast-forward in the desktop program, under Xvfb. A BASIC program that
# prints a counter (and keeps it at 6000h) runs paced, then with Maximum
# speed (Alt+V) unpaced, then paced again; the rates come
# from the counter in snapshots (F11), against the rate tavril-cli measures
# headless. Then a 10 KB BASIC program made here loads at the cassette's real
# speed: without the tape option two seconds load a small part of it; with
# the option it is all in memory within a tenth of its real time.
# Usage: fast_forward_e2e.sh TAVRIL CLI ROMS
set -u
tavril=$1 cli=$2 roms=$3
extra_tools="od python3"
. "$(dirname "$0")/xvfb_session.sh"
. "$(dirname "$0")/counter_speed.sh"

# The counter program on a tape, and its rate headless in counts per emulated
# second (between 10 and 20 seconds, the screen scrolling).
counter_tape printing "$work/counter.k7"
c10=$(headless_counter "$work/counter.k7" 10) c20=$(headless_counter "$work/counter.k7" 20)
[ -n "$c10" ] && [ -n "$c20" ] && [ "$c20" -gt "$c10" ] || fail "the counter does not run headless"

settings_with_tape "$work/counter.k7" 3
start_machine
type_cload
sleep 1
press r u n Return
sleep 2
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
# Paced: never faster than real speed (a busy host may make it slower).
# Unpaced: many times faster. How fast it gets is the benchmark's to say
# (bench/fast_forward_bench.sh), not a test's.
paced = lambda r: 0.5 < r / real < 1.15
ok = paced(before) and fast / real >= 20 and paced(after)
sys.exit(0 if ok else 1)
PY
    fail "the counter is not paced, then unpaced with Maximum speed, then paced again"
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
settings_with_tape "$work/big.k7" 7 'speed.fast_forward_tape=1
'
start_machine
t0=$(now_ms)
type_cload
sleep $(python3 -c "print(max(0, ($real_ms / 10 - ($(now_ms) - $t0) - 300) / 1000))")
t=$(snapshot) || exit 1
t=${t% *} # when it was taken
loaded 1 || fail "the program was not loaded $((t - t0)) ms after CLOAD (real time $real_ms ms)"
echo "tape: $length bytes loaded within $((t - t0)) ms of CLOAD (real time $real_ms ms)"
echo "fast-forward end to end: passed"
