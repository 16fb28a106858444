#!/usr/bin/env bash
# Builds fragtally in release mode and makes a Debian package of it with
# CPack, build/package/fragtally_<version>_<arch>.deb, then shows its control
# data (dpkg-deb --info) and checks it with lintian, which must find no error.
#
#   scripts/package.sh            (BUILD=dir picks another build directory)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build/package}"
cd "$root"

"$root/scripts/install-deps.sh"
# Debian's own compiler and linker flags, with every hardening feature
# (fortified functions, stack protector, PIE, read-only relocations).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFRAGTALLY_BUILD_TESTS=OFF \
  -DFRAGTALLY_BUILD_GUI=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j "$(nproc)"

rm -f "$build"/fragtally_*.deb
(cd "$build" && cpack --config CPackConfig.cmake -G DEB)
deb=$(ls "$build"/fragtally_*.deb)

echo "== dpkg-deb --info $(basename "$deb") =="
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
echo "== lintian =="
# Errors fail the script (lintian's default --fail-on=error); warnings and
# notes are shown.
lintian --info --display-info "$deb"
echo "$deb"
