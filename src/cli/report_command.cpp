// fragtally-cli report --html DIR [--title TEXT] [--min-games N] [--all-games]: the archive
// as a static web site in DIR (created when missing). A second report into the
// same DIR reads only the games stored since and makes only the pages that change.

#include <iostream>
#include <memory>

#include "cli/cli.h"
#include "cli/view_command_support.h"
#include "files/store.h"
#include "web/web_report.h"

namespace fragtally::cli {

namespace {

struct ReportOptions {
  std::string dir;
  web::WebReportOptions web;
};

// Only reads games.dat; writes nothing outside DIR.
int RunReport(Context& context, const ReportOptions& options) {
  Result<Store> store = context.OpenForReading();
  if (!store.ok()) return Fail(store.status());
  web::WebReportResult result;
  if (const Status s = web::WriteWebReport(*store, options.dir, options.web, &result); !s.ok()) {
    return Fail(s);
  }
  std::cout << "Web report of " << result.games << " games and " << result.players
            << " players in " << options.dir << ": " << result.pagesWritten << " pages written, "
            << result.pagesKept << " unchanged\n";
  std::cout.flush();
  return std::cout ? kExitOk : kExitOther;
}

}  // namespace

Command AddReportCommand(CLI::App& app, Context& context) {
  auto options = std::make_shared<ReportOptions>();
  CLI::App* sub = app.add_subcommand(
      "report", "Write the archive as a static web site: leaderboard, players, games and maps.");
  sub->add_option("--html", options->dir, "The site's directory (created when missing)")
      ->type_name("DIR")
      ->required();
  sub->add_option("--title", options->web.title, "The site's title (default: fragtally)")
      ->type_name("TEXT");
  sub->add_option("--min-games", options->web.minGames,
                  "The leaderboard lists only players of at least N games")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  sub->add_flag("--all-games", options->web.allGames,
                "The games lists show games of fewer than two players too");
  sub->add_flag("--merge-plain-names", options->web.mergePlainNames,
                "Names that differ only in colour codes are one player (aliases.txt's too)");
  return {sub, [&context, options] { return RunReport(context, *options); }};
}

}  // namespace fragtally::cli
