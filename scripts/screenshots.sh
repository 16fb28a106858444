#!/usr/bin/env bash
# Pictures of the main window's four pages and of the setup dialog on a first
# run for the README, in docs/screenshots, taken by fragtally-screenshots from
# real first runs over a home of their own (under Xvfb when it is installed,
# else on the offscreen platform): one that finds the game and parses its log,
# and one over an archive of 100,000 games for the Progress page. Then the web
# report of a community's server (a generated server log of 60 games with
# teams, stored by parse-server): its index, a match page, a map page and a
# player's page as headless Chromium shows them 1280 pixels wide, and the
# match page on a phone, 390 pixels wide.
#
#   scripts/screenshots.sh            (BUILD=dir picks another build directory)
#   scripts/screenshots.sh web        (the web report's pictures alone)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build/screenshots}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFRAGTALLY_BUILD_TESTS=OFF >/dev/null
only="${1:-}"
targets=(fragtally-serverloggen fragtally-cli)
[[ "$only" == web ]] || targets+=(fragtally-loggen fragtally-archgen fragtally-screenshots)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$root/docs/screenshots"

# The web report of a server's games: pages chosen in the site of this seed
# (a won capture-the-flag game, the map with the most games, the player with
# the most games).
web_shot() {  # web_shot PAGE WIDTH,HEIGHT PICTURE
  local profile; profile="$(mktemp -d)"
  TMPDIR="$profile" chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" --window-size="$2" \
    --screenshot="$root/docs/screenshots/$3" "file://$work/server/site/$1" 2>/dev/null
  rm -rf "$profile"
}
mkdir -p "$work/server/data"
"$build/tools/fragtally-serverloggen" --seed 28 --games 60 --console --teams >"$work/server/qconsole.log"
(cd "$work/server/data" && "$build/src/cli/fragtally-cli" parse-server ../qconsole.log &&
  "$build/src/cli/fragtally-cli" report --html ../site --title "fragtally community")
web_shot index.html 1280,800 web-index.png
web_shot games/18.html 1280,800 web-game.png
web_shot maps/1.html 1280,800 web-map.png
web_shot players/2.html 1280,800 web-player.png
web_shot games/18.html 390,844 web-game-phone.png
if [[ "$only" == web ]]; then
  ls "$root/docs/screenshots"
  exit 0
fi
shots=("$build/tools/fragtally-screenshots" "$root/docs/screenshots")
run_shots() {
  if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s '-screen 0 1280x800x24' "${shots[@]}" "$@"
  else
    QT_QPA_PLATFORM=offscreen "${shots[@]}" "$@"
  fi
}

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

ls "$root/docs/screenshots"
