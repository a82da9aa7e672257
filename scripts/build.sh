#!/usr/bin/env bash
# Configures and builds into build/ (optimised, with tests and benchmarks). Extra arguments go to the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# ccache keeps its default, per-user folder, so later builds on this machine reuse it,
# whichever folder the checkout is in.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
jobs=$(nproc)
cmake --build build -j "$jobs" "$@"
