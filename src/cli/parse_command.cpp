// fragtally-cli parse [LOGDIR] [--player NAME]: the Parse Log command without
// a window. Parses LOGDIR/qconsole.log into games.dat, moves the log to its
// qconsoleNNN.log and rebuilds totals.dat for the player.

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "files/store.h"
#include "import/log_scan.h"
#include "parse/roster.h"
#include "settings/settings.h"

namespace fragtally::cli {
namespace {

struct ParseOptions {
  std::optional<std::string> logDirectory;
  std::optional<std::string> player;
};

std::string Games(std::int32_t n) { return std::to_string(n) + (n == 1 ? " game" : " games"); }

int RunParse(const ParseOptions& options) {
  std::string directory = options.logDirectory.value_or(".");
  std::string player = options.player.value_or(std::string(kDefaultPlayerName));
  if (!options.logDirectory || !options.player) {
    // Read only, never created: the window's first run creates it.
    const Result<std::optional<Settings>> settings =
        SettingsFile::InCurrentDirectory().ReadIfPresent();
    if (!settings.ok()) return Fail(settings.status());
    if (settings->has_value()) {
      if (!options.logDirectory) directory = std::string(LogDirectoryOf(**settings));
      if (!options.player) player = std::string(PlayerNameOf(**settings));
    }
  }

  Result<Store> store = OpenStore();
  if (!store.ok()) return Fail(store.status());
  ParseReport report;
  const Status parsed = ParseLog(*store, Files(), directory, &report);
  if (parsed.code() == StatusCode::kNoLogFile) {
    std::cerr << "No log file\n";
    return kExitNoLogFile;
  }
  if (!parsed.ok()) return Fail(parsed);

  // A name as a settings field holds it.
  const Status totals = store->RebuildTotals(StoredName(player));
  if (!totals.ok()) {
    return Fail(Status::Error(totals.code(), totals.message() + " (" + Games(report.gamesAdded) +
                                                 " added, but totals.dat was not rebuilt)"));
  }
  std::cout << Games(report.gamesAdded) << " added, " << Games(store->GameCount())
            << " in the archive\n";
  return kExitOk;
}

}  // namespace

Command AddParseCommand(CLI::App& app) {
  auto options = std::make_shared<ParseOptions>();
  CLI::App* sub = app.add_subcommand(
      "parse",
      "Parse LOGDIR/qconsole.log into games.dat, move the log to the first free "
      "qconsoleNNN.log, and rebuild totals.dat for the player.");
  sub->add_option_function<std::string>(
         "LOGDIR", [options](const std::string& value) { options->logDirectory = value; },
         "The directory that holds qconsole.log (default: the log directory in fragtally.ini, "
         "else the current directory)")
      ->type_name("");
  sub->add_option_function<std::string>(
         "--player", [options](const std::string& value) { options->player = value; },
         "The player whose totals are rebuilt (default: the player name in fragtally.ini, "
         "else \"Player\")")
      ->type_name("NAME");
  return {sub, [options] { return RunParse(*options); }};
}

}  // namespace fragtally::cli
