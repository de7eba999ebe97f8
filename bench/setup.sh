#!/usr/bin/env bash
# Installs the peer library of the Z80 benchmark (bench/z80_bench.cpp).
# Runs apt-get as root, or through sudo otherwise.
set -euo pipefail
package=libz80ex-dev
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    exit 0
fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "$package"
