#!/usr/bin/env bash
# The whole machine against mame, side by side in one run: both boot BASIC 1.1
# with the same two firmware images and run the same emulated time as fast as
# they can, on four kinds of work:
#   idle        BASIC waiting at its prompt
#   arithmetic  10 FOR I=1 TO 99999:A=A+SIN(I)*I:NEXT I, then RUN
#   printing    10 FOR I=1 TO 99999:PRINT I;I*I;"ABCDEFGHIJ":NEXT I, then RUN
#   video       bench/video_busy.asm at 0x7000: fills, moves, characters one
#               by one, 40 and 80 columns, the busy bit polled
# Each run is a whole process, timed from start to exit, best of two (of
# BENCH_RUNS when that is set: on a shared machine the figures swing), the
# two sides taking turns; the speed is emulated seconds per wall second.
# mame is driven as a black box through its own options and Lua plug-in
# interface (it types the programs once BASIC is up, and writes the video
# program into its RAM), so its runs include its start-up and its typing at
# keyboard speed.
#
# Then, as before, the idle speed without start-up (tavril-cli bench against
# mame -bench) and the peak memory of our headless run.
#
# usage: bench/machine_bench.sh [BUILD_DIR] [ROM_DIR] [SECONDS]   # defaults: build ../shared/roms 60
# Installs the Debian packages mame and pasmo when missing (sudo when not root).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
roms=${2:-$here/../shared/roms}
seconds=${3:-60}
runs=${BENCH_RUNS:-2}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "BENCH_RUNS must be a positive number" >&2; exit 2; }
cli="$build/bin/tavril-cli"
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/bench/mame_peer.sh"
command -v pasmo >/dev/null || "$here/scripts/install-deps.sh" pasmo >/dev/null
mame_peer "$work" "$roms"
pasmo --bin "$here/bench/video_busy.asm" "$work/video_busy.bin" >/dev/null

arithmetic='10 FOR I=1 TO 99999:A=A+SIN(I)*I:NEXT I'
printing='10 FOR I=1 TO 99999:PRINT I;I*I;"ABCDEFGHIJ":NEXT I'

# What mame is given (bench/mame_drive.lua): typing once BASIC is up, or
# the video program written to 0x7000 and started.

# Microseconds of wall time of one run of the command; its output goes to
# $work/out. With "any-status" first, the exit status is not taken: mame 0.251
# may crash while it shuts down after a Lua plug-in has run.
time_run() {
    local strict=1
    if [ "$1" = any-status ]; then strict=0; shift; fi
    local t0 t1 status=0
    t0=$(date +%s%N)
    ("$@"; exit $?) >"$work/out" 2>&1 || status=$?
    t1=$(date +%s%N)
    if [ "$strict" = 1 ] && [ "$status" != 0 ]; then
        echo "failed ($status): $*" >&2
        cat "$work/out" >&2
        exit 1
    fi
    echo $(((t1 - t0) / 1000))
}

ours() { # work
    case "$1" in
        idle) time_run "$cli" run --rom-dir "$work/vg5k" --seconds "$seconds" ;;
        arithmetic | printing)
            time_run "$cli" run --rom-dir "$work/vg5k" --type "${!1}"$'\nRUN' --seconds "$seconds" ;;
        video)
            time_run "$cli" run --rom-dir "$work/vg5k" --load "$work/video_busy.bin@7000" \
                --pc 7000 --seconds "$seconds" ;;
    esac
}

theirs() { # work
    local env=() t
    case "$1" in
        arithmetic | printing) env=(BENCH_TYPE="${!1}") ;;
        video) env=(BENCH_CODE="$work/video_busy.bin") ;;
    esac
    t=$(cd "$work" && time_run any-status env HOME="$work" XDG_RUNTIME_DIR="$work" "${env[@]}" \
        "$mame" vg5k -rompath "$work" -video none -sound none -nothrottle \
        -seconds_to_run "$seconds" -autoboot_script "$here/bench/mame_drive.lua") || exit 1
    # The run counts only if mame says it ran the whole time.
    local ran
    ran=$(sed -n 's/.*Average speed:.*(\([0-9]*\) seconds).*/\1/p' "$work/out")
    if [ -z "$ran" ] || [ "$ran" -lt "$(python3 -c "print(int($seconds) - 1)")" ]; then
        echo "mame did not run $seconds seconds of $1:" >&2
        cat "$work/out" >&2
        exit 1
    fi
    echo "$t"
}

echo "whole processes, $seconds emulated seconds each, best of $runs (x real time):"
printf '  %-11s %10s %10s %8s\n' work TAVRIL mame ratio
for w in idle arithmetic printing video; do
    # The two sides take turns, so that a change in the machine's load while
    # the work runs falls on both; each keeps its best run.
    a="" b=""
    for ((k = 0; k < runs; ++k)); do
        t=$(ours "$w") || exit 1
        if [ -z "$a" ] || [ "$t" -lt "$a" ]; then a=$t; fi
        t=$(theirs "$w") || exit 1
        if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
    done
    python3 - "$w" "$seconds" "$a" "$b" <<'PY'
import sys
work, seconds, ours, theirs = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
x, y = seconds / (ours / 1e6), seconds / (theirs / 1e6)
print(f"  {work:<11} {x:10.1f} {y:10.1f} {x / y:8.2f}")
PY
done

echo "idle, without start-up: tavril-cli bench --seconds $seconds against mame -bench $seconds"
ours_out=$(/usr/bin/time -f 'peak memory %M KB' "$cli" bench --rom-dir "$work/vg5k" --seconds "$seconds" 2>&1)
echo "$ours_out" | sed 's/^/  /'
ours=$(echo "$ours_out" | sed -n 's/.*: \([0-9.]*\) emulated seconds per second.*/\1/p')
mame_out=$(cd "$work" && HOME="$work" XDG_RUNTIME_DIR="$work" "$mame" vg5k -rompath "$work" \
    -bench "$seconds" -video none -sound none 2>&1 | grep 'Average speed')
echo "  mame: $mame_out"
percent=$(echo "$mame_out" | sed -n 's/.*Average speed: *\([0-9.]*\)%.*/\1/p')
python3 - "$ours" "$percent" <<'PY'
import sys
ours, percent = float(sys.argv[1]), float(sys.argv[2])
theirs = percent / 100
print(f"  emulated seconds per second: TAVRIL {ours:.2f}, mame {theirs:.2f}; ratio {ours / theirs:.2f}")
PY
