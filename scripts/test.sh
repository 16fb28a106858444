#!/usr/bin/env bash
# Checks the sources' format, then builds fragtally and runs every test twice:
# once in a plain debug build with warnings as errors, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the Windows build's
# tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

echo "== format =="
scripts/format.sh --check

jobs=$(nproc)
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DFRAGTALLY_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== plain build =="
run_suite build/test
echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build/sanitize -DFRAGTALLY_SANITIZE=ON

# ---- Windows: the cross-built companion and core tests under Wine ----------
# scripts/windows.sh installs its own packages (MinGW-w64, NSIS, zip, Wine,
# googletest), builds fragtally-cli.exe with its zip and installer, and with
# --test runs tests/windows/wine_checks.sh against the plain build's
# companion; run_tests.sh cross-builds the portable core tests and the Win32
# seam's tests and runs them under Wine. Each prints a summary line; any
# failure fails this script.
echo "== Windows: MinGW-w64 cross-build under Wine =="
LINUX_CLI="$PWD/build/test/src/cli/fragtally-cli" TOOLS="$PWD/build/test/tools" JOBS="$jobs" \
  scripts/windows.sh --test
JOBS="$jobs" tests/windows/run_tests.sh build/windows-tests
