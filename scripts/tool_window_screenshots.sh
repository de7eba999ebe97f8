#!/bin/sh
# Pictures of every tool window in both languages, taken on a virtual X
# display, for a person to look at: scripts/tool_window_screenshots.sh [folder]
# (default build/screenshots). Needs a build of the desktop program.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/build/screenshots}
mkdir -p "$out"
display=:$((50 + $$ % 40))
Xvfb "$display" -screen 0 1600x1200x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb' EXIT
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb TAVRIL_SCREENSHOT_DIR=$out \
    "$here/build/bin/tests_ui" --gtest_filter='ToolWindows/*'
echo "Pictures in $out"
