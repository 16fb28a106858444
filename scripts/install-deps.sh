#!/usr/bin/env bash
# Installs the Debian packages that building and testing fragtally need, only
# those that are missing. Idempotent and non-interactive.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libsqlite3-dev
  # The web report: its pages formatted with fmt; read back with gumbo and
  # loaded in headless Chromium by the tests.
  libfmt-dev libgumbo-dev chromium
  qt6-base-dev fonts-dejavu-core
  # The window's Progress page: its charts (whose CMake package needs the OpenGL one).
  qt6-charts-dev libqt6opengl6-dev
  xvfb xauth
  # The installed tree's test: desktop entry, metadata, manual pages, completion.
  desktop-file-utils appstream man-db groff-base bash-completion
  # scripts/package.sh: CPack's dependency scan (dpkg-shlibdeps, file) and lintian.
  dpkg-dev file lintian
  # scripts/format.sh: the sources' format (.clang-format), checked by scripts/test.sh.
  clang-format
)
# The browser tests' Node.js and npm (puppeteer-core drives the Chromium
# above), Debian's unless the machine has them: a Node.js of another source
# holds its own npm and conflicts with Debian's npm package.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
if [[ "${FRAGTALLY_EXTRA_PACKAGES:-}" != "" ]]; then
  read -r -a extra <<<"$FRAGTALLY_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
