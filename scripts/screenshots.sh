#!/usr/bin/env bash
# Pictures of the main window's four pages and of the setup dialog on a first
# run for the README, and of the web report's index and a player's page (made
# by headless Chromium), in docs/screenshots:
# a small generated log is parsed by fragtally-cli into a fresh start
# directory, and fragtally-screenshots shows the window there, under Xvfb when
# it is installed, else on the offscreen platform.
#
#   scripts/screenshots.sh            (BUILD=dir picks another build directory)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build/screenshots}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFRAGTALLY_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fragtally-loggen fragtally-cli fragtally-screenshots

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/logs"
# Five games of a fixed seed in which "Player" plays four. Chat lines are left
# out: a chat text that quotes a kill message would add a player of its own.
"$build/tools/fragtally-loggen" --seed 589 --games 5 | grep -v '\^7: ' >"$work/logs/qconsole.log"

# fragtally.ini: its first line, CR LF, then the 256-byte log directory and the
# 64-byte player name, each padded with NUL bytes.
cd "$work"
logs="$work/logs"
player="Player"
{
  printf '//machine generated, do not edit\r\n'
  printf '%s' "$logs"
  head -c $((256 - ${#logs})) /dev/zero
  printf '%s' "$player"
  head -c $((64 - ${#player})) /dev/zero
} >fragtally.ini

"$build/src/cli/fragtally-cli" parse
mkdir -p "$root/docs/screenshots"
shots=("$build/tools/fragtally-screenshots" "$root/docs/screenshots" 960 600)
if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s '-screen 0 1280x800x24' "${shots[@]}"
else
  QT_QPA_PLATFORM=offscreen "${shots[@]}"
fi

# The web report of the same games, photographed by headless Chromium.
"$build/src/cli/fragtally-cli" report --html "$work/site" --title "fragtally community"
web_shot() {  # web_shot PAGE PICTURE
  local profile; profile="$(mktemp -d)"
  chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" --hide-scrollbars --window-size=1100,820 \
    --screenshot="$root/docs/screenshots/$2" "file://$work/site/$1" 2>/dev/null
  rm -rf "$profile"
}
web_shot index.html web-index.png
web_shot players/1.html web-player.png
ls "$root/docs/screenshots"
