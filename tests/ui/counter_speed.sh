# The helpers of the runs that measure a BASIC counter in the desktop program,
# sourced after xvfb_session.sh: the program keeps a 24-bit counter at 6000h
# (POKE 24576-24578), which F11's snapshots show, and is loaded from a tape
# named in tavril.ini with CLOAD and started with RUN.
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
    # The keys are typed by position on the AZERTY map, whatever the X
    # server's layout; further option lines may follow ($3).
    printf 'keyboard.layout=azerty-position\n%s' "${3:-}" >"$work/run/tavril-options.ini"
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

# The counter program of kind $1 on a new tape $2, made by $cli: "printing"
# prints the counter (at a fixed width, so that its rate does not change with
# its digits), "arithmetic" works out sines instead.
counter_tape() {
    local work_line='PRINT STR$(1000+A);STR$(1000+B);STR$(1000+C)'
    [ "$1" = arithmetic ] && work_line='X=X+SIN(A)*A'
    printf '%s\n' '10 A=A+1:IF A>255 THEN A=0:B=B+1:IF B>255 THEN B=0:C=C+1' \
        "20 POKE 24576,A:POKE 24577,B:POKE 24578,C:$work_line:GOTO 10" >"$work/counter.txt"
    rm -f "$2"
    "$cli" tape import --rom-dir "$roms" "$work/counter.txt" "$2" COUNT >/dev/null ||
        fail "tavril-cli made no tape"
}

headless_counter() { # the counter of tape $1 after $2 emulated seconds, run by $cli
    "$cli" run --rom-dir "$roms" --tape "$1" --type 'CLOAD\nRUN\n' --seconds "$2" \
        --dump 6000:3 | awk '/^6000/ { print $2, $3, $4 }' | {
        read -r a b c && echo $((16#$a + 256 * 16#$b + 65536 * 16#$c))
    }
}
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
