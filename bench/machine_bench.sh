#!/usr/bin/env bash
# The whole machine against mame, side by side: both boot BASIC 1.1 with the
# same two firmware images and run the same emulated time as fast as they can.
# Prints both speeds (emulated seconds per wall second), the ratio, and the
# peak memory of our headless run.
#
# usage: bench/machine_bench.sh [BUILD_DIR] [ROM_DIR] [SECONDS]
# Installs the Debian package mame when it is missing (sudo when not root).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
roms=${2:-$here/../shared/roms}
seconds=${3:-60}
cli="$build/bin/tavril-cli"
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 2; }

mame=$(command -v mame || true)
[ -n "$mame" ] || [ ! -x /usr/games/mame ] || mame=/usr/games/mame
if [ -z "$mame" ]; then
    "$here/scripts/install-deps.sh" mame >/dev/null
    mame=/usr/games/mame
fi

# mame wants its own file names: find the two images by checksum.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/vg5k"
for f in "$roms"/*; do
    case "$(crc32 "$f" 2>/dev/null || python3 -c 'import sys,zlib;print("%08x"%zlib.crc32(open(sys.argv[1],"rb").read()))' "$f")" in
        a6f4a0ea) cp "$f" "$work/vg5k/vg5k11.bin" ;;
        b2f49eb3) cp "$f" "$work/vg5k/charset.rom" ;;
    esac
done
[ -f "$work/vg5k/vg5k11.bin" ] && [ -f "$work/vg5k/charset.rom" ] ||
    { echo "BASIC 1.1 and the character ROM are needed in $roms" >&2; exit 2; }

echo "TAVRIL: tavril-cli bench --seconds $seconds"
ours_out=$(/usr/bin/time -f 'peak memory %M KB' "$cli" bench --rom-dir "$work/vg5k" --seconds "$seconds" 2>&1)
echo "$ours_out" | sed 's/^/  /'
ours=$(echo "$ours_out" | sed -n 's/.*: \([0-9.]*\) emulated seconds per second.*/\1/p')

echo "mame: mame vg5k -bench $seconds"
mame_out=$(cd "$work" && HOME="$work" XDG_RUNTIME_DIR="$work" "$mame" vg5k -rompath "$work" \
    -bench "$seconds" -video none -sound none 2>&1 | grep 'Average speed')
echo "  $mame_out"
percent=$(echo "$mame_out" | sed -n 's/.*Average speed: *\([0-9.]*\)%.*/\1/p')

python3 - "$ours" "$percent" <<'PY'
import sys
ours, percent = float(sys.argv[1]), float(sys.argv[2])
theirs = percent / 100
print(f"emulated seconds per second: TAVRIL {ours:.2f}, mame {theirs:.2f}; ratio {ours / theirs:.2f}")
PY
