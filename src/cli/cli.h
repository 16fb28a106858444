#pragma once
// fragtally-cli: the statistics pipeline without a window. Each command lives
// in its own file and registers itself on the command line through Add...Command.

#include <CLI/CLI.hpp>
#include <functional>

#include "common/file_system.h"
#include "common/status.h"
#include "files/store.h"

namespace fragtally::cli {

// The program's exit codes.
enum ExitCode : int {
  kExitOk = 0,
  kExitNoLogFile = 1,
  kExitUsage = 2,
  kExitLogNotReadable = 3,
  kExitArchive = 4,  // games.dat or totals.dat could not be read or written
  kExitNoFreeRotatedName = 5,
  kExitRenameRefused = 6,
  kExitSettings = 7,  // fragtally.ini could not be read
  kExitOther = 8,
  kExitNotWhole = 9,  // check: the archive is damaged
  kExitLogInUse = 10,  // parse: another process (the game) holds the log open
  kExitBusy = 11,      // a writer gave up waiting: another fragtally writes to the data folder
  kExitNoArchive = 12, // a reader found no games.dat in the data folder
};

// A subcommand: the sub-app its options live on, and what runs when it was chosen.
struct Command {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

Command AddParseCommand(CLI::App& app);
Command AddParseServerCommand(CLI::App& app);
Command AddCountCommand(CLI::App& app);
Command AddShowCommand(CLI::App& app);
Command AddTotalsCommand(CLI::App& app);
Command AddCheckCommand(CLI::App& app);
Command AddDetectCommand(CLI::App& app);
Command AddProgressCommand(CLI::App& app);
Command AddOpponentsCommand(CLI::App& app);
Command AddProfileCommand(CLI::App& app);
Command AddExportCommand(CLI::App& app);

// The exit code for a failure.
int ExitCodeFor(const Status& status);
// Reports a failure as one line on standard error and returns its exit code.
int Fail(const Status& status);

// Runs the command line in the current directory, the start directory, with
// its files reached through files.
int RunCli(int argc, const char* const* argv, FileSystem& files = RealFileSystem());

// The file system the running command line reaches its files through.
FileSystem& Files();
// The store in the start directory, on Files().
Result<Store> OpenStore();

}  // namespace fragtally::cli
