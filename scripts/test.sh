#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (under a virtual display).
# Tests build in build-test/ optimised, as users run the program: a fault that shows only in
# optimised code (a coroutine reading a closure that has gone, a use after free that -O0's stack
# hides) fails here. -O1 costs a third of what -O2 adds to the compile time, and builds without
# debug information, which the tests never read; the one such fault known to show only at -O2 (a
# closure's memory reused sooner) is of the shapes scripts/check-coroutine-lambdas.py finds before
# anything is built. Libraries and tests compile in unity batches, which cost a third of
# compiling each file alone; since a batch hides an include that a file lacks,
# scripts/check-includes.py first checks that every file includes what it uses, as the shipped
# build (scripts/build.sh, each file alone) needs. The benchmarks are left out: `cmake --build build --target bench` builds and runs them from the shipped build (-O2).
# `bash scripts/build-cost.sh` shows afterwards what the build cost.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
# Outside JSON enters only through the bounded readers: checked before anything is built.
bash scripts/check-outside-json.sh
# A package links only packages to its left in the package order.
bash scripts/check-package-order.sh
# The App library's includes keep its layers (README, "Layout").
bash scripts/check-app-layers.sh
# Every file includes what it uses (the unity batches below would hide a missing include).
python3 scripts/check-includes.py
# No coroutine lambda whose closure can end before its coroutine.
python3 scripts/check-coroutine-lambdas.py
ZORV_JOB_MIB=3072 BUILD_DIR=build-test CMAKE_ARGS="-DZORV_OPT_FLAGS=-O1 -DZORV_BUILD_BENCH=OFF -DZORV_UNITY=ON" bash scripts/build.sh
cd build-test
# Many tests mostly wait (a started program settling, a peer's time-out): on a small machine
# twice as many as there are cores keep both cores busy (17 instead of 26 minutes on 2 cores).
jobs=$(bash "$root/scripts/jobs.sh" 512)
if [ "$jobs" -lt 4 ]; then
  jobs=$((jobs * 2))
fi
xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" ctest --output-on-failure --timeout 600 -j "$jobs" "$@"
