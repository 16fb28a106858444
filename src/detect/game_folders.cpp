#include "detect/game_folders.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <tuple>

#include "common/file_system.h"
#include "detect/player_name.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLogFile = "qconsole.log";
constexpr const char* kConfigFile = "q3config.cfg";

// An engine's home: the folder its mod folders' logs are in and the folder
// their configs are in (the same in the classic layouts).
struct EngineHome {
  std::string dataRoot;
  std::string configRoot;
};

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
  return path;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder + kPathSeparator + name;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Where the engines look, from code/sys/sys_unix.c of each:
// ioquake3 today: data under $XDG_DATA_HOME/Quake3, config under
// $XDG_CONFIG_HOME/Quake3; its Flatpak the same inside its own app folder;
// ioquake3 before the XDG layout and the original game: ~/.q3a;
// OpenArena: $XDG_DATA_HOME/OpenArena, linked to and from ~/.openarena.
std::vector<EngineHome> EngineHomesOf(const EngineHomes& homes) {
  std::vector<EngineHome> engines;
  if (!homes.dataHome.empty() && !homes.configHome.empty()) {
    engines.push_back({Join(homes.dataHome, "Quake3"), Join(homes.configHome, "Quake3")});
  }
  if (!homes.home.empty()) {
    const std::string flatpak = Join(homes.home, ".var/app/org.ioquake3.ioquake3");
    engines.push_back({Join(flatpak, "data/Quake3"), Join(flatpak, "config/Quake3")});
    engines.push_back({Join(homes.home, ".q3a"), Join(homes.home, ".q3a")});
    engines.push_back({Join(homes.home, ".openarena"), Join(homes.home, ".openarena")});
  }
  if (!homes.dataHome.empty()) {
    const std::string openArena = Join(homes.dataHome, "OpenArena");
    engines.push_back({openArena, openArena});
  }
  return engines;
}

// The names of the folders in root; none when root cannot be read.
void AddSubfolders(const std::string& root, std::set<std::string>& names) {
  std::error_code error;
  fs::directory_iterator it(root, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    if (fs::is_directory(it->path(), ignored)) names.insert(it->path().filename().string());
  }
}

bool IsRegularFile(const std::string& path, FileInfo* info) {
  const Result<FileInfo> found = InfoOfPath(path, StatusCode::kIoError);
  if (!found.ok() || !found->regular) return false;
  *info = *found;
  return true;
}

// The player's name and the logging setting from the config.
void ReadConfig(const std::string& configPath, GameFolder& folder) {
  const Result<std::string> text = ReadWholeFile(configPath, StatusCode::kIoError);
  if (!text.ok()) return;
  folder.loggingOn = ConfiguredLogging(*text);
  const std::optional<std::string> configured = ConfiguredName(*text);
  if (configured) folder.playerName = ObituaryName(*configured);
}

// The highest-numbered qconsoleNNN.log in folder, the name a parse gave the
// log last.
std::optional<std::string> NewestMovedLog(const std::string& folder) {
  std::optional<std::string> newest;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // qconsole, three digits, .log
    if (name.size() != 15 || name.compare(0, 8, "qconsole") != 0 ||
        name.compare(11, 4, ".log") != 0) {
      continue;
    }
    const bool digits = std::all_of(name.begin() + 8, name.begin() + 11,
                                    [](char ch) { return ch >= '0' && ch <= '9'; });
    FileInfo info;
    if (!digits || !IsRegularFile(it->path().string(), &info)) continue;
    if (!newest || name > *newest) newest = name;
  }
  return newest;
}

// The same folder, however it was reached.
std::string SameFolderKey(const std::string& path) {
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(path, error);
  return error ? path : resolved.string();
}

bool NewestLogFirst(const GameFolder& a, const GameFolder& b) {
  if (a.log.has_value() != b.log.has_value()) return a.log.has_value();
  if (a.movedLog.has_value() != b.movedLog.has_value()) return a.movedLog.has_value();
  if (a.log && (a.log->modifiedSeconds != b.log->modifiedSeconds ||
                a.log->modifiedNanoseconds != b.log->modifiedNanoseconds)) {
    return std::tie(a.log->modifiedSeconds, a.log->modifiedNanoseconds) >
           std::tie(b.log->modifiedSeconds, b.log->modifiedNanoseconds);
  }
  return std::tie(a.logFolder, a.configFolder) < std::tie(b.logFolder, b.configFolder);
}

}  // namespace

EngineHomes HomesFromEnvironment() {
  EngineHomes homes;
  homes.home = WithoutTrailingSeparators(Environment("HOME"));
  homes.dataHome = WithoutTrailingSeparators(Environment("XDG_DATA_HOME"));
  homes.configHome = WithoutTrailingSeparators(Environment("XDG_CONFIG_HOME"));
  if (homes.dataHome.empty() && !homes.home.empty())
    homes.dataHome = Join(homes.home, ".local/share");
  if (homes.configHome.empty() && !homes.home.empty())
    homes.configHome = Join(homes.home, ".config");
  return homes;
}

EngineHomes HomesUnder(const std::string& home) {
  EngineHomes homes;
  homes.home = WithoutTrailingSeparators(home);
  if (homes.home.empty()) return homes;
  homes.dataHome = Join(homes.home, ".local/share");
  homes.configHome = Join(homes.home, ".config");
  return homes;
}

std::vector<GameFolder> FindGameFolders(const EngineHomes& homes) {
  std::vector<GameFolder> found;
  std::set<std::pair<std::string, std::string>> seen;
  for (const EngineHome& engine : EngineHomesOf(homes)) {
    std::set<std::string> mods;
    AddSubfolders(engine.dataRoot, mods);
    if (engine.configRoot != engine.dataRoot) AddSubfolders(engine.configRoot, mods);
    for (const std::string& mod : mods) {
      GameFolder folder;
      folder.logFolder = Join(engine.dataRoot, mod);
      folder.configFolder = Join(engine.configRoot, mod);
      FileInfo info;
      if (IsRegularFile(Join(folder.logFolder, kLogFile), &info)) {
        folder.log = LogFileFacts{info.size, info.modifiedS, info.modifiedNs};
      }
      folder.movedLog = NewestMovedLog(folder.logFolder);
      const std::string configPath = Join(folder.configFolder, kConfigFile);
      const bool hasConfig = IsRegularFile(configPath, &info);
      if (!folder.log && !folder.movedLog && !hasConfig) continue;
      if (!seen.emplace(SameFolderKey(folder.logFolder), SameFolderKey(folder.configFolder))
               .second) {
        continue;
      }
      if (hasConfig) ReadConfig(configPath, folder);
      found.push_back(std::move(folder));
    }
  }
  std::sort(found.begin(), found.end(), NewestLogFirst);
  return found;
}

}  // namespace fragtally
