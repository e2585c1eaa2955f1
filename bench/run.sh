#!/usr/bin/env bash
# Every benchmark, side by side with the tools a user would otherwise pick.
set -euo pipefail
cd "$(dirname "$0")/.."
for script in bench/batch.sh bench/editor.sh bench/editor_seek.sh; do
  [ -f "$script" ] && bash "$script"
done
