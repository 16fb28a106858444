#pragma once
// Finding the game: the folders where the game's engines on this system keep
// qconsole.log and q3config.cfg, one candidate per engine and mod folder
// (docs/detect.md lists every place looked at and where the engines say so).
// Display-free: the setup dialog's list of found folders and
// `fragtally-cli detect` both show FindGameFolders' answer as it stands.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fragtally {

// The homes an engine derives its folders from.
struct EngineHomes {
  std::string home;        // $HOME
  std::string dataHome;    // $XDG_DATA_HOME, else home/.local/share
  std::string configHome;  // $XDG_CONFIG_HOME, else home/.config
};

// The homes of this process's environment, as the engines read them.
EngineHomes HomesFromEnvironment();
// home standing for $HOME, the XDG homes at their defaults under it.
EngineHomes HomesUnder(const std::string& home);

struct LogFileFacts {
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;  // since 1970-01-01 UTC
  std::int64_t modifiedNanoseconds = 0;
};

// One engine's mod folder: where it writes its log and where it keeps its
// config (the same folder in the classic layouts).
struct GameFolder {
  std::string logFolder;
  std::string configFolder;
  std::optional<LogFileFacts> log;        // qconsole.log in logFolder
  std::optional<std::string> playerName;  // from configFolder's q3config.cfg, as the log shows it
  // The newest log fragtally moved aside in logFolder (qconsoleNNN.log, the
  // highest number), when there is one: the game logs there, and writes a
  // new qconsole.log when it next runs.
  std::optional<std::string> movedLog;
  // What the config's logfile variable says: on (not 0), off, or nothing.
  std::optional<bool> loggingOn;
};

// Every mod folder of every engine's home that holds a qconsole.log or a
// q3config.cfg: those with a log first, the newest log first, then those
// with a log moved aside, then the others; ties by log folder, then by config folder. A folder reached twice
// (through a link) is given once. A folder that cannot be read is passed over.
std::vector<GameFolder> FindGameFolders(const EngineHomes& homes);

}  // namespace fragtally
