#pragma once
// fragtally-cli: the statistics pipeline without a window. Each command lives
// in its own file and registers itself on the command line through Add...Command.

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>

#include "common/file_system.h"
#include "common/status.h"
#include "files/data_lock.h"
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
  kExitNotWhole = 9,    // check: the archive is damaged
  kExitLogInUse = 10,   // parse: another process (the game) holds the log open
  kExitBusy = 11,       // a writer gave up waiting: another fragtally writes to the data folder
  kExitNoArchive = 12,  // a reader found no games.dat in the data folder
  kExitServerLog = 13,  // parse: the log is a dedicated server's; use parse-server
};

// What the commands work on, handed to each: the file system its files are
// reached through, the data folder (games.dat, totals.dat, fragtally.ini,
// serverlogs.dat) and how long a writer waits for the folder's lock.
class Context {
 public:
  explicit Context(FileSystem& files) : files_(&files) {}

  FileSystem& files() const { return *files_; }

  // --data-dir DIR; without it, the folder is found when first asked for.
  void SetDataDir(std::string dir) { dataDir_ = std::move(dir); }
  void SetWaitSeconds(double seconds) { waitSeconds_ = seconds; }

  // The data folder: --data-dir; else the current folder when it holds an
  // archive; else the window's data folder when that holds one; else the
  // current folder (where a parse starts a new archive).
  const std::string& DataDir();
  // For a player's routine: without --data-dir, and with no archive in the
  // current folder, the data folder is the window's, where a parse starts
  // the archive (rather than in whatever folder the routine was started).
  void UseWindowDataDirWhenNone();
  // fragtally.ini in the data folder.
  std::string SettingsPath();

  // The store of a reader: creates and locks nothing. kNoArchive when the data
  // folder holds no games.dat (the message names the places looked in), and
  // kArchiveDamaged when its count claims games it does not hold whole.
  Result<Store> OpenForReading();
  // The store of a writer, and the folder's lock: waits for another writer
  // up to --wait seconds, saying once on standard error whom it waits for,
  // then gives up with kDataFolderBusy.
  Result<Store> OpenForWriting();
  Result<DataLock> LockForWriting();
  // The folder's lock in one attempt, without a word: kDataFolderBusy when
  // another writer holds it (for a caller that tries again later).
  Result<DataLock> TryLockForWriting();

 private:
  FileSystem* files_;
  std::optional<std::string> dataDir_;
  double waitSeconds_ = 30;
};

// A subcommand: the sub-app its options live on, and what runs when it was chosen.
struct Command {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

Command AddParseCommand(CLI::App& app, Context& context);
Command AddParseServerCommand(CLI::App& app, Context& context);
Command AddCountCommand(CLI::App& app, Context& context);
Command AddShowCommand(CLI::App& app, Context& context);
Command AddGamesCommand(CLI::App& app, Context& context);
Command AddTotalsCommand(CLI::App& app, Context& context);
Command AddCheckCommand(CLI::App& app, Context& context);
Command AddRepairCommand(CLI::App& app, Context& context);
Command AddDetectCommand(CLI::App& app, Context& context);
Command AddProgressCommand(CLI::App& app, Context& context);
Command AddOpponentsCommand(CLI::App& app, Context& context);
Command AddProfileCommand(CLI::App& app, Context& context);
Command AddExportCommand(CLI::App& app, Context& context);
Command AddLeaderboardCommand(CLI::App& app, Context& context);
Command AddReportCommand(CLI::App& app, Context& context);
Command AddAliasCommand(CLI::App& app, Context& context);
Command AddOpenCommand(CLI::App& app, Context& context);
Command AddWatchCommand(CLI::App& app, Context& context);

// The player whose totals a parse rebuilds: given (--player), else the
// player name in fragtally.ini (read only, never created), else "Player".
Result<std::string> PlayerForTotals(Context& context, const std::optional<std::string>& given);

// The exit code for a failure.
int ExitCodeFor(const Status& status);
// Reports a failure as one line on standard error and returns its exit code.
int Fail(const Status& status);

// Runs the command line with its files reached through files.
int RunCli(int argc, const char* const* argv, FileSystem& files = RealFileSystem());

}  // namespace fragtally::cli
