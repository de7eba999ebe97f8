#!/usr/bin/env bash
# Builds the web page with Debian's emscripten into a folder of static files
# (index.html, its script and style, tavril.js, tavril.wasm, the icon and the
# manifest) that any static web server serves:
#     scripts/build-web.sh [BUILD_DIR]          (default: build-web)
#     python3 -m http.server -d BUILD_DIR/bin
# The page is BUILD_DIR/bin; BUILD_DIR holds the rest of the build.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-build-web}"
if ! command -v emcmake >/dev/null || ! command -v em++ >/dev/null; then
    echo "emscripten is not installed (scripts/install-deps.sh installs it)" >&2
    exit 2
fi
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
jobs="${TAVRIL_WEB_JOBS:-$(nproc)}"
emcmake cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DTAVRIL_BUILD_DESKTOP=OFF -DTAVRIL_BUILD_TESTS=OFF -DTAVRIL_BUILD_BENCH=OFF \
    -DTAVRIL_PIE=ON >/dev/null
cmake --build "$build_dir" -j"$jobs" --target tavril_web
echo "web page: $build_dir/bin"
