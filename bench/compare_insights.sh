#!/usr/bin/env bash
# Compares what two builds of fragtally-cli print for a player's insights over
# one archive: progress, opponents and profile in every format they have, with
# and without --plain-names, byte for byte.
#
#   bench/compare_insights.sh OLD_CLI NEW_CLI DATA_DIR [PLAYER...]
#
# PLAYER: "Player" unless given; a name with colour codes ("^1Bot73" of the
# benchmarks' archive) shows --plain-names at work. The commands run again
# for a name that is in no game. Prints one
# line per command and exits 1 at the first output (or exit status) that
# differs.
set -euo pipefail
if (($# < 3)); then
  echo "usage: $0 OLD_CLI NEW_CLI DATA_DIR [PLAYER...]" >&2
  exit 2
fi
old=$1 new=$2 data=$3
shift 3
players=("$@")
((${#players[@]} > 0)) || players=(Player)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
commands=(
  "profile" "profile --format json"
  "opponents" "opponents --format csv" "opponents --format json" "opponents --plain-names"
  "progress" "progress --format csv" "progress --format json" "progress --plain-names"
)
run() {  # run CLI ARGS...: the output and the exit status, into $work/out
  local cli=$1; shift
  (cd "$data" && { "$cli" "$@" >"$work/out" 2>/dev/null; echo "exit $?" >>"$work/out"; })
}
for who in "${players[@]}" "nobody in any game"; do
  for command in "${commands[@]}"; do
    read -r -a args <<<"$command"
    run "$old" "${args[@]}" --player "$who" && mv "$work/out" "$work/old"
    run "$new" "${args[@]}" --player "$who" && mv "$work/out" "$work/new"
    if cmp -s "$work/old" "$work/new"; then
      echo "same: $command --player '$who' ($(wc -c <"$work/new") bytes)"
    else
      echo "DIFFERENT: $command --player '$who'"
      cmp "$work/old" "$work/new" | head -1 || true
      exit 1
    fi
  done
done
