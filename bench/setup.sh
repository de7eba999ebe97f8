#!/usr/bin/env bash
# Installs the peer library of the Z80 benchmark (bench/z80_bench.cpp) with
# the build's own packages.
exec "$(dirname "$0")/../scripts/install-deps.sh" libz80ex-dev
