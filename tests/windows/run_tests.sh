#!/usr/bin/env bash
# The Windows build's tests (scripts/test.sh): cross-builds the core's
# portable tests and the Win32 seam's tests with MinGW-w64 (GoogleTest from
# the source Debian's googletest package ships) and runs each program under
# Wine, printing each program's summary; exits non-zero when any fails.
#   tests/windows/run_tests.sh [BUILD_DIR]     (default build/windows-tests)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath -m "${1:-$root/build/windows-tests}")"
jobs="${JOBS:-$(nproc)}"
programs=(common_tests parse_tests files_tests stats_tests views_tests detect_tests win32_seam_tests)

# The header-only libraries in a folder of their own: the build system's
# /usr/include must not reach the cross-compiler.
headers="$build/headers"
rm -rf "$headers"
mkdir -p "$headers"
cp -r /usr/include/CLI /usr/include/nlohmann /usr/include/fmt "$headers/"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Debug -DFRAGTALLY_BUILD_GUI=OFF -DFRAGTALLY_BUILD_TESTS=ON \
  -DFRAGTALLY_WERROR=ON -DFRAGTALLY_WITHOUT_SQLITE=ON \
  -DFRAGTALLY_HEADER_LIBRARIES="$headers" >/dev/null
cmake --build "$build" -j "$jobs" --target "${programs[@]}"

wine=/usr/lib/wine/wine64
[[ -x "$wine" ]] || wine=$(command -v wine64 || command -v wine)
work=$(mktemp -d /tmp/fragtally-wine-tests.XXXXXX)
export LANG=C.UTF-8 WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
server=$(dirname "$wine")/wineserver
trap '"$server" -k 2>/dev/null || true; rm -rf "$work"' EXIT
"$wine" cmd /c exit >/dev/null 2>&1 || true  # makes the prefix

start=$(date +%s)
pids=()
for program in "${programs[@]}"; do
  exe=$(find "$build/tests" -name "$program.exe" | head -1)
  (cd "$(dirname "$exe")" && timeout 900 "$wine" "$exe" --gtest_brief=1 >"$work/$program.log" 2>&1
   echo $? >"$work/$program.rc") &
  pids+=($!)
done
wait "${pids[@]}" || true

failed=0
for program in "${programs[@]}"; do
  code=$(cat "$work/$program.rc" 2>/dev/null || echo 1)
  summary=$(grep -E '^\[  (PASSED|FAILED|SKIPPED) +\] [0-9]+ tests?' "$work/$program.log" | tr '\n' ' ' || true)
  if [[ "$code" == 0 ]]; then
    echo "windows $program: ${summary:-no summary}"
  else
    failed=$((failed + 1))
    echo "windows $program: FAILED (exit $code) ${summary}"
    sed 's/\r$//' "$work/$program.log" | tail -n 60
  fi
done
echo "windows tests: ${#programs[@]} programs, $failed failed, $(($(date +%s) - start)) s under Wine"
exit $((failed > 0))
