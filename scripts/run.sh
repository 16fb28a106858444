#!/usr/bin/env bash
# Builds fragtally in release mode and starts it; arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DFRAGTALLY_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc)"

if [[ -x "$root/build/release/src/main/fragtally" ]]; then
  exec "$root/build/release/src/main/fragtally" "$@"
fi
exec "$root/build/release/src/cli/fragtally-cli" "$@"
