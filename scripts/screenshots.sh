#!/usr/bin/env bash
# Pictures of the main window's four pages and of the setup dialog on a first
# run for the README, and of the web report's index and a player's page (made
# by headless Chromium), in docs/screenshots, taken by fragtally-screenshots
# from real first runs over a home of their own (under Xvfb when it is
# installed, else on the offscreen platform): one that finds the game and
# parses its log, and one over an archive of 100,000 games for the Progress
# page.
#
#   scripts/screenshots.sh            (BUILD=dir picks another build directory)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build/screenshots}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFRAGTALLY_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fragtally-loggen fragtally-archgen fragtally-cli fragtally-screenshots

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
shots=("$build/tools/fragtally-screenshots" "$root/docs/screenshots")
run_shots() {
  if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s '-screen 0 1280x800x24' "${shots[@]}" "$@"
  else
    QT_QPA_PLATFORM=offscreen "${shots[@]}" "$@"
  fi
}
mkdir -p "$root/docs/screenshots"

# A new player: the game installed the ioquake3 way in a home of its own, its
# log holding five games of a fixed seed in which the player, named ^1Xa^7ero
# in the config, plays four (chat lines left out: a chat text that quotes a
# kill message would add a player of its own), and an empty data folder. The
# window's first run finds the game, takes it, and parses its log.
game="$work/home/.q3a/baseq3"
mkdir -p "$game" "$work/data"
"$build/tools/fragtally-loggen" --seed 589 --games 5 | grep -v '\^7: ' |
  sed 's/Player/^1Xa^7ero/g' >"$game/qconsole.log"
printf 'seta name "^1Xa^7ero"\nseta logfile "2"\n' >"$game/q3config.cfg"
(cd "$work/data" && HOME="$work/home" XDG_DATA_HOME= XDG_CONFIG_HOME= run_shots 960 600)

# A player with years of games: 100,000 of them, and the same first run.
mkdir -p "$work/large"
(cd "$work/large" && "$build/tools/fragtally-archgen" --seed 1 --games 100000 --player '^1Xa^7ero' >/dev/null &&
  HOME="$work/home" XDG_DATA_HOME= XDG_CONFIG_HOME= run_shots 960 600 large)

# The web report of the same games, photographed by headless Chromium.
(cd "$work/data" && "$build/src/cli/fragtally-cli" report --html "$work/site" --title "fragtally community")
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
