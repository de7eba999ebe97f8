#!/usr/bin/env bash
# Installs the Debian packages that building and testing TAVRIL needs, and
# any further packages named as arguments (the benchmarks' peers).
# Runs apt-get as root, or through sudo otherwise. Downloads nothing else.
set -euo pipefail
packages=(
    build-essential cmake pkg-config
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    pasmo
    libsndfile1-dev
    qt6-base-dev qt6-translations-l10n libsdl2-dev libxkbcommon-dev libxkbcommon-x11-dev
    xvfb xdotool x11-xkb-utils x11-utils desktop-file-utils imagemagick
    clang libclang-rt-14-dev
    emscripten node-acorn chromium chromium-driver python3-selenium
    "$@"
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
