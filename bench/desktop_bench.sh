#!/usr/bin/env bash
# The desktop program against mame, side by side under one Xvfb: each runs the
# VG5000 at its normal speed (100 %) in a window for the same wall time, and
# the processor time (user + system) and peak resident memory of each are
# reported, with the ratio of processor times.
#
# usage: bench/desktop_bench.sh [BUILD_DIR] [ROM_DIR] [SECONDS]
# Installs the Debian packages mame and xvfb when missing (sudo when not root).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
roms=$(cd "${2:-$here/../shared/roms}" && pwd)
seconds=${3:-30}
tavril="$build/bin/tavril"
[ -x "$tavril" ] || { echo "no $tavril: build first" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

. "$here/bench/mame_peer.sh"
command -v Xvfb >/dev/null || "$here/scripts/install-deps.sh" xvfb >/dev/null
mame_peer "$work" "$roms"
mkdir -p "$work/data/tavril"
ln -s "$work/vg5k" "$work/data/tavril/roms"
. "$here/bench/desktop_session.sh"
desktop_session "$work"

measure() { # name, then the command; prints "cpu_seconds peak_kb"
    local name=$1
    shift
    /usr/bin/time -f '%U %S %M' -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1 || true
    read -r user sys peak <"$work/$name.time" || true
    # A run ended by its time limit leaves a first line about the signal.
    if ! [[ $user =~ ^[0-9.]+$ ]]; then read -r user sys peak < <(tail -n 1 "$work/$name.time"); fi
    [ -s "$work/$name.log" ] && sed "s/^/    /" "$work/$name.log" >&2
    echo "$user $sys $peak"
}

echo "TAVRIL: tavril in a window, SDL dummy audio, ${seconds} s"
read -r t_user t_sys t_peak < <(cd "$work/run" && measure tavril env HOME="$work" \
    XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy timeout -s TERM "$seconds" "$tavril")
echo "  user ${t_user} s, system ${t_sys} s, peak memory ${t_peak} KB"

echo "mame: mame vg5k -window, ${seconds} s"
read -r m_user m_sys m_peak < <(cd "$work" && measure mame env HOME="$work" \
    XDG_RUNTIME_DIR="$work" "$mame" vg5k -rompath "$work" -window -video soft -sound none \
    -skip_gameinfo -seconds_to_run "$seconds")
echo "  user ${m_user} s, system ${m_sys} s, peak memory ${m_peak} KB"

python3 - "$t_user" "$t_sys" "$t_peak" "$m_user" "$m_sys" "$m_peak" <<'PY'
import sys
tu, ts, tp, mu, ms, mp = map(float, sys.argv[1:])
ours, theirs = tu + ts, mu + ms
print(f"processor time: TAVRIL {ours:.2f} s, mame {theirs:.2f} s; TAVRIL uses "
      f"{ours / theirs:.3f} of mame's (goal at most 0.25)")
print(f"peak resident memory: TAVRIL {tp / 1024:.1f} MB (goal under 150 MB), mame {mp / 1024:.1f} MB")
PY
