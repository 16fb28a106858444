// fragtally-cli parse [LOGDIR|LOGFILE] [--player NAME] [--force]: the Parse Log
// command without a window. Parses LOGDIR/qconsole.log into games.dat, moves
// the log to its qconsoleNNN.log and rebuilds totals.dat for the player. A
// LOGFILE (a qconsoleNNN.log set aside before) is read in place, its games
// already in the archive skipped. A log that another process (the running
// game) holds open is left alone unless --force.

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/parse_command.h"
#include "cli/terminal_progress.h"
#include "cli/view_command_support.h"
#include "common/file_system.h"
#include "common/open_elsewhere.h"
#include "common/plural.h"
#include "files/store.h"
#include "import/log_scan.h"
#include "parse/roster.h"
#include "settings/settings.h"

namespace fragtally::cli {
namespace {

struct ParseOptions {
  std::optional<std::string> logDirectory;
  std::optional<std::string> player;
  bool force = false;
};

int RunParse(Context& context, const ParseOptions& options) {
  std::string directory = options.logDirectory.value_or(".");
  std::string player = options.player.value_or(std::string(kDefaultPlayerName));
  if (!options.logDirectory || !options.player) {
    // Read only, never created: the window's first run creates it.
    const Result<std::optional<Settings>> settings =
        SettingsFile(context.SettingsPath(), context.files()).ReadIfPresent();
    if (!settings.ok()) return Fail(settings.status());
    if (settings->has_value()) {
      if (!options.logDirectory) directory = std::string(LogDirectoryOf(**settings));
      if (!options.player) player = std::string(PlayerNameOf(**settings));
    }
  }

  // A log given by its file is one set aside before (qconsoleNNN.log): it is
  // read where it is, and the games the archive already holds are skipped.
  const bool setAside = options.logDirectory && IsRegularFile(directory);
  const std::string logPath = setAside ? directory : LogPath(directory);

  if (!options.force) {
    if (const std::string reason = LogInUse(logPath); !reason.empty()) {
      std::cerr << "fragtally-cli: " << reason
                << ": quit the game first, or parse anyway with --force\n";
      return kExitLogInUse;
    }
  }

  return ParseLogInto(context, logPath, setAside, player);
}

}  // namespace

std::string LogInUse(const std::string& logPath) {
  if (!FileExists(logPath)) return {};
  const Result<std::vector<FileHolder>> holders = ProcessesHoldingOpen(logPath);
  // A log that cannot be examined is left to the parse, which reports it.
  if (!holders.ok() || holders->empty()) return {};
  // Where the system does not tell who holds the log, it is "another process".
  if (holders->front().pid <= 0) {
    return logPath + " is open in another process";
  }
  std::string reason = logPath + " is open in process";
  if (holders->size() > 1) reason += "es";
  for (std::size_t i = 0; i < holders->size(); ++i) {
    const FileHolder& holder = (*holders)[i];
    reason += (i == 0 ? " " : ", ") + std::to_string(holder.pid);
    if (!holder.command.empty()) reason += " (" + holder.command + ")";
  }
  return reason;
}

int ParseLogInto(Context& context, const std::string& logPath, bool setAside,
                 const std::string& player) {
  // Held until the totals are rebuilt: one writer at a time per data folder.
  Result<DataLock> lock = context.LockForWriting();
  if (!lock.ok()) {
    if (lock.status().code() == StatusCode::kDataFolderBusy) {
      return Fail(Status::Error(StatusCode::kDataFolderBusy,
                                lock.status().message() + "; " + logPath + " was left in place"));
    }
    return Fail(lock.status());
  }
  Result<Store> store = context.OpenForWriting();
  if (!store.ok()) return Fail(store.status());
  ParseReport report;
  Status parsed;
  {
    TerminalProgress shown(logPath);
    ImportProgress progress;
    progress.onProgress = [&shown](std::uint64_t done, std::uint64_t total) {
      return shown.Report(done, total);
    };
    parsed = ParseLogFile(*store, *lock, context.files(), logPath,
                          setAside ? LogPlace::kSetAside : LogPlace::kGamesLog, &report, &progress);
  }
  if (parsed.code() == StatusCode::kNoLogFile) {
    std::cerr << "fragtally-cli: No log file: there is no " << logPath << '\n';
    return kExitNoLogFile;
  }
  if (parsed.code() == StatusCode::kServerLogGiven) {
    std::cerr << "fragtally-cli: " << parsed.message() << ": parse it with fragtally-cli "
              << "parse-server " << logPath << '\n';
    return kExitServerLog;
  }
  if (!parsed.ok()) return Fail(parsed);
  for (const std::string& note : report.notes) std::cerr << "fragtally-cli: " << note << '\n';

  // A name as a settings field holds it.
  const Status totals = store->RebuildTotals(StoredName(player));
  if (!totals.ok()) {
    return Fail(Status::Error(totals.code(), totals.message() + " (" +
                                                 Plural(report.gamesAdded, "game") +
                                                 " added, but totals.dat was not rebuilt)"));
  }
  std::cout << Plural(report.gamesAdded, "game") << " added, " << Plural(store->GameCount(), "game")
            << " in the archive\n";
  return kExitOk;
}

Command AddParseCommand(CLI::App& app, Context& context) {
  auto options = std::make_shared<ParseOptions>();
  CLI::App* sub = app.add_subcommand(
      "parse", "Parse LOGDIR/qconsole.log into games.dat, move the log to the first free "
               "qconsoleNNN.log, and rebuild totals.dat for the player.");
  sub->add_option_function<std::string>(
         "LOGDIR", [options](const std::string& value) { options->logDirectory = value; },
         "The directory that holds qconsole.log (default: the log directory in fragtally.ini, "
         "else the current directory), or a qconsoleNNN.log set aside before, read in place "
         "with the games the archive already holds skipped (as a repair advises)")
      ->type_name("");
  AddRebuiltPlayerOption(*sub, options->player);
  sub->add_flag("--force", options->force,
                "Parse even when another process (the running game) holds the log open");
  return {sub, [&context, options] { return RunParse(context, *options); }};
}

}  // namespace fragtally::cli
