#!/usr/bin/env bash
# The web page against the desktop program: the page's transfer size, its
# machine's unpaced speed against the native build's, and the processor time
# of headless chromium running the page at 100 % against the desktop
# program's (under Xvfb, SDL dummy audio) over the same wall time.
#
# usage: bench/web_bench.sh [BUILD_DIR] [ROM_DIR] [SECONDS]
# BUILD_DIR is a native build with tavril and tavril-cli; the page is built
# into BUILD_DIR/web (scripts/build-web.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
roms=$(cd "${2:-$here/../shared/roms}" && pwd)
seconds=${3:-30}
tavril="$build/bin/tavril"
[ -x "$tavril" ] || { echo "no $tavril: build first" >&2; exit 2; }
"$here/scripts/build-web.sh" "$build/web" >/dev/null

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

python=python3
python3 -c "import selenium" 2>/dev/null || python=/usr/bin/python3
"$python" "$here/bench/web_bench.py" "$build/web/bin" "$build" "$roms" "$seconds" | tee "$work/page.txt"
browser_cpu=$(sed -n 's/^BROWSER_CPU //p' "$work/page.txt")

mkdir -p "$work/data/tavril"
ln -s "$roms" "$work/data/tavril/roms"
. "$here/bench/desktop_session.sh"
desktop_session "$work"
(cd "$work/run" && /usr/bin/time -f '%U %S' -o "$work/tavril.time" env HOME="$work" \
    XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy timeout -s TERM "$seconds" "$tavril" \
    >/dev/null 2>&1 || true)
read -r user sys < <(tail -n 1 "$work/tavril.time")
python3 - "$browser_cpu" "$user" "$sys" "$seconds" <<'PY'
import sys
browser, user, sys_, seconds = map(float, sys.argv[1:])
desktop = user + sys_
print(f"processor time over {seconds:.0f} s at 100 %: browser {browser:.2f} s, desktop program "
      f"{desktop:.2f} s: {browser / desktop:.2f} times the desktop's (goal at most 2)")
PY
