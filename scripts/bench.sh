#!/usr/bin/env bash
# Builds fragtally in release mode with its benchmarks, generates the data
# (a 200 MB qconsole.log and a 100,000-game archive, from a fixed seed), runs
# the whole-process comparisons with the fastest tools on the same machine and
# writes them to BENCHMARKS.md. Then runs the Google Benchmark programs, whose
# output goes to build/bench/results/.
#
#   scripts/bench.sh [RUNS]     RUNS: runs per figure, the median is shown (default 5)
#
# FRAGTALLY_BENCH_WEB_ONLY=1 measures only the web report's figures and puts
# their rows in place of those of the BENCHMARKS.md already there.
#
# FRAGTALLY_BENCH_BUILD=DIR builds and measures in DIR instead of build/bench.
#
# FRAGTALLY_BENCH_ONLY=insights measures only dd and the insights' rows
# (profile, opponents, progress) over the 100,000-game archive, building only
# the programs they need, and prints the rows; BENCHMARKS.md stays as it is.
#
# FRAGTALLY_BENCH_JOBS=N builds with N jobs instead of one per core.
#
# Not part of the tests: the figures depend on the machine and its load.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
FRAGTALLY_EXTRA_PACKAGES="time" scripts/install-deps.sh

runs=${1:-5}
# Figures of a few milliseconds vary most on a shared machine: at least 11 runs.
short_runs=$((runs < 11 ? 11 : runs))
build="${FRAGTALLY_BENCH_BUILD:-$root/build/bench}"
data="$build/bench-data"
results="$build/results"
only=${FRAGTALLY_BENCH_ONLY:-}
if [[ -n $only && $only != insights ]]; then
  echo "FRAGTALLY_BENCH_ONLY: only \"insights\" is known" >&2
  exit 2
fi
jobs=${FRAGTALLY_BENCH_JOBS:-$(nproc)}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFRAGTALLY_BUILD_TESTS=OFF -DFRAGTALLY_BUILD_GUI=ON \
  -DFRAGTALLY_BUILD_BENCHMARKS=ON >/dev/null
if [[ -n $only ]]; then
  cmake --build "$build" -j "$jobs" --target fragtally-cli fragtally-archgen bench_rebuild_totals >/dev/null
else
  cmake --build "$build" -j "$jobs" >/dev/null
fi
cli="$build/src/cli/fragtally-cli"
mkdir -p "$data" "$results"
export FRAGTALLY_BENCH_DATA="$data"

# --- data -----------------------------------------------------------------
log_of() {  # log_of MB [PROFILE]: path of a generated log of about MB megabytes
  local profile=${2:-game}
  local file="$data/log-${1}000000.log"
  [[ $profile == game ]] || file="$data/$profile-${1}000000.log"
  if [[ ! -f "$file" ]]; then
    "$build/tools/fragtally-loggen" --seed 1 --bytes "${1}000000" --profile "$profile" >"$file.part"
    mv "$file.part" "$file"
  fi
  echo "$file"
}
archive="$data/archive-100000"
if [[ ! -f "$archive/done" ]]; then
  rm -rf "$archive" && mkdir -p "$archive"
  # games.dat an hour old, as an archive between two games is; then one
  # writer's walk leaves games.idx current, as every parse leaves it, so that
  # the readers below are measured as a player's archive meets them.
  (cd "$archive" && "$build/tools/fragtally-archgen" --seed 1 --games 100000 --player Player &&
    touch -d '-1 hour' games.dat && "$build/bench/bench_rebuild_totals" Player >/dev/null &&
    touch done)
fi

# --- measuring ------------------------------------------------------------
# The shell's own clock: a `date` process would add its start-up to every figure.
now_ns() { echo "${EPOCHREALTIME/./}000"; }
median() { sort -n | awk '{v[NR]=$1} END {if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
# time_ms PREPARE DIR COMMAND...: median wall time in ms of COMMAND run in DIR,
# over $runs runs after one warm-up run; PREPARE runs untimed before each.
time_ms() {
  local prepare=$1 dir=$2; shift 2
  local samples=()
  for ((i = 0; i <= runs; i++)); do
    eval "$prepare"
    cd "$dir"
    local t0; t0=$(now_ns)
    # Not to /dev/null: grep, for one, stops at the first match when it sees that.
    "$@" >"$results/stdout"
    local t1; t1=$(now_ns)
    cd "$root"
    ((i > 0)) && samples+=($(((t1 - t0) / 1000)))
  done
  printf '%s\n' "${samples[@]}" | median | awk '{printf "%.1f", $1 / 1000}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN {print (v <= t) ? "reached" : "NOT reached"}'; }

# A parse directory: the log hard-linked in as qconsole.log, an empty archive.
parse_dir="$data/parse"
prepare_parse() {
  rm -rf "$parse_dir" && mkdir -p "$parse_dir"
  ln "$1" "$parse_dir/qconsole.log"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rows=()
row() { rows+=("| $1 | \`$2\` | $3 | $4 | $5 |"); }

web_only=${FRAGTALLY_BENCH_WEB_ONLY:-}
if [[ -z $web_only && -z $only ]]; then
# Parse of the 200 MB logs vs grep, in both profiles.
log200=$(log_of 200)
for profile in game client; do
  log=$(log_of 200 "$profile")
  what="realistic profile"
  [[ $profile == client ]] && what="client profile, about half the lines without ^7"
  grep_ms=$(time_ms ":" "$data" grep -c '\^7' "$log")
  parse_ms=$(time_ms "prepare_parse '$log'" "$parse_dir" "$cli" parse . --player Player)
  row "grep -c '\\^7' of the 200 MB log ($what)" "grep -c '\\^7' $(basename "$log")" "$grep_ms ms" "1.00" "baseline"
  row "parse of the 200 MB log ($what), games stored, totals rebuilt" \
    "fragtally-cli parse . --player Player" "$parse_ms ms" "$(ratio "$parse_ms" "$grep_ms")" \
    "≤ 2 × grep: $(verdict "$(ratio "$parse_ms" "$grep_ms")" 2)"
done

# Peak resident size of the parse, by log size.
for mb in 50 100 200; do
  log=$(log_of $mb)
  prepare_parse "$log"
  rss=$( (cd "$parse_dir" && /usr/bin/time -f %M "$cli" parse . --player Player 2>&1 >/dev/null) | tail -1)
  rss_mb=$(awk -v k="$rss" 'BEGIN {printf "%.1f", k / 1024}')
  row "peak RSS of the parse, $mb MB log" "/usr/bin/time -f %M fragtally-cli parse ." "$rss_mb MB" "-" \
    "< 16 MB: $(verdict "$rss_mb" 15.999)"
done

fi  # web_only

# The 100,000-game archive: dd of it is the baseline. Its games.idx is
# current (one writer's walk after games.dat was touched, above), as every
# parse leaves it; the read-only commands never rewrite a stale one, so a
# copied archive would be read twice by each of them.
archive_mb=$(du -m "$archive/games.dat" | cut -f1)
dd_ms=$(time_ms ":" "$archive" dd if=games.dat of=/dev/null bs=1M status=none)
row "dd of the 100,000-game archive ($archive_mb MB)" "dd if=games.dat of=/dev/null bs=1M" "$dd_ms ms" "1.00" "baseline"

# The insights of the archive's player: one walk of every game, then the
# profile, the opponents, or a row per game of the player (about 50,000).
insight_rows() {
  local what args ms
  for what in "profile" "opponents" "progress as CSV" "progress as text"; do
    case $what in
      profile) args="profile --player Player" ;;
      opponents) args="opponents --player Player" ;;
      "progress as CSV") args="progress --player Player --format csv" ;;
      *) args="progress --player Player" ;;
    esac
    # shellcheck disable=SC2086 # the arguments' words
    ms=$(time_ms ":" "$archive" "$cli" $args)
    row "$what of the archive's player, whole process" "fragtally-cli $args" "$ms ms" \
      "$(ratio "$ms" "$dd_ms")" "≤ 2 × dd: $(verdict "$(ratio "$ms" "$dd_ms")" 2)"
  done
}
if [[ -n $only ]]; then
  insight_rows
  echo "Measured on $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, median of $runs runs, load average $load_before at the start and $(cut -d' ' -f1-3 /proc/loadavg) at the end:"
  echo
  echo "| figure | command | median | ratio | target |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}" | tee "$results/insights-rows.md"
  exit 0
fi
if [[ -z $web_only ]]; then
true_ms=$(runs=$short_runs time_ms ":" "$archive" /bin/true)
row "start of a process that does nothing" "/bin/true" "$true_ms ms" "-" "for scale"
count_ms=$(runs=$short_runs time_ms ":" "$archive" "$cli" count)
over() { awk -v a="$1" -v b="$true_ms" 'BEGIN {printf "%.1f", a - b}'; }
row "count the games, whole process" "fragtally-cli count" "$count_ms ms" "$(ratio "$count_ms" "$dd_ms")" \
  "≤ 10 ms: $(verdict "$count_ms" 10) ($(over "$count_ms") ms above /bin/true)"
show_ms=$(runs=$short_runs time_ms ":" "$archive" "$cli" show --grids --player Player)
row "show the newest game, whole process" "fragtally-cli show --grids --player Player" "$show_ms ms" \
  "$(ratio "$show_ms" "$dd_ms")" "≤ 20 ms: $(verdict "$show_ms" 20) ($(over "$show_ms") ms above /bin/true)"
full_ms=$(time_ms "rm -f '$archive/games.idx'" "$archive" "$build/bench/bench_rebuild_totals" Player)
row "RebuildTotals without games.idx (a walk of every game), whole process" \
  "rm games.idx; bench_rebuild_totals Player" "$full_ms ms" "$(ratio "$full_ms" "$dd_ms")" \
  "≤ 3 × dd: $(verdict "$(ratio "$full_ms" "$dd_ms")" 3)"
insight_rows

fi  # web_only

# Parses into the 100,000-game archive: a copy of it, with games.idx made
# current by an untimed parse of an empty log (as after the player's last
# parse), then the log.
big_dir="$data/parse-big"
prepare_big() {  # prepare_big LOG
  rm -rf "$big_dir" && mkdir -p "$big_dir/q3"
  cp "$archive/games.dat" "$archive/totals.dat" "$big_dir/"
  # The copy on disk first: the parse's flush must not write out the copy.
  sync "$big_dir/games.dat" "$big_dir/totals.dat"
  : >"$big_dir/q3/qconsole.log"
  (cd "$big_dir" && "$cli" parse q3 --player Player >/dev/null)
  rm -f "$big_dir/q3/qconsole000.log"
  if [[ -n $1 ]]; then ln "$1" "$big_dir/q3/qconsole.log"; else : >"$big_dir/q3/qconsole.log"; fi
}
log2=$(log_of 2)
if [[ -z $web_only ]]; then
empty_parse_ms=$(time_ms "prepare_big ''" "$big_dir" "$cli" parse q3 --player Player)
row "parse of an empty log into the 100,000-game archive (totals rebuilt)" \
  "fragtally-cli parse q3 --player Player" "$empty_parse_ms ms" "$(ratio "$empty_parse_ms" "$dd_ms")" \
  "≤ 2 × dd: $(verdict "$(ratio "$empty_parse_ms" "$dd_ms")" 2)"
small_ms=$(time_ms "prepare_parse '$log2'" "$parse_dir" "$cli" parse . --player Player)
row "parse of the 2 MB log into an empty archive" "fragtally-cli parse . --player Player" "$small_ms ms" \
  "1.00" "baseline"
big_ms=$(time_ms "prepare_big '$log2'" "$big_dir" "$cli" parse q3 --player Player)
row "parse of the 2 MB log into the 100,000-game archive" "fragtally-cli parse q3 --player Player" \
  "$big_ms ms" "$(ratio "$big_ms" "$small_ms")" \
  "≤ 1.5 × into empty: $(verdict "$(ratio "$big_ms" "$small_ms")" 1.5)"

fi  # web_only

# The web report of the 100,000-game archive: into an empty directory (time
# and peak memory), then again after a parse of the 2 MB log into a copy of
# the archive whose site was already written (only the changed pages are).
site_dir="$data/site"
report_ms=$(time_ms "rm -rf '$site_dir'" "$archive" "$cli" report --html "$site_dir")
row "web report of the 100,000-game archive into an empty directory" \
  "fragtally-cli report --html DIR" "$report_ms ms" "$(ratio "$report_ms" "$dd_ms")" \
  "seconds: $(verdict "$report_ms" 9999)"
rm -rf "$site_dir"
rss=$( (cd "$archive" && /usr/bin/time -f %M "$cli" report --html "$site_dir" 2>&1 >/dev/null) | tail -1)
rss_mb=$(awk -v k="$rss" 'BEGIN {printf "%.1f", k / 1024}')
row "peak RSS of that web report" "/usr/bin/time -f %M fragtally-cli report --html DIR" "$rss_mb MB" "-" \
  "flat: for scale"
rm -rf "$site_dir"
# With the player's view as the first page: a view of every game besides its page.
player_report_ms=$(time_ms "rm -rf '$site_dir'" "$archive" "$cli" report --html "$site_dir" --player Player)
row "web report with the player's view (--player) into an empty directory" \
  "fragtally-cli report --html DIR --player Player" "$player_report_ms ms" \
  "$(ratio "$player_report_ms" "$report_ms")" \
  "≤ 2.5 × without: $(verdict "$(ratio "$player_report_ms" "$report_ms")" 2.5)"
rm -rf "$site_dir"
rss=$( (cd "$archive" && /usr/bin/time -f %M "$cli" report --html "$site_dir" --player Player 2>&1 >/dev/null) | tail -1)
rss_mb=$(awk -v k="$rss" 'BEGIN {printf "%.1f", k / 1024}')
row "peak RSS of the web report with the player's view" \
  "/usr/bin/time -f %M fragtally-cli report --html DIR --player Player" "$rss_mb MB" "-" \
  "flat: for scale"
rm -rf "$site_dir"
# The report again into the site of the first, after a parse of a log of 3
# games, then of the 2 MB log (230 games), into a copy of the archive: the
# first report's site is made once and hard-linked for each run (a report
# replaces a page by a rename, which leaves that site as it was).
log3="$data/log-3-games.log"
[[ -f $log3 ]] || "$build/tools/fragtally-loggen" --seed 1 --bytes 20000 >"$log3"
base_site="$data/site-base"
prepare_big ""
rm -rf "$base_site"
(cd "$big_dir" && "$cli" report --html "$base_site" >/dev/null)
prepare_report_again() {  # prepare_report_again LOG
  prepare_big "$1"
  cp -al "$base_site" "$big_dir/site"
  (cd "$big_dir" && "$cli" parse q3 --player Player >/dev/null)
}
again3_ms=$(time_ms "prepare_report_again '$log3'" "$big_dir" "$cli" report --html site)
row "second web report after a parse of a log of 3 games (only the pages that change made)" \
  "fragtally-cli report --html DIR" "$again3_ms ms" "$(ratio "$again3_ms" "$report_ms")" \
  "≤ 0.1 × the first: $(verdict "$(ratio "$again3_ms" "$report_ms")" 0.1)"
again_ms=$(time_ms "prepare_report_again '$log2'" "$big_dir" "$cli" report --html site)
row "second web report after a parse of the 2 MB log (230 games; only the pages that change made)" \
  "fragtally-cli report --html DIR" "$again_ms ms" "$(ratio "$again_ms" "$report_ms")" \
  "≤ 0.5 × the first: $(verdict "$(ratio "$again_ms" "$report_ms")" 0.5)"
rm -rf "$base_site"
rm -rf "$big_dir"

# The window, offscreen, measured inside the program.
if [[ -z $web_only ]]; then
window_bench="$build/bench/bench_window"
if [[ -x "$window_bench" ]]; then
  while IFS='|' read -r what ms; do
    row "window: $what (offscreen, inside the program)" "bench_window" "$ms ms" "-" \
      "< 100 ms: $(verdict "$ms" 99.999)"
  done < <(cd "$archive" && QT_QPA_PLATFORM=offscreen "$window_bench" "$runs")
else
  row "window: start-up and browse click" "bench_window" "-" "-" "not built yet"
fi

fi  # web_only

# --- BENCHMARKS.md ----------------------------------------------------------
if [[ -n $web_only ]]; then
  # The web report's rows (and the dd they are measured against) in place of
  # the old ones, said so above the table.
  new_rows=$(printf '%s\n' "${rows[@]}")
  note="The web report's rows (and dd) were measured again on $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores alone (\`FRAGTALLY_BENCH_WEB_ONLY=1 scripts/bench.sh $runs\`, median of $runs runs), load average $load_before at the start and $(cut -d' ' -f1-3 /proc/loadavg) at the end."
  NEW_ROWS="$new_rows" NOTE="$note" awk '
    BEGIN { n = split(ENVIRON["NEW_ROWS"], fresh, "\n") }
    /^The web report.s rows \(and dd\) were measured again/ { blank = 1; next }
    blank && /^$/ { blank = 0; next }
    { blank = 0 }
    /^\| figure \|/ { print ENVIRON["NOTE"]; print ""; print; next }
    /^\| dd of the 100,000/ { print fresh[1]; next }
    /^\| (web report of|peak RSS of that web report|second web report)/ {
      if (!done) { for (i = 2; i <= n; i++) print fresh[i]; done = 1 }
      next
    }
    { print }
  ' "$root/BENCHMARKS.md" >"$root/BENCHMARKS.md.new"
  mv "$root/BENCHMARKS.md.new" "$root/BENCHMARKS.md"
  cat "$root/BENCHMARKS.md"
  exit 0
fi
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')
mem=$(awk '/MemTotal/ {printf "%.1f GB", $2 / 1048576}' /proc/meminfo)
{
  echo "# Benchmarks"
  echo
  echo "Written by \`scripts/bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'): release build, warm file"
  echo "cache, median of $runs runs ($short_runs for the figures of a few milliseconds) after one"
  echo "warm-up run, wall time of the whole process"
  echo "unless said otherwise. Data from the project's generators, seed 1: \`fragtally-loggen"
  echo "--seed 1 --bytes N [--profile client]\` and \`fragtally-archgen --seed 1 --games 100000 --player Player\`."
  echo
  echo "Machine: $(nproc) cores ($cpu), $mem memory, load average $load_before at the start and"
  echo "$(cut -d' ' -f1-3 /proc/loadavg) at the end (other programs share the machine: the ratios, taken"
  echo "within one run, say more than the times)."
  echo
  echo "| figure | command | median | ratio | target |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  if [[ -f "$root/bench/NOTES.md" ]]; then
    echo
    cat "$root/bench/NOTES.md"
  fi
} >"$root/BENCHMARKS.md"
cat "$root/BENCHMARKS.md"

# --- Google Benchmark programs ------------------------------------------------
for b in bench_classify bench_archive bench_log_scan bench_insights; do
  "$build/bench/$b" --benchmark_out="$results/$b.json" --benchmark_out_format=json \
    | tee "$results/$b.txt"
done
