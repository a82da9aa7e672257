#!/usr/bin/env bash
# Installs what is missing, builds and starts the app. Without a display it runs on a virtual one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh --target zorvline_runner
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/zorvline "$@"
fi
echo "No display found: starting on a virtual display (Xvfb)."
exec xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/zorvline "$@"
