/*
 * Turns a command line into one command's run and its exit code. RunCli registers the commands on
 * a CLI11 app, parses, and runs the chosen one; its global options are stored in a Context that
 * the commands share. The Context settles the data folder once, on first use, and opens stores,
 * builds the settings path and takes the write lock from that one answer, so options have to be
 * stored before a command asks for the folder. Failures travel as Status values, which Fail prints
 * and ExitCodeFor maps to a number.
 */
#include "cli/cli.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "common/file_system.h"
#include "common/process.h"
#include "settings/settings.h"

namespace fragtally::cli {

// Several codes share one exit code, so the mapping cannot be reversed. The switch has no default,
// which lets a compiler warn about an enumerator left out; the return after it covers values
// outside the enumeration.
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
    case StatusCode::kServerLogGiven: return kExitServerLog;
  }
  return kExitOther;
}

namespace {

// Whether dir holds an archive (no file is opened for it).
bool HoldsArchive(FileSystem& files, const std::string& dir) {
  // A folder that cannot be opened counts as holding no archive; the status code passed here is
  // dropped with the rest of the error.
  Result<std::unique_ptr<Directory>> opened = files.OpenDirectory(dir, StatusCode::kNoArchive);
  return opened.ok() && (*opened)->Exists(kGamesFile);
}

// The window's data folder: $XDG_DATA_HOME/fragtally, by default
// ~/.local/share/fragtally (%LOCALAPPDATA%\fragtally on Windows). Empty when
// nothing gives a place.
std::string WindowDataDir() {
  const std::string home = UserDataHome();
  return home.empty() ? home : JoinPath(home, "fragtally");
}

#if defined(_WIN32)
// A macro rather than a constant, because RunCli joins it to the neighbouring string literals of
// the help text at compile time.
#define FRAGTALLY_WINDOW_DATA_DIR_TEXT "(%LOCALAPPDATA%\\fragtally)"
#else
#define FRAGTALLY_WINDOW_DATA_DIR_TEXT \
  "($XDG_DATA_HOME/fragtally, by default ~/.local/share/fragtally)"
#endif

}  // namespace

// The answer is kept in dataDir_, so a games.dat that appears later cannot move the folder between
// two calls. When both places hold an archive, the current folder wins.
const std::string& Context::DataDir() {
  if (!dataDir_) {
    const std::string window = WindowDataDir();
    if (!HoldsArchive(*files_, ".") && !window.empty() && HoldsArchive(*files_, window)) {
      dataDir_ = window;
    } else {
      dataDir_ = ".";
    }
  }
  return *dataDir_;
}

// Has an effect only before the first DataDir() call, as a folder already settled is left alone.
// Unlike DataDir(), it picks the window's folder even when no archive is there yet.
void Context::UseWindowDataDirWhenNone() {
  if (dataDir_) return;
  const std::string window = WindowDataDir();
  if (!window.empty() && !HoldsArchive(*files_, ".")) dataDir_ = window;
}

std::string Context::SettingsPath() {
  const std::string& dir = DataDir();
  return dir == "." ? std::string(kSettingsFileName) : dir + "/" + kSettingsFileName;
}

Result<Store> Context::OpenForReading() {
  // True when the folder was settled before this call, by --data-dir or an earlier DataDir(). It
  // must be read first, because DataDir() fills dataDir_ itself.
  const bool given = dataDir_.has_value();
  const std::string dir = DataDir();
  Result<Store> store = Store::Open(dir, *files_, IndexUse::kReadOnly);
  // A store that does not open is treated as no archive, whatever its own code was, and its
  // message gives way to the one built below.
  Status readable = store.ok() ? store->CheckReadable()
                               : Status::Error(StatusCode::kNoArchive, store.status().message());
  if (readable.code() == StatusCode::kNoArchive) {
    std::string message = "no archive here: run fragtally-cli parse first, or --data-dir DIR";
    if (given) {
      message += " (" + dir + " holds no " + kGamesFile + ")";
    } else {
      const std::string window = WindowDataDir();
      message += " (looked for " + std::string(kGamesFile) + " in the current folder" +
                 (window.empty() ? std::string() : " and in " + window) + ")";
    }
    return Status::Error(StatusCode::kNoArchive, message);
  }
  // The code stays kArchiveDamaged, so the exit code is unchanged; only the advice is added to the
  // message.
  if (readable.code() == StatusCode::kArchiveDamaged) {
    return Status::Error(StatusCode::kArchiveDamaged,
                         readable.message() + "; see fragtally-cli check, and fragtally-cli "
                                              "repair to keep its whole games");
  }
  if (!readable.ok()) return readable;
  return store;
}

// Takes no lock itself; a writer gets that separately from LockForWriting or TryLockForWriting.
Result<Store> Context::OpenForWriting() { return Store::Open(DataDir(), *files_); }

namespace {

// --wait's seconds as the user gave them: "30", "0.3".
std::string SecondsText(double seconds) {
  // A stream drops trailing zeros, where std::to_string would turn 30 into "30.000000".
  std::ostringstream text;
  text << seconds;
  return text.str();
}

}  // namespace

namespace {

// A writer starts the archive in a data folder named with --data-dir that
// does not exist yet, with its parents, as the window does with its own.
Status EnsureDataFolder(const std::string& dir) {
  // Any failed lookup, not only a missing path, leads to the attempt to create the folder, and
  // that attempt's status is the one that counts.
  if (InfoOfPath(dir, StatusCode::kArchiveNotWritable).ok()) return Status::Ok();
  return CreateDirectories(dir, StatusCode::kArchiveNotWritable);
}

}  // namespace

// Passes no LockHolder, since nothing is said about who holds the lock.
Result<DataLock> Context::TryLockForWriting() {
  const std::string dir = DataDir();
  if (Status made = EnsureDataFolder(dir); !made.ok()) return made;
  return TryLockDataFolder(dir, nullptr);
}

Result<DataLock> Context::LockForWriting() {
  const std::string dir = DataDir();
  if (Status made = EnsureDataFolder(dir); !made.ok()) return made;
  // The steady clock keeps a change of the system time from stretching or cutting the wait. The
  // product is cut to whole milliseconds: 0.3 s gives 300.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<std::int64_t>(waitSeconds_ * 1000));
  bool said = false;
  for (;;) {
    LockHolder holder;
    Result<DataLock> lock = TryLockDataFolder(dir, &holder);
    // Only a busy folder is worth another attempt; success and every other error go straight back
    // to the caller.
    if (lock.ok() || lock.status().code() != StatusCode::kDataFolderBusy) return lock;
    // Tested after the attempt, so --wait 0 still tries once and then gives up without printing
    // the waiting line.
    if (std::chrono::steady_clock::now() >= deadline) {
      return Status::Error(StatusCode::kDataFolderBusy,
                           lock.status().message() + ": gave up waiting after " +
                               SecondsText(waitSeconds_) + " s; nothing was changed");
    }
    if (!said) {
      std::cerr << "fragtally-cli: waiting for " << DescribeHolder(holder)
                << " to finish writing to " << dir << " (up to " << SecondsText(waitSeconds_)
                << " s)\n";
      said = true;
    }
    // Without the pause the loop would spin. The last pause may run up to about 50 ms past the
    // deadline, and one more attempt follows it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// An empty name passed as given still counts as given. A missing settings file leads to the
// default name, but an unreadable one is an error, so totals are not quietly rebuilt for the wrong
// player.
Result<std::string> PlayerForTotals(Context& context, const std::optional<std::string>& given) {
  if (given) return *given;
  const Result<std::optional<Settings>> settings =
      SettingsFile(context.SettingsPath(), context.files()).ReadIfPresent();
  if (!settings.ok()) return settings.status();
  if (settings->has_value()) return std::string(PlayerNameOf(**settings));
  return std::string(kDefaultPlayerName);
}

// Expects a failed status and does not test for it: kOk would print a line and return kExitOk.
// Returning the code lets a command write "return Fail(...)".
int Fail(const Status& status) {
  // These say all in their own words.
  if (status.code() == StatusCode::kNoArchive || status.code() == StatusCode::kDataFolderBusy) {
    std::cerr << "fragtally-cli: " << status.message() << '\n';
    return ExitCodeFor(status);
  }
  std::cerr << "fragtally-cli: " << status.ToString() << '\n';
  return ExitCodeFor(status);
}

namespace {

// A command-line mistake in the words of the rest of the companion's messages.
std::string UsageMessage(const CLI::ParseError& error, const std::vector<Command>& commands,
                         int argc, const char* const* argv) {
  const std::string what = error.what();
  // The cases are told apart by CLI11's English text. Wording that matches neither pattern is
  // passed on unchanged at the end.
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
  // For "--player: 1 required NAME missing", at is 8 and the marker 13 long, so 4 characters
  // remain from position 21: "--player needs a NAME". The size test demands at least one character
  // between the two markers, which keeps that unsigned length from wrapping around.
  if (const auto at = what.find(missing); at != std::string::npos &&
                                          what.size() > at + missing.size() + 8 &&
                                          what.compare(what.size() - 8, 8, " missing") == 0) {
    return what.substr(0, at) + " needs a " +
           what.substr(at + missing.size(), what.size() - 8 - at - missing.size());
  }
  return what;
}

}  // namespace

int RunCli(int argc, const char* const* argv, FileSystem& files) {
  Context context(files);
  CLI::App app{
      "fragtally-cli: Quake III Arena statistics from qconsole.log, without a window.\n"
      "games.dat, totals.dat and fragtally.ini are in the data folder: --data-dir DIR; "
      "else the current folder when it holds games.dat; else the window's data folder " FRAGTALLY_WINDOW_DATA_DIR_TEXT
      " when that holds "
      "it; else the current folder."};
  // Lets --data-dir and --wait also stand after the command's name. Subcommands inherit this
  // setting when they are created, so it must come before the Add...Command calls.
  app.fallthrough();
  app.add_option_function<std::string>(
         "--data-dir", [&context](const std::string& dir) { context.SetDataDir(dir); },
         "The folder of games.dat, totals.dat and fragtally.ini")
      ->type_name("DIR");
  // The range is checked while parsing; its upper end, 86,400,000 ms, keeps the conversion in
  // LockForWriting far from overflow.
  app.add_option_function<double>(
         "--wait", [&context](double seconds) { context.SetWaitSeconds(seconds); },
         "How long a command that writes waits for another fragtally writing to the same data "
         "folder, in seconds (default 30)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, 86400.0));
  app.set_version_flag("--version", std::string("fragtally-cli ") + FRAGTALLY_VERSION);
  app.require_subcommand(1);
  app.footer(
      "Exit codes: 0 done, 1 no log file (parse-server: no LOGFILE), 2 usage, 3 log not "
      "readable, 4 games.dat, totals.dat or serverlogs.dat not readable or writable, or damaged, "
      "5 no free qconsoleNNN.log name, 6 rename refused, 7 fragtally.ini not readable, 8 other, "
      "9 check found the archive not whole, 10 the log is open in another process (the game), "
      "11 another fragtally kept the data folder locked for longer than --wait (nothing was "
      "changed), 12 no archive in the data folder.");
  // The order here is also the order of the names in UsageMessage's list.
  const std::vector<Command> commands = {
      AddParseCommand(app, context), AddParseServerCommand(app, context),
      AddCountCommand(app, context), AddShowCommand(app, context), AddTotalsCommand(app, context),
      AddCheckCommand(app, context), AddRepairCommand(app, context), AddDetectCommand(app, context),
      // The insights over the whole archive, and its export.
      AddProgressCommand(app, context), AddOpponentsCommand(app, context),
      AddProfileCommand(app, context), AddExportCommand(app, context),
      // Every player: the leaderboard and the web report.
      AddLeaderboardCommand(app, context), AddReportCommand(app, context),
      // Every game's facts.
      AddGamesCommand(app, context),
      // Which names are one player.
      AddAliasCommand(app, context),
      // A player's routine: parse, report, and the report opened.
      AddOpenCommand(app, context),
      // Following server logs as they grow.
      AddWatchCommand(app, context)};
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // Help and version requests arrive as Success, which derives from ParseError, so this handler
    // has to come first. app.exit prints the text and returns 0.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    std::cerr << "fragtally-cli: " << UsageMessage(e, commands, argc, argv) << "\n\n" << app.help();
    return kExitUsage;
  }
  for (const Command& command : commands) {
    if (command.app->parsed()) return command.run();
  }
  // A fallback: require_subcommand(1) already makes the parse fail when no command is given.
  std::cerr << app.help();
  return kExitUsage;
}

}  // namespace fragtally::cli
