// fragtally-cli opponents [--player NAME] [--format text|csv|json]: every
// player met in the player's games, with the games shared and the kills each
// way.

#include <memory>

#include "cli/cli.h"
#include "cli/insights_command_support.h"
#include "cli/insights_report.h"

namespace fragtally::cli {

Command AddOpponentsCommand(CLI::App& app, Context& context) {
  auto options = std::make_shared<InsightsOptions>();
  CLI::App* sub = app.add_subcommand(
      "opponents", "Show every player met in a player's games, and the kills each way.");
  AddInsightsOptions(*sub, *options, true);
  // Neither per-game rows nor their opponents.
  const InsightsDetail detail{false, false};
  return {sub, [&context, options, detail] {
            return RunInsights(context, *options, detail,
                               [](const Insights& insights, Format format, bool plainNames,
                                  const ReportSink& sink) {
                                 sink(OpponentsReport(insights, format, plainNames));
                               });
          }};
}

}  // namespace fragtally::cli
