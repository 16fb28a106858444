#!/usr/bin/env bash
# Cross-builds the companion (fragtally-cli.exe) for 64-bit Windows with
# Debian's MinGW-w64, in release mode and linked statically (no DLL beside
# it), and packs it into build/windows/:
#   fragtally-<version>-win64.zip        a portable folder
#   fragtally-<version>-win64-setup.exe  an installer for the current user (NSIS)
#
#   scripts/windows.sh          build and pack
#   scripts/windows.sh --test   also run the Windows checks under Wine
#                               (tests/windows/wine_checks.sh), and install
#                               what tests/windows/run_tests.sh needs
#
# The Qt window is not built: Debian ships no Qt for Windows. Neither does it
# ship SQLite for Windows, so the Windows companion has no export --sqlite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build/windows}"
cd "$root"

packages=(g++-mingw-w64-x86-64-posix nsis zip)
[[ "${1:-}" == "--test" ]] && packages+=(wine64 googletest)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The Linux build's own dependencies hold the header-only libraries (CLI11,
# nlohmann_json, fmt) that the cross-build uses too.
"$root/scripts/install-deps.sh"

# The header-only libraries in a folder of their own: the build system's
# /usr/include must not reach the cross-compiler.
headers="$build/headers"
rm -rf "$headers"
mkdir -p "$headers"
cp -r /usr/include/CLI /usr/include/nlohmann /usr/include/fmt "$headers/"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DFRAGTALLY_BUILD_GUI=OFF -DFRAGTALLY_BUILD_TESTS=OFF \
  -DFRAGTALLY_WERROR=ON -DFRAGTALLY_WITHOUT_SQLITE=ON \
  -DFRAGTALLY_HEADER_LIBRARIES="$headers" "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target fragtally-cli
exe="$build/src/cli/fragtally-cli.exe"
x86_64-w64-mingw32-strip "$exe"

# No DLL beyond Windows' own.
if x86_64-w64-mingw32-objdump -p "$exe" | grep -i 'DLL Name' |
  grep -viE 'kernel32|msvcrt|shell32|advapi32|user32|api-ms-win'; then
  echo "windows.sh: fragtally-cli.exe needs a DLL that Windows does not have" >&2
  exit 1
fi

version=$(sed -n 's/^project(fragtally VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name="fragtally-$version-win64"
stage="$build/$name"
rm -rf "$stage"
mkdir -p "$stage/licences"
cp "$exe" "$stage/"
cp "$root/data/windows/README.txt" "$stage/README.txt"
# fragtally's own terms, and those of what is linked into the program.
cp "$root/data/copyright" "$stage/licences/fragtally.txt"
for package in libcli11-dev nlohmann-json3-dev libfmt-dev gcc-mingw-w64-base mingw-w64-common; do
  cp "/usr/share/doc/$package/copyright" "$stage/licences/$package.txt"
done
# Windows' editors want CR LF.
sed -i 's/\r\?$/\r/' "$stage/README.txt" "$stage"/licences/*.txt

rm -f "$build/$name.zip"
(cd "$build" && zip -q -r -X "$name.zip" "$name")
# A 64-bit installer for the 64-bit program: Wine's 64-bit side (wine64, all
# that the checks install) runs it, without the i386 half of Wine.
makensis -V2 "-XTarget amd64-unicode" -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$build/$name-setup.exe" \
  "$root/data/windows/installer.nsi"
echo "$build/$name.zip"
echo "$build/$name-setup.exe"

if [[ "${1:-}" == "--test" ]]; then
  "$root/tests/windows/wine_checks.sh" "$exe" "$build/$name-setup.exe"
fi
