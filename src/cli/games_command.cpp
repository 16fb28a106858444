// fragtally-cli games [--from N] [--to N] [--format text|csv|json]: the
// stored games with their facts (map, game type, server, exit, team score,
// where and when they were stored, and each player's team, bot flag, key,
// score and team kills).

#include <iostream>
#include <memory>
#include <optional>

#include "cli/cli.h"
#include "cli/games_report.h"
#include "cli/view_command_support.h"
#include "files/store.h"

namespace fragtally::cli {
namespace {

struct GamesOptions {
  std::int32_t from = 1;
  std::optional<std::int32_t> to;
  Format format = Format::kText;
};

// Reads games.dat and the facts beside it; writes nothing.
int RunGames(Context& context, const GamesOptions& options) {
  Result<Store> store = context.OpenForReading();
  if (!store.ok()) return Fail(store.status());
  const std::int32_t games = store->GameCount();
  const std::int32_t to = options.to ? std::min(*options.to, games) : games;
  std::vector<ListedGame> listed;
  for (std::int32_t n = options.from; n <= to; ++n) {
    const std::optional<GameFigures> game = store->ReadGameFigures(n);
    if (!game) {
      return Fail(Status::Error(StatusCode::kArchiveNotReadable,
                                "game " + std::to_string(n) + " could not be read"));
    }
    Result<GameFacts> facts = store->ReadGameFacts(*game);
    if (!facts.ok()) return Fail(facts.status());
    ListedGame& entry = listed.emplace_back();
    entry.game = n;
    for (const PlayerFigures& player : game->players) entry.names.push_back(player.name);
    entry.facts = std::move(*facts);
  }
  return PrintReport(GamesReport(listed, options.format));
}

}  // namespace

Command AddGamesCommand(CLI::App& app, Context& context) {
  auto options = std::make_shared<GamesOptions>();
  CLI::App* sub = app.add_subcommand(
      "games", "List the stored games with their facts: map, game type, server, team score, "
               "and each player's team, bot flag, key, score and team kills.");
  sub->add_option("--from", options->from, "The first game listed (default 1, the oldest)")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  sub->add_option("--to", options->to, "The last game listed (default: the newest)")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  AddFormatOption(*sub, options->format);
  return {sub, [&context, options] { return RunGames(context, *options); }};
}

}  // namespace fragtally::cli
