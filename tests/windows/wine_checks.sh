#!/usr/bin/env bash
# The Windows companion's checks under Wine (run by scripts/windows.sh --test):
#   tests/windows/wine_checks.sh WINDOWS_EXE [SETUP_EXE]
# In a folder whose name is not ASCII: parse (of a generated log with CR LF
# line ends and a 0x1A at its end, as Windows writes them), parse-server (of
# a generated server log), count, check, repair, leaderboard and report
# --html work, and games.dat and totals.dat equal those the Linux companion
# (LINUX_CLI, by default build/test/src/cli/fragtally-cli) writes from the
# same logs; the generators are TOOLS/fragtally-loggen and
# TOOLS/fragtally-serverloggen (TOOLS by default build/test/tools); two parses at
# once into one data folder store every game once; a parse while another
# process holds the log open for writing, as the game does, refuses with exit
# 10; the installer installs and uninstalls silently for the current user.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
exe="$(realpath "$1")"
setup="${2:-}"
linux="${LINUX_CLI:-$root/build/test/src/cli/fragtally-cli}"
tools="${TOOLS:-$root/build/test/tools}"
data="$root/tests/import/data"
wine=/usr/lib/wine/wine64
[[ -x "$wine" ]] || wine=$(command -v wine64 || command -v wine)
server=$(dirname "$wine")/wineserver
[[ -x "$server" ]] || server=wineserver
for program in "$linux" "$tools/fragtally-loggen" "$tools/fragtally-serverloggen"; do
  [[ -x "$program" ]] || { echo "wine_checks: build the Linux programs first ($program)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/fragtally-wine.XXXXXX)
export LANG=C.UTF-8 WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap '"$server" -k 2>/dev/null || true; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
# Runs the Windows companion; the console's CR LF become LF.
win() {
  set +o pipefail
  "$wine" "$exe" "$@" | tr -d '\r'
  local code=${PIPESTATUS[0]}
  set -o pipefail
  return "$code"
}
# A Unix path as Wine's Z: drive shows it.
winpath() { echo "Z:${1//\//\\}"; }

start=$(date +%s)
"$wine" cmd /c exit >/dev/null 2>&1 || true  # makes the prefix

folder="$work/Spieler Ünïcødé データ"
mkdir -p "$folder/windows/logs" "$folder/windows/data" "$folder/linux/logs" "$folder/linux/data"
# A client's log as Windows writes it (CR LF, and the end-of-file byte) and
# as Linux does; a dedicated server's games.log, the same bytes for both.
"$tools/fragtally-loggen" --seed 26 --games 60 --profile client --crlf \
  >"$folder/windows/logs/qconsole.log"
printf '\x1a' >>"$folder/windows/logs/qconsole.log"
"$tools/fragtally-loggen" --seed 26 --games 60 --profile client >"$folder/linux/logs/qconsole.log"
"$tools/fragtally-serverloggen" --seed 26 --games 30 >"$folder/windows/games.log"
cp "$folder/windows/games.log" "$folder/linux/games.log"

W=(--data-dir "$(winpath "$folder/windows/data")")
L=(--data-dir "$folder/linux/data")
win "${W[@]}" parse "$(winpath "$folder/windows/logs")" --player Visor >/dev/null ||
  fail "parse exited $?"
"$linux" "${L[@]}" parse "$folder/linux/logs" --player Visor >/dev/null
[[ -f "$folder/windows/logs/qconsole000.log" ]] && pass "parse set the log aside as qconsole000.log" ||
  fail "parse left no qconsole000.log: $(ls "$folder/windows/logs")"
win "${W[@]}" parse-server "$(winpath "$folder/windows/games.log")" --player Visor >/dev/null ||
  fail "parse-server exited $?"
"$linux" "${L[@]}" parse-server "$folder/linux/games.log" --player Visor >/dev/null
for file in games.dat totals.dat; do
  if cmp -s "$folder/windows/data/$file" "$folder/linux/data/$file"; then
    pass "$file equals the Linux build's byte for byte"
  else
    fail "$file differs from the Linux build's"
  fi
done

# The same text as on Linux, once the data folder's name is set aside.
for command in count check leaderboard; do
  code=0
  shown=$(win "${W[@]}" "$command" 2>&1) || code=$?
  shown=$(printf '%s\n' "$shown" | sed "s|$(winpath "$folder/windows/data" | sed 's/\\/\\\\/g')|X|g" | tr '\\' /)
  expected=$("$linux" "${L[@]}" "$command" 2>&1 | sed "s|$folder/linux/data|X|g") || true
  if [[ $code == 0 && "$shown" == "$expected" ]]; then
    pass "$command prints what the Linux build prints"
  else
    fail "$command (exit $code): $(diff <(echo "$shown") <(echo "$expected") | head -5)"
  fi
done
# The pages name the moment a game without a date was stored, which differs
# between the two parses by a second now and then: set aside before comparing,
# with the report's own record of its pages' digests.
same_site() {
  local side
  for side in windows linux; do
    cp -r "$folder/$side/site" "$folder/$side/site-compared"
    find "$folder/$side/site-compared" -type f -exec \
      sed -i -E 's/stored [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z/stored (moment)/g' {} +
  done
  diff -r -x .fragtally-report "$folder/windows/site-compared" "$folder/linux/site-compared"
}
if win "${W[@]}" report --html "$(winpath "$folder/windows/site")" >/dev/null &&
  "$linux" "${L[@]}" report --html "$folder/linux/site" >/dev/null &&
  same_site >"$work/site.diff" 2>&1; then
  pass "report --html writes the Linux build's pages"
else
  fail "report --html differs from the Linux build's or failed: $(head -c 600 "$work/site.diff")"
fi

# The player's routine, as the Start menu's entry runs it: no log left to
# parse (it was set aside above), so the report is made and its first page,
# the player's view, is handed to the opener (here none: --no-open).
if win "${W[@]}" open "$(winpath "$folder/windows/logs")" --player Visor --no-open >/dev/null &&
  grep -q "Quake3Arena Stats for Visor" "$folder/windows/data/report/index.html" 2>/dev/null; then
  pass "open makes the player's view in the data folder's report"
else
  fail "open failed or made no player's view"
fi

# A damaged archive (its last game cut short, the count left as it was):
# both builds mend it alike.
for side in windows linux; do
  size=$(stat -c %s "$folder/$side/data/games.dat")
  truncate -s $((size - 104)) "$folder/$side/data/games.dat"
done
code=0
win "${W[@]}" check >/dev/null || code=$?
[[ $code == 9 ]] && pass "check finds the damage (exit 9)" || fail "check on damage exited $code"
win "${W[@]}" repair --player Visor >/dev/null || fail "repair exited $?"
"$linux" "${L[@]}" repair --player Visor >/dev/null
cmp -s "$folder/windows/data/games.dat" "$folder/linux/data/games.dat" &&
  win "${W[@]}" check >/dev/null && pass "repair mends as on Linux" ||
  fail "repair differs from Linux"

# Two parses at once into one data folder: every game once.
mkdir -p "$folder/two/a" "$folder/two/b" "$folder/two/data" "$folder/two/ref/a" "$folder/two/ref/b" "$folder/two/refdata"
for d in a b; do
  cp "$data/qconsole_client.log" "$folder/two/$d/qconsole.log"
  cp "$data/qconsole_client.log" "$folder/two/ref/$d/qconsole.log"
done
T=(--data-dir "$(winpath "$folder/two/data")")
win "${T[@]}" parse "$(winpath "$folder/two/a")" --player Visor >/dev/null &
first=$!
win "${T[@]}" parse "$(winpath "$folder/two/b")" --player Visor >/dev/null || fail "second parse exited $?"
wait "$first" || fail "first parse exited $?"
"$linux" --data-dir "$folder/two/refdata" parse "$folder/two/ref/a" --player Visor >/dev/null
"$linux" --data-dir "$folder/two/refdata" parse "$folder/two/ref/b" --player Visor >/dev/null
together=$(win "${T[@]}" count)
alone=$("$linux" --data-dir "$folder/two/refdata" count)
[[ "$together" == "$alone" ]] && cmp -s "$folder/two/data/games.dat" "$folder/two/refdata/games.dat" &&
  pass "two parses at once store every game once ($together)" ||
  fail "two parses at once: $together, one after the other: $alone"

# The game holding its log open: the parse refuses and leaves the log.
x86_64-w64-mingw32-gcc-posix -O2 -municode -o "$work/hold_open.exe" "$root/tests/windows/hold_open.c"
mkdir -p "$folder/held"
cp "$data/qconsole_client.log" "$folder/held/qconsole.log"
"$wine" "$work/hold_open.exe" "$(winpath "$folder/held/qconsole.log")" "$(winpath "$work/stop")" \
  >"$work/held.out" 2>/dev/null &
holder=$!
for _ in $(seq 100); do grep -q held "$work/held.out" 2>/dev/null && break; sleep 0.2; done
code=0
win --data-dir "$(winpath "$folder/held/data")" parse "$(winpath "$folder/held")" >/dev/null 2>&1 ||
  code=$?
touch "$work/stop"
wait "$holder" || true
[[ $code == 10 && -f "$folder/held/qconsole.log" ]] &&
  pass "a parse while the log is held refuses (exit 10)" ||
  fail "a parse while the log is held exited $code"

# detect finds an ioquake3 home in %APPDATA%\Quake3 and a Steam copy of the
# game: Steam's own folder from the registry (written with '/', as Steam
# writes it), the game in a second library that its libraryfolders.vdf lists.
appdata=$("$wine" cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
appdata_unix=$("$wine" winepath -u "$appdata" 2>/dev/null | tr -d '\r')
mkdir -p "$appdata_unix/Quake3/baseq3" "$folder/Steam/steamapps" \
  "$folder/Steam Library/steamapps/common/Quake 3 Arena/baseq3"
cp "$data/qconsole_client.log" "$appdata_unix/Quake3/baseq3/qconsole.log"
printf 'seta name "^1Visor"\nseta logfile "2"\n' \
  >"$folder/Steam Library/steamapps/common/Quake 3 Arena/baseq3/q3config.cfg"
cp "$data/qconsole_client.log" "$folder/Steam Library/steamapps/common/Quake 3 Arena/baseq3/qconsole.log"
library=$(winpath "$folder/Steam Library" | sed 's/\\/\\\\/g')
printf '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n\t"1"\n\t{\n\t\t"path"\t\t"%s"\n\t\t"apps"\n\t\t{\n\t\t\t"2200"\t\t"1"\n\t\t}\n\t}\n}\n' \
  "$(winpath "$folder/Steam" | sed 's/\\/\\\\/g')" "$library" >"$folder/Steam/steamapps/libraryfolders.vdf"
"$wine" reg add 'HKCU\Software\Valve\Steam' /v SteamPath /t REG_SZ /d "$(winpath "$folder/Steam" | tr '\\' /)" /f >/dev/null 2>&1
code=0
found=$(win detect) || code=$?
home_line=$(printf '%s\n' "$found" | grep -F 'AppData\\Roaming\\Quake3\\baseq3'$'\t' || true)
steam_line=$(printf '%s\n' "$found" | grep -F 'Steam Library\\steamapps\\common\\Quake 3 Arena\\baseq3'$'\t' || true)
[[ $code == 0 && -n "$home_line" ]] && pass "detect finds the ioquake3 home in %APPDATA%\\Quake3" ||
  fail "detect (exit $code) found no %APPDATA%\\Quake3: $found"
[[ -n "$steam_line" && "$(cut -f4 <<<"$steam_line")" == "^1Visor" ]] &&
  pass "detect finds the Steam copy in a library of libraryfolders.vdf, with its player" ||
  fail "detect found no Steam copy: $found"

# The installer, silently, for the current user.
if [[ -n "$setup" ]]; then
  "$wine" "$setup" /S
  programs="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Local/Programs/fragtally"
  [[ -d "$programs" ]] || programs=$(find "$WINEPREFIX/drive_c/users" -type d -path '*Programs/fragtally' | head -1)
  if [[ -n "$programs" && -f "$programs/fragtally-cli.exe" ]] &&
    "$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\fragtally' >/dev/null 2>&1; then
    pass "silent install into the user's Programs folder, uninstaller registered"
    # The Start menu's entry: a shortcut in the fragtally folder besides the
    # read-me's and the uninstaller's.
    menu=$(find "$WINEPREFIX/drive_c/users" -type d -path '*Start Menu/Programs/fragtally' | head -1)
    # The routine's entry, fragtally.lnk, and the console's, fragtally-cli.lnk.
    for entry in fragtally.lnk fragtally-cli.lnk; do
      [[ -n "$menu" && -f "$menu/$entry" ]] && pass "the Start menu's entry exists ($entry)" ||
        fail "no $entry in ${menu:-the Start menu}"
    done
    "$wine" "$programs/uninstall.exe" /S
    for _ in $(seq 50); do [[ -f "$programs/fragtally-cli.exe" ]] || break; sleep 0.2; done
    [[ ! -f "$programs/fragtally-cli.exe" ]] && pass "silent uninstall" || fail "uninstall left the program"
    [[ -z "$menu" || ! -d "$menu" ]] && pass "uninstall removed the Start menu's entries" ||
      fail "uninstall left $menu"
  else
    fail "silent install"
  fi
fi

echo "wine checks: $failures failed, $(($(date +%s) - start)) s"
exit $((failures > 0))
