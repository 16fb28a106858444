// fragtally-cli report --html DIR [--title TEXT] [--min-games N] [--all-games]
// [--player NAME] [--merge-plain-names]: the archive
// as a static web site in DIR (created when missing). A second report into the
// same DIR reads only the games stored since and makes only the pages that change.

#include <iostream>
#include <memory>

#include "cli/cli.h"
#include "cli/view_command_support.h"
#include "cli/web_report_options.h"
#include "files/store.h"
#include "parse/roster.h"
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
  std::cout << "Web report of " << result.games << " games and " << result.players << " players in "
            << options.dir << ": " << result.pagesWritten << " pages written, " << result.pagesKept
            << " unchanged\n";
  std::cout.flush();
  return std::cout ? kExitOk : kExitOther;
}

}  // namespace

void AddWebReportOptions(CLI::App& sub, web::WebReportOptions& options) {
  sub.add_option("--title", options.title, "The site's title (default: fragtally)")
      ->type_name("TEXT");
  sub.add_option("--min-games", options.minGames,
                 "The leaderboard lists only players of at least N games")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  sub.add_flag("--all-games", options.allGames,
               "The games lists show games of fewer than two players too");
  sub.add_flag("--merge-plain-names", options.mergePlainNames,
               "Names that differ only in colour codes are one player (aliases.txt's too)");
}

Command AddReportCommand(CLI::App& app, Context& context) {
  auto options = std::make_shared<ReportOptions>();
  CLI::App* sub = app.add_subcommand(
      "report", "Write the archive as a static web site: leaderboard, players, games and maps.");
  sub->add_option("--html", options->dir, "The site's directory (created when missing)")
      ->type_name("DIR")
      ->required();
  AddWebReportOptions(*sub, options->web);
  sub->add_option_function<std::string>(
         "--player",
         [options](const std::string& value) {
           options->web.player = std::string(StoredName(value));
         },
         "The site's first page (index.html) is this player's view, as the window shows it; "
         "the leaderboard is then leaderboard.html")
      ->type_name("NAME");
  return {sub, [&context, options] { return RunReport(context, *options); }};
}

}  // namespace fragtally::cli
