#!/usr/bin/env bash
# The convergence check of the sync over many seeds and longer sequences than the test suite runs.
#   bash scripts/convergence-soak.sh [build-dir] [first-seed] [seeds] [operations] [case-pattern]
# Defaults: build-test, seeds 100..119, 1000 operations a run, every back end. Each run is one
# case of zorvline_tests (its own process); a failing seed is listed at the end with its log.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-test}
first=${2:-100}
count=${3:-20}
operations=${4:-1000}
pattern=${5:-*}
bin="$root/$build/bin/zorvline_tests"
[ -x "$bin" ] || bin="$build/bin/zorvline_tests"
[ -x "$bin" ] || { echo "no test executable at $bin (build zorvline_tests first)" >&2; exit 2; }
logs=$(mktemp -d /tmp/convergence-soak.XXXXXX)
cases=$("$bin" --gtest_list_tests --gtest_filter="BackEnds/ConvergenceTest.*" |
  awk '/^[^ ]/ {suite=$1} /^  / {print suite $1}' | grep -E "/${pattern//\*/.*}\$" || true)
[ -n "$cases" ] || { echo "no case matches $pattern" >&2; exit 2; }
failed=()
for seed in $(seq "$first" $((first + count - 1))); do
  for name in $cases; do
    log="$logs/${name//\//_}.$seed.log"
    start=$(date +%s)
    if ZORV_CONVERGENCE_SEED=$seed ZORV_CONVERGENCE_OPERATIONS=$operations QT_QPA_PLATFORM=offscreen \
        timeout 1800 "$bin" --zorv-tz=UTC --gtest_filter="$name" >"$log" 2>&1; then
      result=ok
    else
      result=FAILED
      failed+=("$name seed $seed: $log")
    fi
    echo "$name seed $seed: $result in $(( $(date +%s) - start )) s; $(grep -o '\[convergence\].*' "$log" | head -1)"
  done
done
echo "logs: $logs"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
