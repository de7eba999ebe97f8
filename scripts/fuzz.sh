#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ and their seed corpora with clang (in
# build-fuzz/, or the folder FUZZ_BUILD names) and runs each on a copy of the
# seed corpus the build wrote for it for SECONDS (default 60), FUZZ_JOBS at a
# time (default 6), with the memory limits set. Each target runs its time in
# two halves, so that the coverage of the second half shows whether it still
# grew. Prints, per target, the executions, the coverage after each half, the
# corpus size and what was found (crashes, hangs over 10 s, leaks, sanitizer
# reports, out-of-memory stops); exits 1 when anything was found.
# FUZZ_KEEP=DIR keeps the grown corpora and the findings in DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${FUZZ_JOBS:-6}
build=${FUZZ_BUILD:-build-fuzz}
# FUZZ_TARGETS="tape sd" runs only those.
read -r -a targets <<<"${FUZZ_TARGETS:-tape snapshot sd keymap user_rom cartridge typed_text machine settings wav}"

CC=clang CXX=clang++ cmake -S . -B "$build" -DTAVRIL_FUZZ=ON -DTAVRIL_BUILD_TESTS=OFF \
    -DTAVRIL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" --target fuzz_all >/dev/null
build=$(cd "$build" && pwd)
bin=$build/bin
# Written by fuzz_make_seeds when fuzz_all is built, one folder per target.
seeds=$build/fuzz/corpus
for t in "${targets[@]}"; do
    [ -d "$seeds/$t" ] || { echo "fuzz.sh: no seeds for $t in $seeds" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tavril_fuzz.XXXXXX")
# The files the targets write for each input go to memory when the system
# offers it: rewriting a file on a disk's file system may flush it each time.
files=$work
[ -d /dev/shm ] && [ -w /dev/shm ] && files=$(mktemp -d /dev/shm/tavril_fuzz.XXXXXX)
trap 'rm -rf "$work" "$files"' EXIT

max_len() {
    case $1 in
    snapshot) echo 70000 ;;
    cartridge) echo 33000 ;;
    user_rom) echo 16500 ;;
    tape | sd | typed_text) echo 8192 ;;
    wav) echo 10000 ;;
    *) echo 4096 ;;
    esac
}

# One half of a target's run; its log is $work/$1/log.$2.
run_half() {
    local t=$1 half=$2 time=$3
    local dir=$work/$t
    local dict=()
    [ -f "fuzz/$t.dict" ] && dict=(-dict="$(pwd)/fuzz/$t.dict")
    # Relative paths that an input names resolve inside the target's folder.
    (cd "$dir/cwd" && TAVRIL_FUZZ_DIR="$files/$t" "$bin/fuzz_$t" \
        -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$dir/found/" \
        "${dict[@]}" "$dir/corpus" >"$dir/log.$half" 2>&1) || true
}

run_target() {
    local t=$1
    local dir=$work/$t
    mkdir -p "$dir/corpus" "$dir/found" "$dir/cwd" "$files/$t"
    cp "$seeds/$t"/* "$dir/corpus/"
    local first=$((seconds / 2)) second=$((seconds - seconds / 2))
    run_half "$t" 1 "$first"
    # A finding stops the run; the second half would only find it again.
    if [ -z "$(ls -A "$dir/found")" ]; then run_half "$t" 2 "$second"; else : >"$dir/log.2"; fi
}

export -f run_half run_target max_len
export work files bin seeds seconds
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target {}'

status=0
printf '%-11s %12s %9s %9s %7s  %s\n' target executions "cov(1/2)" "cov(2/2)" corpus found
for t in "${targets[@]}"; do
    dir=$work/$t
    execs=0
    for log in "$dir"/log.*; do
        n=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
        execs=$((execs + ${n:-0}))
    done
    cov1=$(grep -o 'cov: [0-9]*' "$dir/log.1" | tail -1 | grep -o '[0-9]*' || echo -)
    cov2=$(grep -o 'cov: [0-9]*' "$dir/log.2" | tail -1 | grep -o '[0-9]*' || echo -)
    corpus=$(ls "$dir/corpus" | wc -l)
    found=$(ls "$dir/found" | wc -l)
    summary="none"
    if [ "$found" -gt 0 ] || grep -qE '^==[0-9]+==ERROR|^SUMMARY|check failed' "$dir"/log.*; then
        summary="$(ls "$dir/found" | tr '\n' ' ')$(grep -hE '^SUMMARY|check failed' "$dir"/log.* | head -1)"
        status=1
    fi
    printf '%-11s %12s %9s %9s %7s  %s\n' "$t" "$execs" "${cov1:--}" "${cov2:--}" "$corpus" "$summary"
done
if [ -n "${FUZZ_KEEP:-}" ]; then
    mkdir -p "$FUZZ_KEEP"
    for t in "${targets[@]}"; do cp -r "$work/$t" "$FUZZ_KEEP/"; done
fi
exit $status
