// fragtally-cli totals [--player NAME] [--format text|csv|json] [--plain-names]:
// a player's lifetime figures, as page 1 of the main window shows them.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "cli/report.h"
#include "cli/view_command_support.h"
#include "common/colour_codes.h"
#include "files/archive.h"
#include "files/game_figures.h"
#include "parse/roster.h"
#include "stats/lifetime_totals.h"
#include "views/statistics_views.h"

namespace fragtally::cli {
namespace {

struct TotalsOptions {
  std::optional<std::string> player;
  Format format = Format::kText;
  bool plainNames = false;
};

// name's figures summed over every game of the archive, without touching totals.dat.
PlayerTotals SumFromArchive(const std::string& name, Store& store) {
  PlayerTotals totals{name, kGamesFile, {}, {}};
  // A walk that cannot read on shows the games before, as the window would.
  static_cast<void>(store.ForEachGame([&](const GameFigures& game) {
    AddLifetimeFigures(game, name, totals.kills, totals.suicides);
    return true;
  }));
  return totals;
}

int RunTotals(Context& context, const TotalsOptions& options) {
  Result<Store> store = context.OpenForReading();
  if (!store.ok()) return Fail(store.status());
  const Result<std::string> player = ConfiguredPlayer(context, options.player);
  if (!player.ok()) return Fail(player.status());
  const ViewSources sources = ArchiveViewSources(*store);
  PlayerTotals totals;
  if (options.player) {
    totals = SumFromArchive(*player, *store);
  } else {
    const TotalsFigures stored = sources.readTotals();
    totals = PlayerTotals{*player, kTotalsFile, stored.kills, stored.deaths};
  }
  if (options.plainNames && options.format != Format::kJson) {
    totals.player = StripColourCodes(totals.player);
  }
  return PrintReport(TotalsReport(totals, options.format));
}

}  // namespace

Command AddTotalsCommand(CLI::App& app, Context& context) {
  auto options = std::make_shared<TotalsOptions>();
  CLI::App* sub =
      app.add_subcommand("totals", "Show a player's lifetime figures over every stored game.");
  sub->add_option("--player", options->player,
                  "Sum this player's figures from games.dat (default: read totals.dat, kept for "
                  "the player name in fragtally.ini)")
      ->type_name("NAME");
  AddFormatOption(*sub, options->format);
  AddPlainNamesOption(*sub, options->plainNames);
  return {sub, [&context, options] { return RunTotals(context, *options); }};
}

}  // namespace fragtally::cli
