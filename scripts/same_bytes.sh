#!/usr/bin/env bash
# Checks that a build of fragtally-cli stores exactly what a reference build
# stores: the files the parse writes (games.dat, totals.dat, clientlogs.dat,
# serverlogs.dat byte for byte; facts.dat and facts.idx but for the second
# each game's facts were stored at; games.idx but for the files' identities),
# and the same standard output and exit code, on generated logs of both
# profiles, a CR LF log, logs of mutated lines, the tests' fixture logs
# (client logs through parse, server logs through parse-server), generated
# server logs, and logs parsed in two steps, the second appending.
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

# run CLI OUT STEP...: the steps on a fresh data folder, always at the same
# path (the files name the log's path); each STEP is a log parsed as
# qconsole.log, or server:LOG, parse-server of it. The folder's files are
# kept in OUT, the steps' output in OUT.out (an exit code after its step's).
run() {
  local cli=$1 out=$2 dir=$work/case step
  shift 2
  rm -rf "$dir" "$out"
  mkdir -p "$dir"
  : >"$out.out"
  for step in "$@"; do
    if [[ $step == server:* ]]; then
      cp "${step#server:}" "$dir/server.log"
      (cd "$dir" && { "$cli" --data-dir . parse-server server.log --player Player ||
        echo "exit $?"; }) >>"$out.out" 2>&1
    else
      cp "$step" "$dir/qconsole.log"
      (cd "$dir" && { "$cli" --data-dir . parse . --player Player || echo "exit $?"; }) \
        >>"$out.out" 2>&1
    fi
  done
  games=$(cd "$dir" && "$cli" --data-dir . count 2>/dev/null || echo "?")
  mv "$dir" "$out"
}

# games.idx with the bytes two runs cannot share set to zero: the files'
# identities (inode, times) and the checksum over them.
masked_index() {
  python3 - "$1" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
data[16:72] = bytes(56)                     # games.dat's identity
if int.from_bytes(data[12:16], 'little') & 1:
    at = 104
    name = int.from_bytes(data[at:at + 4], 'little')
    at += 4 + name + 4
    data[at:at + 56] = bytes(56)            # totals.dat's identity
data[-8:] = bytes(8)                        # the checksum over them
sys.stdout.buffer.write(data)
PY
}

# check NAME STEP...: the steps by both builds, their files and output compared.
check() {
  local name=$1
  shift
  run "$ref" "$work/ref" "$@"
  run "$new" "$work/new" "$@"
  local bad=""
  for f in games.dat totals.dat clientlogs.dat serverlogs.dat; do
    if [[ -e $work/ref/$f || -e $work/new/$f ]]; then
      cmp -s "$work/ref/$f" "$work/new/$f" || bad+=" $f"
    fi
  done
  # The facts, but for the second each game's were stored at.
  cmp -s <(python3 "$root/scripts/facts_without_time.py" "$work/ref") \
    <(python3 "$root/scripts/facts_without_time.py" "$work/new") || bad+=" facts"
  if [[ -e $work/ref/games.idx || -e $work/new/games.idx ]]; then
    cmp -s <(masked_index "$work/ref/games.idx") <(masked_index "$work/new/games.idx") ||
      bad+=" games.idx"
  fi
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
check "realistic 10 MB" "$L/real10.log"
check "client 10 MB" "$L/client10.log"
check "CR LF" "$L/crlf.log"
check "mutated lines (realistic)" "$L/mutated_real.log"
check "mutated lines (client)" "$L/mutated_client.log"
check "mutated lines, many per line" "$L/mutated_heavy.log"
for f in tests/import/data/qconsole.log tests/import/data/qconsole_client.log \
  tests/import/data/mods/eplus_qconsole.log tests/import/data/mods/eplus_qconsole_base.log; do
  check "fixture $f" "$f"
done
for f in tests/import/data/games.log tests/import/data/games_client.log \
  tests/import/data/mods/*_games*.log; do
  check "fixture $f (server)" "server:$f"
done
"$serverloggen" --seed 5 --games 300 >"$L/games.log"
"$serverloggen" --seed 6 --games 300 --console --teams >"$L/server_console.log"
python3 "$root/scripts/mutate_log.py" "$L/games.log" 7 >"$L/mutated_games.log"
check "server games.log" "server:$L/games.log"
check "server qconsole.log" "server:$L/server_console.log"
check "server games.log, mutated lines" "server:$L/mutated_games.log"
# Appending: the 10 MB log in two halves (cut at the line that passes half
# its size), and a server log parsed, then grown and parsed again.
half=$(($(stat -c %s "$L/real10.log") / 2))
head -c "$half" "$L/real10.log" >"$L/first.log"
head -n 1 <(tail -c +"$((half + 1))" "$L/real10.log") >>"$L/first.log"
tail -c +"$(($(stat -c %s "$L/first.log") + 1))" "$L/real10.log" >"$L/second.log"
check "realistic 10 MB in two halves" "$L/first.log" "$L/second.log"
"$serverloggen" --seed 8 --games 300 --teams >"$L/more.log"
cat "$L/games.log" "$L/more.log" >"$L/grown.log"
check "server games.log, then grown" "server:$L/games.log" "server:$L/grown.log"
if [[ $big == 1 ]]; then
  "$loggen" --seed 1 --bytes 200000000 >"$L/real200.log"
  check "realistic 200 MB" "$L/real200.log"
  rm -f "$L/real200.log"
  "$loggen" --seed 1 --bytes 200000000 --profile client >"$L/client200.log"
  check "client 200 MB" "$L/client200.log"
fi
exit $failed
