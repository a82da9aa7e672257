#!/usr/bin/env bash
# Builds the checking build (AddressSanitizer and UBSan, -O1 -g1, unity batches) into build-asan/
# and runs every test under it on a virtual display: a read of freed memory, a write past an
# object, a leak of ours or undefined behaviour fails the test that met it. Run it before resolving
# an issue that touches memory or lifetimes; it takes far longer than the test command (CI does
# not run it). Extra arguments go to ctest (`-R Note`, `-j 4`).
# BUILD_JOBS and TEST_JOBS set how many compiles and tests run at once (default: as many as there
# are CPUs and fit in memory).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
dir=build-asan
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DZORV_OPT_FLAGS=-O1 -g1" \
    -DZORV_BUILD_BENCH=OFF -DZORV_UNITY=ON -DZORV_SANITIZE=address,undefined
fi
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# A unity batch compiled under the sanitizers takes more memory than the test build's 3 GiB.
cmake --build "$dir" -j "${BUILD_JOBS:-$(bash scripts/jobs.sh 4096)}"

# Stop at the first report, with its stack.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
# Reports inside the system's libraries that are not faults of ours, each named with its reason.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/ubsan-suppressions.txt${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# Leaks inside the system's libraries (Qt, fontconfig, Mesa), each named with its reason.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd "$dir"
# A test under the sanitizers runs a few times slower and takes more memory: a case of the App's
# tests holds up to 2.3 GB of its own (more than 1.5 GB, the figure once used here, so that a
# 24 GB machine ran 13 at once and the kernel killed cases for memory).
jobs=${TEST_JOBS:-$(bash "$root/scripts/jobs.sh" 3072)}
xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" ctest --output-on-failure --timeout 1800 -j "$jobs" "$@"
