#!/usr/bin/env bash
# Configures and builds into build/ (optimised, with tests and benchmarks). Extra arguments go to the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# ccache keeps its default, per-user folder, so later builds on this machine reuse it,
# whichever folder the checkout is in.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# BUILD_DIR and CMAKE_ARGS choose another build (the test command uses them).
dir=${BUILD_DIR:-build}
if [ ! -f "$dir/build.ninja" ]; then
  # shellcheck disable=SC2086
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-}
fi
# As many compiles as there are CPUs, but no more than fit in memory: an optimised compile of a
# unity batch takes up to 2.7 GB (the test command sets 3072 MiB a job), one file alone far less.
jobs=$(bash scripts/jobs.sh "${ZORV_JOB_MIB:-1536}")
cmake --build "$dir" -j "$jobs" "$@"
