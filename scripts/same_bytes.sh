#!/usr/bin/env bash
# Checks that a build of fragtally-cli stores exactly what a reference build
# stores: the files the parse writes (games.dat, totals.dat, clientlogs.dat,
# serverlogs.dat byte for byte; facts.dat and facts.idx but for the second
# each game's facts were stored at; not the cache games.idx), and the same
# standard output and exit code, on generated logs of both profiles, a CR LF
# log, logs of mutated lines, the tests' fixture logs (client logs through
# parse, server logs through parse-server) and generated server logs.
#
#   scripts/same_bytes.sh REFERENCE_CLI [NEW_CLI] [--big]
#
# NEW_CLI defaults to build/rel/src/cli/fragtally-cli; the log generators are
# taken from beside the reference build (its tools folder). --big adds the
# 200 MB logs of both profiles. Prints one line per case and exits non-zero
# when any case differs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
ref=$(realpath "$1")
new=$(realpath "${2:-build/rel/src/cli/fragtally-cli}")
big=0
for a in "$@"; do [[ $a == --big ]] && big=1; done
tools=$(dirname "$(dirname "$(dirname "$ref")")")/tools
loggen=$tools/fragtally-loggen
serverloggen=$tools/fragtally-serverloggen
work=$(mktemp -d "${TMPDIR:-/tmp}/same_bytes.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# run CLI OUT COMMAND LOG: the command on a fresh data folder, always at the
# same path (the files name the log's path); its files kept in OUT, its
# output in OUT.out (the exit code last).
run() {
  local cli=$1 out=$2 command=$3 log=$4 dir=$work/case
  rm -rf "$dir" "$out"
  mkdir -p "$dir"
  if [[ $command == parse ]]; then
    cp "$log" "$dir/qconsole.log"
    (cd "$dir" && { "$cli" --data-dir . parse . --player Player || echo "exit $?"; }) \
      >"$out.out" 2>&1
  else
    cp "$log" "$dir/server.log"
    (cd "$dir" && { "$cli" --data-dir . parse-server server.log --player Player ||
      echo "exit $?"; }) >"$out.out" 2>&1
  fi
  games=$(cd "$dir" && "$cli" --data-dir . count 2>/dev/null || echo "?")
  mv "$dir" "$out"
}

# check NAME COMMAND LOG. games.idx is left out: a cache that records
# games.dat's identity (inode, times).
check() {
  local name=$1 command=$2 log=$3
  run "$ref" "$work/ref" "$command" "$log"
  run "$new" "$work/new" "$command" "$log"
  local bad=""
  for f in games.dat totals.dat clientlogs.dat serverlogs.dat; do
    if [[ -e $work/ref/$f || -e $work/new/$f ]]; then
      cmp -s "$work/ref/$f" "$work/new/$f" || bad+=" $f"
    fi
  done
  # The facts, but for the second each game's were stored at.
  cmp -s <(python3 "$root/scripts/facts_without_time.py" "$work/ref") \
    <(python3 "$root/scripts/facts_without_time.py" "$work/new") || bad+=" facts"
  cmp -s "$work/ref.out" "$work/new.out" || bad+=" stdout"
  if [[ -n $bad ]]; then
    echo "DIFFERS $name:$bad"
    failed=1
  else
    echo "same    $name ($games games)"
  fi
}

mkdir -p "$work/logs"
L=$work/logs
"$loggen" --seed 1 --bytes 10000000 >"$L/real10.log"
"$loggen" --seed 1 --bytes 10000000 --profile client >"$L/client10.log"
"$loggen" --seed 2 --bytes 2000000 --crlf >"$L/crlf.log"
python3 "$root/scripts/mutate_log.py" "$L/real10.log" 1 >"$L/mutated_real.log"
python3 "$root/scripts/mutate_log.py" "$L/client10.log" 2 >"$L/mutated_client.log"
python3 "$root/scripts/mutate_log.py" "$L/real10.log" 3 --heavy >"$L/mutated_heavy.log"
check "realistic 10 MB" parse "$L/real10.log"
check "client 10 MB" parse "$L/client10.log"
check "CR LF" parse "$L/crlf.log"
check "mutated lines (realistic)" parse "$L/mutated_real.log"
check "mutated lines (client)" parse "$L/mutated_client.log"
check "mutated lines, many per line" parse "$L/mutated_heavy.log"
for f in tests/import/data/qconsole.log tests/import/data/qconsole_client.log \
  tests/import/data/mods/eplus_qconsole.log tests/import/data/mods/eplus_qconsole_base.log; do
  check "fixture $f" parse "$f"
done
for f in tests/import/data/games.log tests/import/data/games_client.log \
  tests/import/data/mods/*_games*.log; do
  check "fixture $f (server)" parse-server "$f"
done
"$serverloggen" --seed 5 --games 300 >"$L/games.log"
"$serverloggen" --seed 6 --games 300 --console --teams >"$L/server_console.log"
python3 "$root/scripts/mutate_log.py" "$L/games.log" 7 >"$L/mutated_games.log"
check "server games.log" parse-server "$L/games.log"
check "server qconsole.log" parse-server "$L/server_console.log"
check "server games.log, mutated lines" parse-server "$L/mutated_games.log"
if [[ $big == 1 ]]; then
  "$loggen" --seed 1 --bytes 200000000 >"$L/real200.log"
  check "realistic 200 MB" parse "$L/real200.log"
  rm -f "$L/real200.log"
  "$loggen" --seed 1 --bytes 200000000 --profile client >"$L/client200.log"
  check "client 200 MB" parse "$L/client200.log"
fi
exit $failed
