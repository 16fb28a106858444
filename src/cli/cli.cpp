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
    case StatusCode::kIoError: return kExitOther;
  }
  return kExitOther;
}

int Fail(const Status& status) {
  std::cerr << "fragtally-cli: " << status.ToString() << '\n';
  return ExitCodeFor(status);
}

int RunCli(int argc, const char* const* argv) {
  CLI::App app{"fragtally-cli: Quake III Arena statistics from qconsole.log, without a window.\n"
               "games.dat, totals.dat and fragtally.ini are in the current directory."};
  app.set_version_flag("--version", std::string("fragtally-cli ") + FRAGTALLY_VERSION);
  app.require_subcommand(1);
  app.footer(
      "Exit codes: 0 done, 1 no log file, 2 usage, 3 log not readable, 4 games.dat or "
      "totals.dat not readable or writable or games.dat damaged, 5 no free qconsoleNNN.log name, 6 rename "
      "refused, 7 fragtally.ini not readable, 8 other, 9 check found the archive not whole.");
  const std::vector<Command> commands = {AddParseCommand(app), AddCountCommand(app),
                                         AddShowCommand(app), AddTotalsCommand(app),
                                         AddCheckCommand(app),
                                         // The insights over the whole archive, and its export.
                                         AddProgressCommand(app), AddOpponentsCommand(app),
                                         AddProfileCommand(app), AddExportCommand(app)};
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    std::cerr << "fragtally-cli: " << e.what() << "\n\n" << app.help();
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
