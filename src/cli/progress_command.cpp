// fragtally-cli progress [--player NAME] [--format text|csv|json]: the
// player's figures game by game, over every stored game the player is in.

#include <memory>

#include "cli/cli.h"
#include "cli/insights_command_support.h"
#include "cli/insights_report.h"

namespace fragtally::cli {

Command AddProgressCommand(CLI::App& app, Context& context) {
  auto options = std::make_shared<InsightsOptions>();
  CLI::App* sub = app.add_subcommand(
      "progress", "Show a player's kills, deaths, suicides and captures game by game.");
  AddInsightsOptions(*sub, *options, true);
  // Only the per-game rows: no opponents.
  const InsightsDetail detail{true, false, false};
  return {sub, [&context, options, detail] {
            return RunInsights(context, *options, detail, WriteProgressReport);
          }};
}

}  // namespace fragtally::cli
