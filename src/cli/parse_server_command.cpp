// fragtally-cli parse-server LOGFILE [--player NAME]: stores the new complete
// games of a dedicated server's log (games.log, or the server's qconsole.log)
// in games.dat, leaving the log in place, and rebuilds totals.dat for the
// player.

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "cli/terminal_progress.h"
#include "cli/view_command_support.h"
#include "common/plural.h"
#include "import/server_import.h"

namespace fragtally::cli {
namespace {

struct ParseServerOptions {
  std::string logFile;
  std::optional<std::string> player;
};

int RunParseServer(Context& context, const ParseServerOptions& options) {
  const Result<std::string> player = PlayerForTotals(context, options.player);
  if (!player.ok()) return Fail(player.status());

  // Held to the end: under it the parse finds where the log's stored games
  // end as the last writer left it.
  Result<DataLock> lock = context.LockForWriting();
  if (!lock.ok()) return Fail(lock.status());
  ServerParseReport report;
  Result<Store> store = context.OpenForWriting();
  if (!store.ok()) return Fail(store.status());
  Status parsed;
  {
    TerminalProgress shown(options.logFile);
    ImportProgress progress;
    progress.onProgress = [&shown](std::uint64_t done, std::uint64_t total) {
      return shown.Report(done, total);
    };
    parsed = ParseServerLog(*store, *lock, context.files(), options.logFile, *player, &report,
                            &progress);
  }
  if (parsed.code() == StatusCode::kNoLogFile) {
    std::cerr << "fragtally-cli: No log file: there is no " << options.logFile << '\n';
    return kExitNoLogFile;
  }
  if (!report.readFromStartBecause.empty()) {
    std::cerr << "fragtally-cli: " << options.logFile
              << " read from its beginning: " << report.readFromStartBecause << '\n';
  }
  for (const std::string& note : report.notes) std::cerr << "fragtally-cli: " << note << '\n';
  if (!parsed.ok()) return Fail(parsed);
  std::cout << Plural(report.gamesAdded, "game") << " added, "
            << Plural(report.gamesInArchive, "game") << " in the archive\n";
  return kExitOk;
}

}  // namespace

Command AddParseServerCommand(CLI::App& app, Context& context) {
  auto options = std::make_shared<ParseServerOptions>();
  CLI::App* sub = app.add_subcommand(
      "parse-server",
      "Store the new complete games of a dedicated server's log (games.log or the server's "
      "qconsole.log) in games.dat, and rebuild totals.dat for the player. The log stays in "
      "place; serverlogs.dat remembers where its stored games end.");
  sub->add_option_function<std::string>(
         "LOGFILE", [options](const std::string& value) { options->logFile = value; },
         "The server's games.log or qconsole.log")
      ->required()
      ->type_name("");
  AddRebuiltPlayerOption(*sub, options->player);
  return {sub, [&context, options] { return RunParseServer(context, *options); }};
}

}  // namespace fragtally::cli
