#include "cli/cli.h"

#include <iostream>
#include <vector>

#include "files/start_directory.h"

namespace fragtally::cli {

int ExitCodeFor(const Status& status) {
  switch (status.code()) {
    case StatusCode::kOk: return kExitOk;
    case StatusCode::kNoLogFile: return kExitNoLogFile;
    case StatusCode::kLogNotReadable: return kExitLogNotReadable;
    case StatusCode::kArchiveNotWritable:
    case StatusCode::kArchiveNotReadable:
    case StatusCode::kArchiveDamaged: return kExitArchive;
    case StatusCode::kNoFreeRotatedName: return kExitNoFreeRotatedName;
    case StatusCode::kRenameRefused: return kExitRenameRefused;
    case StatusCode::kSettingsNotReadable:
    case StatusCode::kSettingsNotWritable: return kExitSettings;
    case StatusCode::kPathTooLong:
    case StatusCode::kIoError:
    case StatusCode::kCancelled: return kExitOther;
    case StatusCode::kDataFolderBusy: return kExitBusy;
    case StatusCode::kNoArchive: return kExitNoArchive;
  }
  return kExitOther;
}

namespace {
FileSystem* g_files = &RealFileSystem();
}  // namespace

FileSystem& Files() { return *g_files; }

Result<Store> OpenStore() {
  const std::string& start = StartDirectory();
  return Store::Open(start.empty() ? std::string(".") : start, Files());
}

int Fail(const Status& status) {
  std::cerr << "fragtally-cli: " << status.ToString() << '\n';
  return ExitCodeFor(status);
}

namespace {

// A command-line mistake in the words of the rest of the companion's messages.
std::string UsageMessage(const CLI::ParseError& error, const std::vector<Command>& commands,
                         int argc, const char* const* argv) {
  const std::string what = error.what();
  if (what == "A subcommand is required") {
    std::string names;
    for (const Command& command : commands) {
      names += (names.empty() ? "" : ", ") + command.app->get_name();
    }
    if (argc > 1 && argv[1][0] != '-') {
      return "unknown command '" + std::string(argv[1]) + "': use one of " + names;
    }
    if (argc > 1) {
      return "unknown option '" + std::string(argv[1]) + "': give a command first, one of " + names;
    }
    return "no command given: use one of " + names;
  }
  // CLI11 says "--player: 1 required NAME missing".
  const std::string missing = ": 1 required ";
  if (const auto at = what.find(missing);
      at != std::string::npos && what.size() > at + missing.size() + 8 &&
      what.compare(what.size() - 8, 8, " missing") == 0) {
    return what.substr(0, at) + " needs a " +
           what.substr(at + missing.size(), what.size() - 8 - at - missing.size());
  }
  return what;
}

}  // namespace

int RunCli(int argc, const char* const* argv, FileSystem& files) {
  g_files = &files;
  CLI::App app{"fragtally-cli: Quake III Arena statistics from qconsole.log, without a window.\n"
               "games.dat, totals.dat and fragtally.ini are in the current directory."};
  app.set_version_flag("--version", std::string("fragtally-cli ") + FRAGTALLY_VERSION);
  app.require_subcommand(1);
  app.footer(
      "Exit codes: 0 done, 1 no log file (parse-server: no LOGFILE), 2 usage, 3 log not "
      "readable, 4 games.dat, totals.dat or serverlogs.dat not readable or writable, or damaged, "
      "5 no free qconsoleNNN.log name, 6 rename refused, 7 fragtally.ini not readable, 8 other, "
      "9 check found the archive not whole, 10 the log is open in another process (the game).");
  const std::vector<Command> commands = {AddParseCommand(app),  AddParseServerCommand(app),
                                         AddCountCommand(app),  AddShowCommand(app),
                                         AddTotalsCommand(app), AddCheckCommand(app),
                                         AddDetectCommand(app),
                                         // The insights over the whole archive, and its export.
                                         AddProgressCommand(app), AddOpponentsCommand(app),
                                         AddProfileCommand(app), AddExportCommand(app)};
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    std::cerr << "fragtally-cli: " << UsageMessage(e, commands, argc, argv) << "\n\n"
              << app.help();
    return kExitUsage;
  }
  SaveStartDirectory();
  for (const Command& command : commands) {
    if (command.app->parsed()) return command.run();
  }
  std::cerr << app.help();
  return kExitUsage;
}

}  // namespace fragtally::cli
