#!/usr/bin/env bash
# The viewer's seek by record number on an input of a few hundred megabytes.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/bench/seek_bench ] || cmake --build build -j 4 --target seek_bench >/dev/null
echo "== viewer seek"
build/bench/seek_bench "$@"
