// fragtally-cli open [LOGDIR] [--player NAME] [--no-open]: a player's whole
// routine after playing. Parses the game's qconsole.log as parse does (in
// LOGDIR, else the log folder in fragtally.ini, else the one detect finds
// first) unless the game
// still runs, updates the web report in the data folder's report/ folder
// with the player's view as its first page, and opens that page in the
// default browser.

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/parse_command.h"
#include "common/file_system.h"
#include "common/process.h"
#include "detect/game_folders.h"
#include "import/log_scan.h"
#include "settings/settings.h"
#include "web/player_view_pages.h"
#include "web/web_report.h"

namespace fragtally::cli {
namespace {

inline constexpr const char* kReportFolder = "report";

struct OpenOptions {
  std::optional<std::string> logDirectory;
  std::optional<std::string> player;
  bool noOpen = false;
};

// Where the log is and whose view the report shows: the options, then
// fragtally.ini, then what detect finds.
struct Routine {
  std::optional<std::string> logFolder;
  std::string player = std::string(kDefaultPlayerName);
};

Result<Routine> FindRoutine(Context& context, const OpenOptions& options) {
  Routine routine;
  routine.logFolder = options.logDirectory;
  std::optional<std::string> configuredPlayer;
  // Read only, never created: the window's first run creates it.
  const Result<std::optional<Settings>> settings =
      SettingsFile(context.SettingsPath(), context.files()).ReadIfPresent();
  if (!settings.ok()) return settings.status();
  if (settings->has_value()) {
    if (const std::string_view folder = LogDirectoryOf(**settings);
        !routine.logFolder && !folder.empty()) {
      routine.logFolder = std::string(folder);
    }
    configuredPlayer = std::string(PlayerNameOf(**settings));
  }
  std::optional<std::string> detectedPlayer;
  if (!routine.logFolder || (!options.player && !configuredPlayer)) {
    // The newest log first, then the folders where a log was moved aside.
    const std::vector<GameFolder> folders = FindGameFolders(HomesFromEnvironment());
    for (const GameFolder& folder : folders) {
      if (!folder.log && !folder.movedLog) continue;
      if (!routine.logFolder) routine.logFolder = folder.logFolder;
      detectedPlayer = folder.playerName;
      break;
    }
  }
  if (options.player) {
    routine.player = *options.player;
  } else if (configuredPlayer) {
    routine.player = *configuredPlayer;
  } else if (detectedPlayer) {
    routine.player = *detectedPlayer;
  }
  routine.player = std::string(StoredName(routine.player));
  return routine;
}

int RunOpen(Context& context, const OpenOptions& options) {
  context.UseWindowDataDirWhenNone();
  const Result<Routine> routine = FindRoutine(context, options);
  if (!routine.ok()) return Fail(routine.status());

  // The parse, when there is a log and the game has let it go.
  if (!routine->logFolder) {
    std::cerr << "fragtally-cli: no qconsole.log found (see fragtally-cli detect): the report "
                 "shows the games stored before\n";
  } else {
    const std::string logPath = LogPath(*routine->logFolder);
    if (!FileExists(logPath)) {
      std::cerr << "fragtally-cli: No log file: there is no " << logPath
                << ": the report shows the games stored before\n";
    } else if (const std::string holder = LogInUse(logPath); !holder.empty()) {
      std::cerr << "fragtally-cli: " << holder
                << ": the game is running, so its log was not parsed (it is, once the game has "
                   "quit); the report shows the games stored before\n";
    } else {
      const int parsed = ParseLogInto(context, logPath, false, routine->player);
      if (parsed != kExitOk) return parsed;
    }
  }

  Result<Store> store = context.OpenForReading();
  if (!store.ok()) return Fail(store.status());
  const std::string dir = JoinPath(context.DataDir(), kReportFolder);
  web::WebReportOptions web;
  web.player = routine->player;
  web::WebReportResult result;
  if (const Status s = web::WriteWebReport(*store, dir, web, &result); !s.ok()) return Fail(s);
  std::cout << "Web report of " << result.games << " games and " << result.players << " players in "
            << dir << ": " << result.pagesWritten << " pages written, " << result.pagesKept
            << " unchanged\n";

  std::string page = JoinPath(dir, web::kPlayerViewPage);
  if (Result<std::string> full = CanonicalPath(page, StatusCode::kIoError); full.ok()) {
    page = *full;
  }
  if (options.noOpen) {
    std::cout << "The report's first page: " << page << '\n';
  } else if (const Status opened = OpenInDefaultBrowser(page); !opened.ok()) {
    std::cout.flush();
    std::cerr << "fragtally-cli: " << opened.message() << "; the report's first page is " << page
              << '\n';
    return kExitOther;
  } else {
    std::cout << "Opened " << page << '\n';
  }
  std::cout.flush();
  return std::cout ? kExitOk : kExitOther;
}

}  // namespace

Command AddOpenCommand(CLI::App& app, Context& context) {
  auto options = std::make_shared<OpenOptions>();
  CLI::App* sub = app.add_subcommand(
      "open",
      "A player's routine: parse the game's qconsole.log (unless the game is running), update "
      "the web report in the data folder's report folder with the player's view as its first "
      "page, and open that page in the default browser.");
  sub->add_option_function<std::string>(
         "LOGDIR", [options](const std::string& value) { options->logDirectory = value; },
         "The directory that holds qconsole.log (default: the log directory in fragtally.ini, "
         "else the folder that detect lists first)")
      ->type_name("");
  sub->add_option_function<std::string>(
         "--player", [options](const std::string& value) { options->player = value; },
         "The player whose view the report shows and whose totals a parse rebuilds (default: "
         "the player name in fragtally.ini, else the name in the game's config, else "
         "\"Player\")")
      ->type_name("NAME");
  sub->add_flag("--no-open", options->noOpen,
                "Update the report and say where its first page is, without opening a browser");
  return {sub, [&context, options] { return RunOpen(context, *options); }};
}

}  // namespace fragtally::cli
