#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# given time: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# Corpora live in build/fuzz/corpus/<target>, seeded from fuzz/seeds/<target>;
# crashes are written to build/fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
FRAGTALLY_EXTRA_PACKAGES="clang-14 libclang-rt-14-dev" scripts/install-deps.sh

seconds=${1:-60}
shift || true
build=build/fuzz
CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFRAGTALLY_BUILD_GUI=OFF -DFRAGTALLY_BUILD_TESTS=OFF \
  -DFRAGTALLY_SANITIZE=ON -DFRAGTALLY_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  mapfile -t targets < <(cd "$build/fuzz" && ls fuzz_* | sort)
fi
mkdir -p "$build/crashes"
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  [[ -d "fuzz/seeds/$t" ]] && cp -n fuzz/seeds/"$t"/* "$corpus"/ 2>/dev/null || true
  echo "== $t for ${seconds}s =="
  (cd "$build/crashes" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "../fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      "../corpus/$t" 2>&1 | grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|INFO: Loaded|==[0-9]+==ERROR|SUMMARY)|cov:' | tail -4)
done
