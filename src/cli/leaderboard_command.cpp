// fragtally-cli leaderboard [--min-games N] [--gametype N] [--merge-plain-names]
// [--format text|csv|json] [--plain-names]: every player of the archive,
// merged by key and aliases.txt, ranked by rating.

#include <memory>
#include <optional>

#include "cli/cli.h"
#include "cli/leaderboard_report.h"
#include "cli/view_command_support.h"
#include "files/store.h"
#include "stats/leaderboard.h"
#include "stats/player_merge.h"

namespace fragtally::cli {

namespace {

// gametype stays empty unless the option is given, which keeps "no filter asked for" apart from an
// explicit gametype 0.
struct LeaderboardOptions {
  std::int64_t minGames = 0;
  std::optional<std::int32_t> gametype;
  bool mergePlainNames = false;
  bool plainNames = false;
  Format format = Format::kText;
};

// Only reads games.dat, the facts beside it and aliases.txt.
int RunLeaderboard(Context& context, const LeaderboardOptions& options) {
  Result<Store> store = context.OpenForReading();
  if (!store.ok()) return Fail(store.status());
  // The walk and the accumulator are given this same merge, so both work with one idea of who is
  // the same player. It is declared before the accumulator, which receives its address, and so is
  // destroyed after it.
  PlayerMerge merge({}, options.mergePlainNames);
  LeaderboardAccumulator accumulator(false, {}, &merge);
  const Status walked = WalkLeaderboard(*store, merge, accumulator, options.gametype);
  if (!walked.ok()) return Fail(walked);
  std::vector<LeaderboardRow> rows = accumulator.Rows();
  // Changes rows in place and has to come before the report, which prints each row's rank as it
  // finds it.
  RankRows(rows, options.minGames);
  return PrintReport(LeaderboardReport(rows, options.format, options.plainNames));
}

}  // namespace

// The options are shared because the parser writes into them after this function has returned; the
// returned action holds a reference that keeps them alive until it runs. The context is captured
// by reference and must outlive the command.
Command AddLeaderboardCommand(CLI::App& app, Context& context) {
  auto options = std::make_shared<LeaderboardOptions>();
  CLI::App* sub = app.add_subcommand(
      "leaderboard", "Rank every player of the stored games by rating (Weng-Lin, Plackett-Luce).");
  sub->add_option("--min-games", options->minGames, "Only players of at least N games")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  sub->add_option("--gametype", options->gametype,
                  "Only the games of this g_gametype (games of unknown type are left out)")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  sub->add_flag("--merge-plain-names", options->mergePlainNames,
                "Names that differ only in colour codes are one player (aliases.txt's too)");
  AddFormatOption(*sub, options->format);
  AddPlainNamesOption(*sub, options->plainNames);
  return {sub, [&context, options] { return RunLeaderboard(context, *options); }};
}

}  // namespace fragtally::cli
