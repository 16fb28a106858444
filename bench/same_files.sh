#!/usr/bin/env bash
# Compares the data files two builds of fragtally-cli write for the same logs,
# byte for byte: a fresh folder per case, parsed by the reference build and
# then by the build under test in the same folder (so that the paths in
# clientlogs.dat and serverlogs.dat are the same), under one clock.
#
#   bench/same_files.sh REFERENCE_CLI CLI [LOGGEN] [SERVERLOGGEN]
#
# The generators default to those beside REFERENCE_CLI's build. Cases: the
# 10 MB and 200 MB logs of both profiles, the 10 MB log parsed in two halves
# (the second parse appending), and a server's log of 2,000 games (3,000 when grown) parsed in
# two runs. games.idx is compared with the fields that can differ between
# two runs masked (the files' identities, its checksum); every other file as
# it stands. Exits 1 when any file differs.
set -euo pipefail

reference=$(realpath "$1")
candidate=$(realpath "$2")
tools=$(dirname "$(dirname "$(dirname "$reference")")")/tools
loggen=$(realpath "${3:-$tools/fragtally-loggen}")
serverloggen=$(realpath "${4:-$tools/fragtally-serverloggen}")

work=$(mktemp -d "${TMPDIR:-/tmp}/fragtally-same.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One clock for both builds: each game's facts keep the moment it was stored.
cat >"$work/clock.c" <<'EOF'
#include <time.h>
time_t time(time_t* out) {
  if (out) *out = 1700000000;
  return 1700000000;
}
EOF
cc -shared -fPIC -o "$work/clock.so" "$work/clock.c"

# games.idx with the bytes two runs cannot share set to zero.
cat >"$work/mask_index.py" <<'EOF'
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
EOF

files=(games.dat totals.dat facts.idx facts.dat clientlogs.dat serverlogs.dat)
failed=0

# run CLI FOLDER STEP...: each STEP is "LOGFILE" (a client parse of it as
# qconsole.log) or "server:LOGFILE" (parse-server of it).
run() {
  local cli=$1 folder=$2
  shift 2
  rm -rf "$folder"
  mkdir -p "$folder"
  for step in "$@"; do
    if [[ $step == server:* ]]; then
      cp "${step#server:}" "$folder/games.log"
      (cd "$folder" && LD_PRELOAD="$work/clock.so" "$cli" parse-server games.log --player Player >/dev/null)
    else
      ln -f "$step" "$folder/qconsole.log" 2>/dev/null || cp "$step" "$folder/qconsole.log"
      (cd "$folder" && LD_PRELOAD="$work/clock.so" "$cli" parse . --player Player >/dev/null)
    fi
  done
}

compare() {
  local name=$1
  shift
  local folder="$work/case"
  run "$reference" "$folder" "$@"
  mkdir -p "$work/ref"
  rm -rf "$work/ref"/*
  for file in "${files[@]}"; do
    [[ -e $folder/$file ]] && cp "$folder/$file" "$work/ref/$file"
  done
  python3 "$work/mask_index.py" "$folder/games.idx" >"$work/ref/games.idx.masked"
  run "$candidate" "$folder" "$@"
  local result=same
  for file in "${files[@]}"; do
    if [[ -e $work/ref/$file || -e $folder/$file ]]; then
      if ! cmp -s "$work/ref/$file" "$folder/$file"; then
        echo "  $name: $file differs"
        result=DIFFERENT
      fi
    fi
  done
  python3 "$work/mask_index.py" "$folder/games.idx" >"$work/idx.masked"
  if ! cmp -s "$work/ref/games.idx.masked" "$work/idx.masked"; then
    echo "  $name: games.idx differs"
    result=DIFFERENT
  fi
  local sizes=""
  for file in "${files[@]}"; do
    [[ -e $folder/$file ]] && sizes+=" $file $(stat -c %s "$folder/$file")"
  done
  echo "$name: $result ($sizes )"
  [[ $result == same ]] || failed=1
}

logs="$work/logs"
mkdir -p "$logs"
for bytes in 10000000 200000000; do
  "$loggen" --seed 1 --bytes "$bytes" >"$logs/game-$bytes.log"
  "$loggen" --seed 1 --bytes "$bytes" --profile client >"$logs/client-$bytes.log"
done
# The 10 MB log in two halves, cut at the line that passes half its size.
half=$(($(stat -c %s "$logs/game-10000000.log") / 2))
head -c "$half" "$logs/game-10000000.log" >"$logs/first.log"
head -n 1 <(tail -c +"$((half + 1))" "$logs/game-10000000.log") >>"$logs/first.log"
tail -c +"$(($(stat -c %s "$logs/first.log") + 1))" "$logs/game-10000000.log" >"$logs/second.log"
"$serverloggen" --seed 1 --games 2000 --teams >"$logs/server.log"
"$serverloggen" --seed 2 --games 1000 --teams >"$logs/server-more.log"
cat "$logs/server.log" "$logs/server-more.log" >"$logs/server-grown.log"

compare "10 MB log" "$logs/game-10000000.log"
compare "10 MB log, client profile" "$logs/client-10000000.log"
compare "200 MB log" "$logs/game-200000000.log"
compare "200 MB log, client profile" "$logs/client-200000000.log"
compare "10 MB log in two halves" "$logs/first.log" "$logs/second.log"
compare "server log, then grown" "server:$logs/server.log" "server:$logs/server-grown.log"
exit "$failed"
