// fragtally-cli profile [--player NAME] [--format text|json]: the player's
// lifetime sums over the archive, K/D, favourite weapon, best game, nemesis
// and favourite victim.

#include <memory>

#include "cli/cli.h"
#include "cli/insights_command_support.h"
#include "cli/insights_report.h"

namespace fragtally::cli {

Command AddProfileCommand(CLI::App& app, Context& context) {
  auto options = std::make_shared<InsightsOptions>();
  CLI::App* sub =
      app.add_subcommand("profile", "Show a player's lifetime profile over every stored game.");
  AddInsightsOptions(*sub, *options, false);
  // Neither per-game rows nor their opponents.
  const InsightsDetail detail{false, false};
  return {sub, [&context, options, detail] {
            return RunInsights(
                context, *options, detail,
                [](const Insights& insights, Format format, bool plainNames,
                   const ReportSink& sink) { sink(ProfileReport(insights, format, plainNames)); });
          }};
}

}  // namespace fragtally::cli
