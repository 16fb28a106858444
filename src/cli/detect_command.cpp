// fragtally-cli detect [--home DIR]: where the game keeps its log and config
// on this system, and the player's name as the log will show it.

#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "common/process.h"
#include "detect/game_folders.h"

namespace fragtally::cli {
namespace {

struct DetectOptions {
  std::optional<std::string> home;
};

// A field of a TAB-separated line: TAB, LF and backslash written as \t, \n, \\.
std::string Field(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    if (ch == '\t') {
      out += "\\t";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\\') {
      out += "\\\\";
    } else {
      out += ch;
    }
  }
  return out;
}

std::string UtcTime(std::int64_t seconds) {
  std::tm parts{};
  if (!UtcCalendar(seconds, &parts)) return "-";
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) return "-";
  return text;
}

std::string Line(const GameFolder& folder) {
  std::string line = Field(folder.logFolder);
  line += '\t';
  line += folder.log ? std::to_string(folder.log->size) : "-";
  line += '\t';
  line += folder.log ? UtcTime(folder.log->modifiedSeconds) : "-";
  line += '\t';
  line += folder.playerName ? Field(*folder.playerName) : "-";
  line += '\t';
  line += folder.movedLog ? Field(*folder.movedLog) : "-";
  line += '\t';
  // The config's word when it has one; a log, here or moved aside, shows
  // that the game logs.
  line += folder.loggingOn ? (*folder.loggingOn ? "on" : "off")
                           : (folder.log || folder.movedLog ? "on" : "-");
  line += '\n';
  return line;
}

int RunDetect(const DetectOptions& options) {
  const EngineHomes homes = options.home ? HomesUnder(*options.home) : HomesFromEnvironment();
  const std::vector<GameFolder> folders = FindGameFolders(homes);
  bool anyLog = false;
  std::string out;
  for (const GameFolder& folder : folders) {
    out += Line(folder);
    anyLog = anyLog || folder.log.has_value() || folder.movedLog.has_value();
  }
  std::cout << out;
  std::cout.flush();
  if (!std::cout) {
    return Fail(Status::Error(StatusCode::kIoError, "standard output could not be written"));
  }
  if (!anyLog) {
    std::cerr << "fragtally-cli: no qconsole.log found; the game writes one when started with "
                 "+set logfile 2, or with the line seta logfile \"2\" in its q3config.cfg\n";
    return kExitNoLogFile;
  }
  return kExitOk;
}

}  // namespace

Command AddDetectCommand(CLI::App& app, Context& /*context*/) {
  auto options = std::make_shared<DetectOptions>();
  CLI::App* sub = app.add_subcommand(
      "detect",
      "List the folders where the game keeps qconsole.log and q3config.cfg, the newest log "
      "first: log folder, log size, log time (UTC), player name, the log last moved aside by a "
      "parse and whether the game logs there, TAB-separated.");
  sub->add_option_function<std::string>(
         "--home", [options](const std::string& value) { options->home = value; },
         "Look under DIR as the home folder, with the XDG folders at their defaults under it")
      ->type_name("DIR");
  return {sub, [options] { return RunDetect(*options); }};
}

}  // namespace fragtally::cli
