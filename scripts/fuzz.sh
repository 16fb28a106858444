#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# given time, one after the other: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# Corpora live in build/fuzz/corpus/<target>, seeded from fuzz/seeds/<target>;
# crashes are written to build/fuzz/crashes/<target>-*, the whole output of
# each run to build/fuzz/logs/<target>.log. Exits non-zero when any target
# found a crash, a hang, a leak or a sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
FRAGTALLY_EXTRA_PACKAGES="clang-14 libclang-rt-14-dev" scripts/install-deps.sh

seconds=${1:-60}
shift || true
root=$(pwd)
# Absolute paths throughout: the targets work in a scratch directory of their
# own, and libFuzzer writes new corpus entries and crash inputs relative to
# the current directory.
build="$root/build/fuzz"
CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFRAGTALLY_BUILD_GUI=OFF -DFRAGTALLY_BUILD_TESTS=OFF \
  -DFRAGTALLY_SANITIZE=ON -DFRAGTALLY_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  mapfile -t targets < <(cd "$build/fuzz" && ls fuzz_* | sort)
fi
mkdir -p "$build/crashes" "$build/logs"
# The targets write their files through fsync: a memory file system, where
# there is one, keeps that from being what is measured.
if [[ -z "${TMPDIR:-}" && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi
failed=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  log="$build/logs/$t.log"
  mkdir -p "$corpus"
  if [[ -d "fuzz/seeds/$t" ]]; then
    cp -n fuzz/seeds/"$t"/* "$corpus"/ 2>/dev/null || true
  fi
  echo "== $t for ${seconds}s =="
  status=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$t-" "$corpus" >"$log" 2>&1 ||
    status=$?
  grep -E '^#[0-9]+\s+(INITED|DONE)|^stat::(number_of_executed_units|peak_rss_mb)|ERROR|SUMMARY' \
    "$log" | tail -6 || true
  if [[ $status -ne 0 ]]; then
    echo "!! $t failed (exit $status): see $log and $build/crashes/"
    failed=1
  fi
done
exit $failed
