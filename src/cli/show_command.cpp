// fragtally-cli show [N] [--player NAME] [--grids | --format text|csv|json]
// [--plain-names]: a stored game as the main window shows it.

#include <charconv>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "cli/games_report.h"
#include "cli/report.h"
#include "cli/view_command_support.h"
#include "common/colour_codes.h"
#include "common/plural.h"
#include "files/archive.h"
#include "views/main_grids.h"
#include "views/statistics_views.h"

namespace fragtally::cli {
namespace {

// An unset game means the newest one; an unset player leaves the choice to ConfiguredPlayer.
struct ShowOptions {
  std::optional<std::int32_t> game;
  std::optional<std::string> player;
  bool grids = false;
  Format format = Format::kText;
  bool plainNames = false;
};

int RunShow(Context& context, const ShowOptions& options) {
  Result<Store> store = context.OpenForReading();
  if (!store.ok()) return Fail(store.status());
  const std::int32_t games = store->GameCount();
  // Without N the newest game is shown, whose number equals the count: 12 stored games give 12.
  // Only an N that was given is checked against the range, so an empty archive goes on with n = 0
  // instead of failing here.
  const std::int32_t n = options.game.value_or(games);
  if (options.game && (n < 1 || n > games)) {
    std::cerr << "fragtally-cli: no game " << n << ": the archive holds " << Plural(games, "game")
              << "\n";
    return kExitUsage;
  }
  const Result<std::string> player = ConfiguredPlayer(context, options.player);
  if (!player.ok()) return Fail(player.status());

  // The window's own views, over grids that no window shows.
  MainGrids grids;
  WriteHeadings(grids);
  StatisticsViews views(grids, ArchiveViewSources(*store), '.');
  views.ShowGameRecord(n, *player);

  // Returns before the format and plain-names options are looked at, so the grids keep their names
  // as the views filled them.
  if (options.grids) return PrintReport(GridsText(grids));
  ShownGame shown{n, games, *player, views.shownGame()};
  // Must come after ShowGameRecord has filled the grids and before ShowReport reads them.
  // shown.figures is not touched, which is why the names taken from it below are stripped again.
  if (options.plainNames && options.format == Format::kText) {
    StripNameColours(grids);
    shown.player = StripColourCodes(shown.player);
  }
  std::string report = ShowReport(shown, grids, options.format);
  if (options.plainNames && options.format == Format::kCsv) report = StripColourCodes(report);
  // The game's facts, where the archive keeps any: after the text, and in
  // JSON under "facts". CSV stays one table of figures.
  if (shown.figures && options.format != Format::kCsv) {
    // Read before anything is printed, so a failure here gives an error and no half report.
    Result<GameFacts> facts = store->ReadGameFacts(*shown.figures);
    if (!facts.ok()) return Fail(facts.status());
    ListedGame game{n, {}, std::move(*facts)};
    // One name for each player, in the order of the figures.
    for (const PlayerFigures& figures : shown.figures->players) {
      game.names.push_back(options.plainNames && options.format == Format::kText
                               ? StripColourCodes(figures.name)
                               : figures.name);
    }
    // JSON goes through WithFactsJson even when no facts are known; text gets its extra section
    // only when there are some.
    if (options.format == Format::kJson) {
      report = WithFactsJson(report, game);
    } else if (!game.facts.empty()) {
      report += "\n" + FactsText(game);
    }
  }
  return PrintReport(report);
}

}  // namespace

Command AddShowCommand(CLI::App& app, Context& context) {
  auto options = std::make_shared<ShowOptions>();
  CLI::App* sub = app.add_subcommand(
      "show", "Show a stored game (default: the newest) as the main window shows it.");
  // Parsed by hand so that the whole argument must be a number: "12x" stops at the x and "" has no
  // digits, so both are refused, as is a number too large for 32 bits. 0 passes here and is
  // refused by RunShow, which knows how many games there are.
  sub->add_option_function<std::string>(
         "N",
         [options](const std::string& value) {
           std::int32_t n = 0;
           const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
           if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
             throw CLI::ValidationError("not a game number: '" + value + "'");
           }
           options->game = n;
         },
         "The game's number, from 1 (the oldest)")
      ->type_name("");
  sub->add_option("--player", options->player,
                  "The player whose own figures are shown (default: the player name in "
                  "fragtally.ini, else \"Player\")")
      ->type_name("NAME");
  CLI::Option* grids =
      sub->add_flag("--grids", options->grids, "Print the window's eight grids, cell by cell");
  // Giving --format together with --grids is a parse error, since RunShow would ignore the format.
  AddFormatOption(*sub, options->format)->excludes(grids);
  AddPlainNamesOption(*sub, options->plainNames);
  // The options are filled while the command line is parsed and read when the command runs, after
  // this function has returned; the shared pointer in the lambda keeps them alive until then.
  // context is held by reference and must outlive the command.
  return {sub, [&context, options] { return RunShow(context, *options); }};
}

}  // namespace fragtally::cli
