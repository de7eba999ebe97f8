#!/usr/bin/env bash
# Fast-forward against the headless runner and mame, on the same work: a
# BASIC program loaded from tape that keeps a counter at 6000h and either
# prints it ("printing") or works out sines ("arithmetic"). Three speeds, in
# emulated seconds per wall second:
#   desktop   tavril in a window under Xvfb with Maximum speed (Alt+V): the
#             counter's rate between two snapshots (F11), over its rate at
#             real speed
#   headless  tavril-cli run: the emulated time between two runs of
#             different lengths over the difference of their wall times, so
#             that start-up and loading do not count
#   mame      mame vg5k -window -nothrottle under the same Xvfb (a black box,
#             typing the program through its Lua interface): its own
#             "Average speed" over the run
# The goal: the desktop at least 80 % of the headless speed.
#
# usage: bench/fast_forward_bench.sh [BUILD_DIR] [ROM_DIR] [SECONDS]   # defaults: build ../shared/roms 10
# SECONDS is the wall time of the desktop's measure; mame runs 10 times as
# much emulated time (and is stopped after 60 times as much wall time). Installs the Debian packages mame and xvfb when missing.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
roms=$(cd "${2:-$here/../shared/roms}" && pwd)
seconds=${3:-10}
tavril="$build/bin/tavril" cli="$build/bin/tavril-cli"
[ -x "$tavril" ] && [ -x "$cli" ] || { echo "no $tavril or $cli: build first" >&2; exit 2; }
command -v Xvfb >/dev/null || "$here/scripts/install-deps.sh" xvfb >/dev/null
extra_tools="od python3"
. "$here/tests/ui/xvfb_session.sh"
. "$here/tests/ui/counter_speed.sh"
. "$here/bench/mame_peer.sh"
mame_peer "$work" "$roms"

wall_us() { # wall time of a command, in microseconds
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000))
}

printf '%-11s %9s %9s %7s %9s\n' work desktop headless ratio mame
for work_kind in printing arithmetic; do
    tape="$work/$work_kind.k7"
    counter_tape "$work_kind" "$tape"
    c10=$(headless_counter "$tape" 10) c20=$(headless_counter "$tape" 20)

    # Headless: best of two for each length.
    short=20 long=$((20 + 100 * seconds))
    a="" b=""
    for _ in 1 2; do
        t=$(wall_us "$cli" run --rom-dir "$roms" --tape "$tape" --type 'CLOAD\nRUN\n' --seconds "$short")
        if [ -z "$a" ] || [ "$t" -lt "$a" ]; then a=$t; fi
        t=$(wall_us "$cli" run --rom-dir "$roms" --tape "$tape" --type 'CLOAD\nRUN\n' --seconds "$long")
        if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
    done

    # The desktop: loaded and started at 100 %, then Alt+V.
    settings_with_tape "$tape" 3
    start_machine
    type_cload
    sleep 1
    press r u n Return
    sleep 1
    xdotool key alt+v
    sleep 1
    desktop=$(rate 1 "$seconds") || exit 1
    stop_machine

    # mame in a window, unthrottled.
    listing=$(cat "$work/counter.txt")
    (cd "$work" && env HOME="$work" XDG_RUNTIME_DIR="$work" BENCH_TYPE="$listing" \
        timeout $((60 * seconds)) "$mame" vg5k -rompath "$work" -window -video soft -sound none \
        -nothrottle -seconds_to_run $((10 * seconds)) -skip_gameinfo \
        -autoboot_script "$here/bench/mame_drive.lua"; true) >"$work/mame.out" 2>&1 # it may crash at exit
    mame_percent=$(sed -n 's/.*Average speed: *\([0-9.]*\)%.*/\1/p' "$work/mame.out")
    [ -n "$mame_percent" ] || { echo "mame gave no speed:" >&2; cat "$work/mame.out" >&2; mame_percent=0; }

    python3 - "$work_kind" "$c10" "$c20" "$desktop" "$short" "$long" "$a" "$b" "$mame_percent" <<'PY'
import sys
kind = sys.argv[1]
c10, c20, desktop_rate, short, long_, a, b, mame = map(float, sys.argv[2:])
real_rate = (c20 - c10) / 10
desktop = desktop_rate / real_rate
headless = (long_ - short) / ((b - a) / 1e6)
print(f"{kind:<11} {desktop:9.1f} {headless:9.1f} {desktop / headless:7.2f} {mame / 100:9.1f}")
PY
done
echo "(x real time; ratio = desktop / headless, goal at least 0.80)"
