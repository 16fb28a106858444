// fragtally-cli leaderboard [--min-games N] [--format text|csv|json]
// [--plain-names]: every player of the archive, ranked by rating.

#include <memory>

#include "cli/cli.h"
#include "cli/leaderboard_report.h"
#include "cli/view_command_support.h"
#include "files/store.h"
#include "views/leaderboard.h"

namespace fragtally::cli {

namespace {

struct LeaderboardOptions {
  std::int64_t minGames = 0;
  bool plainNames = false;
  Format format = Format::kText;
};

// Only reads games.dat.
int RunLeaderboard(Context& context, const LeaderboardOptions& options) {
  Result<Store> store = context.OpenForReading();
  if (!store.ok()) return Fail(store.status());
  LeaderboardAccumulator accumulator;
  const Status walked = store->ForEachGame([&](const GameFigures& game) {
    accumulator.Add(game);
    return true;
  });
  if (!walked.ok()) return Fail(walked);
  std::vector<LeaderboardRow> rows = accumulator.Rows();
  RankRows(rows, options.minGames);
  return PrintReport(LeaderboardReport(rows, options.format, options.plainNames));
}

}  // namespace

Command AddLeaderboardCommand(CLI::App& app, Context& context) {
  auto options = std::make_shared<LeaderboardOptions>();
  CLI::App* sub = app.add_subcommand(
      "leaderboard", "Rank every player of the stored games by rating (Weng-Lin, Plackett-Luce).");
  sub->add_option("--min-games", options->minGames, "Only players of at least N games")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  AddFormatOption(*sub, options->format);
  AddPlainNamesOption(*sub, options->plainNames);
  return {sub, [&context, options] { return RunLeaderboard(context, *options); }};
}

}  // namespace fragtally::cli
