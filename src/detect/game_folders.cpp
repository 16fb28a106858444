/*
 * Gathers the homes an engine may use, from the environment or the Windows registry, and turns
 * them into a sorted list of mod folders. EngineHomesOf expands the homes into pairs of data and
 * config roots; FindGameFolders lists the subfolders of both, looks in each for a log, a moved log
 * and a config, and drops folders already seen under another path. An empty string stands for an
 * unknown home throughout and must be tested before a path is joined to it. Whatever cannot be
 * read leaves a gap in the answer and is not reported as an error.
 */
#include "detect/game_folders.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <tuple>

#include "common/file_system.h"
#include "common/process.h"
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

#ifdef _WIN32
constexpr char kJoin = '\\';
#else
constexpr char kJoin = kPathSeparator;
#endif

// Stops at one character, so "/" stays the root and does not become "", which callers take for an
// unset place.
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) path.pop_back();
  return path;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder + kJoin + name;
}

// Paths are UTF-8 in the program, whatever the system's code page.
fs::path FsPath(const std::string& path) {
  // The char8_t string marks the bytes as UTF-8; a plain std::string would be read in the system's
  // code page on Windows.
  return fs::path(std::u8string(path.begin(), path.end()));
}

std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class RealPlaces final : public SystemPlaces {
 public:
  std::string Environment(const std::string& name) const override { return EnvironmentText(name); }
  std::string Registry(RegistryHive hive, const std::string& key,
                       const std::string& value) const override {
    return RegistryText(hive, key, value);
  }
};

// ---- Steam's list of library folders (Valve's KeyValues text) ------------

struct VdfReader {
  std::string_view text;
  std::size_t at = 0;

  enum class Kind { kString, kOpen, kClose, kEnd };

  // Takes one token and moves past it. word holds text only when kString is returned, so callers
  // check the kind first. The quoted text "D:\\Games" in the file gives D:\Games, and once kEnd is
  // returned every later call returns it too.
  Kind Next(std::string& word) {
    for (;;) {
      while (at < text.size() && static_cast<unsigned char>(text[at]) <= ' ') ++at;
      if (at + 1 < text.size() && text[at] == '/' && text[at + 1] == '/') {
        while (at < text.size() && text[at] != '\n') ++at;
        continue;
      }
      break;
    }
    if (at >= text.size()) return Kind::kEnd;
    const char c = text[at];
    if (c == '{' || c == '}') {
      ++at;
      return c == '{' ? Kind::kOpen : Kind::kClose;
    }
    word.clear();
    if (c == '"') {
      for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) {
          const char escaped = text[++at];
          word += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        } else {
          word += text[at];
        }
      }
      if (at >= text.size()) return Kind::kEnd;  // cut off inside the string
      ++at;                                      // the closing quote
    } else {
      // The first character here is no blank, brace or quote, so at least one is consumed and a
      // caller's loop moves forward.
      while (at < text.size() && static_cast<unsigned char>(text[at]) > ' ' && text[at] != '{' &&
             text[at] != '}' && text[at] != '"') {
        word += text[at++];
      }
    }
    return Kind::kString;
  }
};

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for a negative char, which a UTF-8 byte can be; hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool AllDigits(const std::string& word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Skips a block whose '{' was read.
void SkipBlock(VdfReader& reader) {
  std::string word;
  // Depth starts at 1 for the brace the caller read. Text that ends early stops the loop as well,
  // and the caller then meets kEnd on its next read.
  for (int depth = 1; depth > 0;) {
    const VdfReader::Kind kind = reader.Next(word);
    if (kind == VdfReader::Kind::kEnd) return;
    if (kind == VdfReader::Kind::kOpen) ++depth;
    if (kind == VdfReader::Kind::kClose) --depth;
  }
}

// Where the engines look, from code/sys/sys_unix.c of each:
// ioquake3 today: data under $XDG_DATA_HOME/Quake3, config under
// $XDG_CONFIG_HOME/Quake3; its Flatpak the same inside its own app folder;
// ioquake3 before the XDG layout and the original game: ~/.q3a;
// OpenArena: $XDG_DATA_HOME/OpenArena, linked to and from ~/.openarena.
std::vector<EngineHome> EngineHomesOf(const EngineHomes& homes) {
  // The order matters when one folder is reached through two homes: FindGameFolders keeps the
  // paths of the first.
  std::vector<EngineHome> engines;
  // Both are needed: joined to an empty home, the path would start at the file system's root.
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
  // Windows, from code/sys/sys_win32.c (ioquake3, OpenArena) and
  // code/win32/win_shared.c (Quake3e): one folder for data and config.
  if (!homes.appData.empty()) {
    for (const char* name : {"Quake3", "OpenArena"}) {
      const std::string home = Join(homes.appData, name);
      engines.push_back({home, home});
    }
  }
  for (const std::string& folder : homes.installFolders) engines.push_back({folder, folder});
  return engines;
}

// The names of the folders in root; none when root cannot be read.
void AddSubfolders(const std::string& root, std::set<std::string>& names) {
  std::error_code error;
  // With an error code given, a missing or unreadable root sets error instead of throwing, and the
  // loop below never starts.
  fs::directory_iterator it(FsPath(root), error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    // A separate error code, so an entry that cannot be examined is left out without ending the
    // listing. is_directory follows links, so a linked mod folder counts.
    std::error_code ignored;
    if (fs::is_directory(it->path(), ignored)) names.insert(Utf8Of(it->path().filename()));
  }
}

// *info is written only when the answer is true; a caller may reuse one variable for several
// files.
bool IsRegularFile(const std::string& path, FileInfo* info) {
  const Result<FileInfo> found = InfoOfPath(path, StatusCode::kIoError);
  if (!found.ok() || !found->regular) return false;
  *info = *found;
  return true;
}

// The player's name and the logging setting from the config.
void ReadConfig(const std::string& configPath, GameFolder& folder) {
  // A config that cannot be read leaves the name and the logging setting unset; the folder is
  // still listed.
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
  for (fs::directory_iterator it(FsPath(folder), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = Utf8Of(it->path().filename());
    // qconsole, three digits, .log
    if (name.size() != 15 || name.compare(0, 8, "qconsole") != 0 ||
        name.compare(11, 4, ".log") != 0) {
      continue;
    }
    // The length check above makes these positions valid: 8 letters, 3 digits and 4 for ".log" are
    // the 15 characters of qconsole007.log.
    const bool digits = std::all_of(name.begin() + 8, name.begin() + 11,
                                    [](char ch) { return ch >= '0' && ch <= '9'; });
    FileInfo info;
    if (!digits || !IsRegularFile(Utf8Of(it->path()), &info)) continue;
    // The digits are equally many, so text order is number order: qconsole012.log comes after
    // qconsole009.log.
    if (!newest || name > *newest) newest = name;
  }
  return newest;
}

// The same folder, however it was reached.
std::string SameFolderKey(const std::string& path) {
  std::error_code error;
  // The weak form accepts a path whose last parts do not exist, as when an engine has a data
  // folder for a mod but no config folder. On an error the path itself serves as the key.
  const fs::path resolved = fs::weakly_canonical(FsPath(path), error);
  return error ? path : Utf8Of(resolved);
}

bool NewestLogFirst(const GameFolder& a, const GameFolder& b) {
  // From here on both folders have a log or neither has, which is why testing a.log alone is
  // enough before b.log is read below.
  if (a.log.has_value() != b.log.has_value()) return a.log.has_value();
  if (a.movedLog.has_value() != b.movedLog.has_value()) return a.movedLog.has_value();
  if (a.log && (a.log->modifiedSeconds != b.log->modifiedSeconds ||
                a.log->modifiedNanoseconds != b.log->modifiedNanoseconds)) {
    return std::tie(a.log->modifiedSeconds, a.log->modifiedNanoseconds) >
           std::tie(b.log->modifiedSeconds, b.log->modifiedNanoseconds);
  }
  // The paths settle what is left, so the order does not depend on how the folders were found.
  return std::tie(a.logFolder, a.configFolder) < std::tie(b.logFolder, b.configFolder);
}

}  // namespace

const SystemPlaces& RealSystemPlaces() {
  // Built on the first call and kept until the program ends, so the reference may be held.
  static const RealPlaces places;
  return places;
}

std::vector<std::string> SteamLibraryFolders(std::string_view vdf) {
  std::vector<std::string> folders;
  // Traced on "libraryfolders" { "0" { "path" "/a" "apps" { "2200" "1" } } "1" "/b" }: key 0 opens
  // a block whose path gives /a, the apps block is skipped, and key 1 with a plain value gives /b.
  // Malformed text ends the reading, and the folders found up to there are returned.
  VdfReader reader{vdf};
  std::string word;
  // "libraryfolders" { ... }, its name in any letter case.
  if (reader.Next(word) != VdfReader::Kind::kString || !SameLetters(word, "libraryfolders") ||
      reader.Next(word) != VdfReader::Kind::kOpen) {
    return folders;
  }
  for (;;) {
    std::string key;
    if (reader.Next(key) != VdfReader::Kind::kString) break;
    const VdfReader::Kind kind = reader.Next(word);
    if (kind == VdfReader::Kind::kString) {
      // Keys that are not numbers hold other settings here, so their values are passed over.
      if (AllDigits(key)) folders.push_back(word);  // the older layout
      continue;
    }
    if (kind != VdfReader::Kind::kOpen) break;
    // One library: its "path", the rest (label, apps, ...) passed over.
    for (;;) {
      std::string name;
      const VdfReader::Kind inner = reader.Next(name);
      // A closing brace ends this library. The end of the text leaves by the same way, and the
      // outer loop stops on its next read.
      if (inner != VdfReader::Kind::kString) break;
      const VdfReader::Kind value = reader.Next(word);
      if (value == VdfReader::Kind::kOpen) {
        // The nested block must be consumed whole, or its closing brace would be taken for the
        // library's own.
        SkipBlock(reader);
      } else if (value == VdfReader::Kind::kString) {
        if (SameLetters(name, "path") && AllDigits(key)) folders.push_back(word);
      } else {
        // A name followed by a brace or by nothing has no value; the structure is lost from here
        // on.
        return folders;
      }
    }
  }
  return folders;
}

namespace {

// A path as this system writes it: Steam keeps its own path with '/' on Windows.
std::string NativeSeparators(std::string path) {
  for (char& c : path) {
    if (IsPathSeparator(c)) c = kJoin;
  }
  return path;
}

}  // namespace

EngineHomes WindowsHomes(const SystemPlaces& places) {
  // home, dataHome and configHome stay empty, so EngineHomesOf yields only the roots from appData
  // and installFolders.
  EngineHomes homes;
  homes.appData = WithoutTrailingSeparators(places.Environment("APPDATA"));
  std::vector<std::string>& folders = homes.installFolders;
  const auto add = [&folders](const std::string& folder) {
    // Separators are made alike before the comparison, so C:/Games/Q3/ and c:\games\q3 count as
    // one folder, kept in the spelling that came first.
    const std::string plain = NativeSeparators(WithoutTrailingSeparators(folder));
    // A missing registry value arrives as "" and is dropped here, so callers need not test for it.
    if (plain.empty()) return;
    for (const std::string& known : folders) {
      if (SameLetters(known, plain)) return;
    }
    folders.push_back(plain);
  };
  // Steam: the game's own uninstall entry, then every library of the Steam
  // the user runs (its registry path, and libraryfolders.vdf for the rest).
  add(places.Registry(RegistryHive::kLocalMachine,
                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 2200",
                      "InstallLocation"));
  std::string steam =
      places.Registry(RegistryHive::kCurrentUser, "Software\\Valve\\Steam", "SteamPath");
  if (steam.empty()) {
    steam = places.Registry(RegistryHive::kCurrentUser, "Software\\Valve\\Steam", "InstallPath");
  }
  if (!steam.empty()) {
    steam = NativeSeparators(WithoutTrailingSeparators(steam));
    // Steam's own folder is listed even when the file cannot be read. If the file names it again,
    // add drops the second one.
    std::vector<std::string> libraries{steam};
    const Result<std::string> vdf =
        ReadWholeFile(Join(Join(steam, "steamapps"), "libraryfolders.vdf"), StatusCode::kIoError);
    if (vdf.ok()) {
      for (std::string& library : SteamLibraryFolders(*vdf)) libraries.push_back(library);
    }
    for (const std::string& library : libraries) {
      // Nothing checks that the folder exists; one that does not simply yields no mod folders
      // later.
      add(Join(Join(Join(WithoutTrailingSeparators(library), "steamapps"), "common"),
               "Quake 3 Arena"));
    }
  }
  // GOG, as ioquake3 finds it.
  add(places.Registry(RegistryHive::kLocalMachine, "SOFTWARE\\GOG.com\\Games\\1441704920", "PATH"));
  // The Microsoft Store's copy, as ioquake3 finds it; the retail installer's
  // default folder.
  for (const char* programFiles : {"ProgramFiles", "ProgramFiles(x86)"}) {
    const std::string root = WithoutTrailingSeparators(places.Environment(programFiles));
    // Without this an unset variable would give a path from the root of the current drive.
    if (root.empty()) continue;
    add(Join(Join(Join(root, "ModifiableWindowsApps"), "Quake 3"), "EN"));
    add(Join(root, "Quake III Arena"));
  }
  return homes;
}

EngineHomes HomesFromEnvironment() {
#ifdef _WIN32
  return WindowsHomes(RealSystemPlaces());
#else
  const auto Environment = [](const char* name) { return RealSystemPlaces().Environment(name); };
  EngineHomes homes;
  homes.home = WithoutTrailingSeparators(Environment("HOME"));
  homes.dataHome = WithoutTrailingSeparators(Environment("XDG_DATA_HOME"));
  homes.configHome = WithoutTrailingSeparators(Environment("XDG_CONFIG_HOME"));
  // The default needs a known HOME. Without one the field stays empty and EngineHomesOf leaves out
  // the places built on it.
  if (homes.dataHome.empty() && !homes.home.empty())
    homes.dataHome = Join(homes.home, ".local/share");
  if (homes.configHome.empty() && !homes.home.empty())
    homes.configHome = Join(homes.home, ".config");
  return homes;
#endif
}

EngineHomes HomesUnder(const std::string& home) {
  EngineHomes homes;
  homes.home = WithoutTrailingSeparators(home);
  // Stops before the defaults below would become /.local/share and /.config.
  if (homes.home.empty()) return homes;
  homes.dataHome = Join(homes.home, ".local/share");
  homes.configHome = Join(homes.home, ".config");
  return homes;
}

std::vector<GameFolder> FindGameFolders(const EngineHomes& homes) {
  std::vector<GameFolder> found;
  std::set<std::pair<std::string, std::string>> seen;
  for (const EngineHome& engine : EngineHomesOf(homes)) {
    // Names from both roots, each once: a mod with only a config is found as well as one with only
    // a log.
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
      // Most checks are over by now, and folders holding none of the three files leave before
      // their paths are resolved.
      if (!folder.log && !folder.movedLog && !hasConfig) continue;
      // Log and config folder form the key together, so two engines sharing one but not the other
      // stay two candidates. If ~/.openarena links to the OpenArena data folder, both give the
      // same key and the second is dropped.
      if (!seen.emplace(SameFolderKey(folder.logFolder), SameFolderKey(folder.configFolder))
               .second) {
        continue;
      }
      // Read after the duplicate check, so a config reached twice is parsed once.
      if (hasConfig) ReadConfig(configPath, folder);
      found.push_back(std::move(folder));
    }
  }
  std::sort(found.begin(), found.end(), NewestLogFirst);
  return found;
}

}  // namespace fragtally
