#pragma once
// Finding the game: the folders where the game's engines on this system keep
// qconsole.log and q3config.cfg, one candidate per engine and mod folder
// (docs/detect.md lists every place looked at and where the engines say so).
// Display-free: the setup dialog's list of found folders and
// `fragtally-cli detect` both show FindGameFolders' answer as it stands.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/process.h"

namespace fragtally {

// The homes an engine derives its folders from.
struct EngineHomes {
  std::string home;        // $HOME
  std::string dataHome;    // $XDG_DATA_HOME, else home/.local/share
  std::string configHome;  // $XDG_CONFIG_HOME, else home/.config
  // On Windows: %APPDATA%, the home of ioquake3, OpenArena and Quake3e with
  // profiles; and the game's installation folders (retail, Steam, GOG,
  // Microsoft Store), where the original game and a portable Quake3e beside
  // its program keep their mod folders.
  std::string appData;
  std::vector<std::string> installFolders;
};

// What the system tells about where things are: its environment and, on
// Windows, its registry. The real one asks the system (common/process.h);
// tests give their own.
class SystemPlaces {
 public:
  virtual ~SystemPlaces() = default;
  // "" when unset.
  virtual std::string Environment(const std::string& name) const = 0;
  // "" when missing.
  virtual std::string Registry(RegistryHive hive, const std::string& key,
                               const std::string& value) const = 0;
};

const SystemPlaces& RealSystemPlaces();

// The homes of this process's environment, as the engines read them: the
// Linux layouts on POSIX systems, WindowsHomes(RealSystemPlaces()) on Windows.
EngineHomes HomesFromEnvironment();

// The Windows homes and installation folders that places tell of (docs/detect.md).
EngineHomes WindowsHomes(const SystemPlaces& places);

// The library folders a Steam libraryfolders.vdf lists, in its order (both
// the current layout, one block with a "path" per library, and the older
// one, a numbered key per library's path).
std::vector<std::string> SteamLibraryFolders(std::string_view vdf);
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
