#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (under a virtual display).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh
cd build
jobs=$(nproc)
xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure --timeout 600 -j "$jobs" "$@"
