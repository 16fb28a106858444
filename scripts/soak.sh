#!/usr/bin/env bash
# Runs the kill test and the fault tests of fragtally-cli parse many times in
# a row (each of their runs ends with fragtally-cli check) and counts the
# failures: scripts/soak.sh [RUNS] (default 200). Uses the plain test build in
# build/test; the output of every failed run is kept in build/soak/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DFRAGTALLY_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target cli_tests >/dev/null
mkdir -p build/soak
failures=0
start=$(date +%s)
for ((i = 1; i <= runs; i++)); do
  log=build/soak/run-$i.log
  if "$build/tests/cli/cli_tests" --gtest_filter='KillTest.*:FaultTest.*' >"$log" 2>&1; then
    rm -f "$log"
  else
    failures=$((failures + 1))
    echo "run $i failed: see $log"
  fi
done
elapsed=$(($(date +%s) - start))
echo "soak: $runs runs, $failures failed, ${elapsed}s"
[[ $failures -eq 0 ]]
