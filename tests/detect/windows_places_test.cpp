// Where detect looks on Windows, from a feigned environment and registry over
// a temporary tree, so the path logic runs on every system; and Steam's list
// of library folders read from fixtures of both its layouts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/file_system.h"
#include "detect/game_folders.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class FakePlaces final : public SystemPlaces {
 public:
  std::map<std::string, std::string> environment;
  std::map<std::tuple<RegistryHive, std::string, std::string>, std::string> registry;

  std::string Environment(const std::string& name) const override {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
  }
  std::string Registry(RegistryHive hive, const std::string& key,
                       const std::string& value) const override {
    const auto found = registry.find({hive, key, value});
    return found == registry.end() ? std::string() : found->second;
  }
};

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

void Put(const fs::path& file, const std::string& bytes = "x\n") {
  fs::create_directories(file.parent_path());
  testing::WriteFileBytes(file, bytes);
}

// A Steam folder's libraryfolders.vdf as current Steam writes it: one block
// per library, backslashes doubled, with blocks of its own inside.
constexpr const char* kLibraryFolders = R"("libraryfolders"
{
	"0"
	{
		"path"		"C:\\Program Files (x86)\\Steam"
		"label"		""
		"contentid"		"4711"
		"apps"
		{
			"228980"		"0"
		}
	}
	"1"
	{
		"path"		"D:\\Spiele \"Steam\""
		"label"		"Games"
		"apps"
		{
			"2200"		"492234761"
		}
	}
}
)";

// The older layout: a numbered key per library, beside other facts.
constexpr const char* kOldLibraryFolders = R"("LibraryFolders"
{
	"TimeNextStatsReport"		"1700000000"
	"ContentStatsID"		"-123"
	// a comment
	"1"		"E:\\SteamLibrary"
	"2"		"F:\\Games\\Steam"
}
)";

TEST(SteamLibraryFolders, ReadsBothLayouts) {
  EXPECT_THAT(SteamLibraryFolders(kLibraryFolders),
              ElementsAre("C:\\Program Files (x86)\\Steam", "D:\\Spiele \"Steam\""));
  EXPECT_THAT(SteamLibraryFolders(kOldLibraryFolders),
              ElementsAre("E:\\SteamLibrary", "F:\\Games\\Steam"));
}

TEST(SteamLibraryFolders, DamagedOrForeignTextGivesWhatItCan) {
  EXPECT_TRUE(SteamLibraryFolders("").empty());
  EXPECT_TRUE(SteamLibraryFolders("\"other\" { \"1\" \"C:\\\\x\" }").empty());
  // Cut off inside the second library: the first stays.
  const std::string cut(kLibraryFolders, std::string(kLibraryFolders).find("\"label\"\t\t\"Games"));
  EXPECT_THAT(SteamLibraryFolders(cut),
              ElementsAre("C:\\Program Files (x86)\\Steam", "D:\\Spiele \"Steam\""));
  EXPECT_THAT(SteamLibraryFolders("\"libraryfolders\" { \"0\" { \"path\" \"G:\\\\L"),
              ElementsAre());
}

class WindowsHomesTest : public ::testing::Test {
 protected:
  TempDir dir_;
  FakePlaces places_;
  std::string root_ = Utf8(dir_.path());

  // The folder root_/names..., joined as the program joins on this system.
  std::string Under(std::initializer_list<std::string> names) const {
    std::string path = root_;
    for (const std::string& name : names) path = JoinPath(path, name);
    return path;
  }
};

TEST_F(WindowsHomesTest, NothingToldFindsNothing) {
  const EngineHomes homes = WindowsHomes(places_);
  EXPECT_TRUE(homes.appData.empty());
  EXPECT_TRUE(homes.installFolders.empty());
  EXPECT_TRUE(homes.home.empty());
  EXPECT_TRUE(FindGameFolders(homes).empty());
}

TEST_F(WindowsHomesTest, FindsTheEnginesHomesAndEveryInstalledCopy) {
  // The user's roaming folder: ioquake3 with a mod, OpenArena.
  places_.environment["APPDATA"] = Under({"Roaming"});
  Put(dir_.path() / "Roaming/Quake3/baseq3/qconsole.log");
  Put(dir_.path() / "Roaming/Quake3/cpma/q3config.cfg", "seta name \"Visor\"\n");
  Put(dir_.path() / "Roaming/OpenArena/baseoa/qconsole.log");
  // Steam: its own folder from the registry (as Steam writes it, with '/'),
  // a second library from its libraryfolders.vdf, the game in the second.
  places_.registry[{RegistryHive::kCurrentUser, "Software\\Valve\\Steam", "SteamPath"}] =
      root_ + "/Steam/";
  std::string vdf = "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"";
  for (const char c : Under({"Steam"})) vdf += c == '\\' ? std::string("\\\\") : std::string(1, c);
  vdf += "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"";
  for (const char c : Under({"Library 2"}))
    vdf += c == '\\' ? std::string("\\\\") : std::string(1, c);
  vdf += "\"\n\t}\n}\n";
  Put(dir_.path() / "Steam/steamapps/libraryfolders.vdf", vdf);
  const fs::path steamGame = dir_.path() / "Library 2/steamapps/common/Quake 3 Arena";
  Put(steamGame / "baseq3/qconsole.log");
  Put(steamGame / "osp/q3config.cfg");
  fs::create_directories(steamGame / "Docs");  // no log, no config: no candidate
  // GOG's copy from its registry entry; the retail copy in its default folder.
  places_.registry[{RegistryHive::kLocalMachine, "SOFTWARE\\GOG.com\\Games\\1441704920", "PATH"}] =
      Under({"GOG Games", "Quake III Arena"});
  Put(dir_.path() / "GOG Games/Quake III Arena/baseq3/qconsole.log");
  places_.environment["ProgramFiles(x86)"] = Under({"Program Files (x86)"});
  Put(dir_.path() / "Program Files (x86)/Quake III Arena/missionpack/qconsole.log");

  const EngineHomes homes = WindowsHomes(places_);
  EXPECT_EQ(homes.appData, Under({"Roaming"}));
  std::vector<std::string> found;
  for (const GameFolder& folder : FindGameFolders(homes)) {
    EXPECT_EQ(folder.logFolder, folder.configFolder);
    found.push_back(folder.logFolder);
    if (folder.logFolder == JoinPath(Under({"Roaming", "Quake3"}), "cpma")) {
      EXPECT_EQ(folder.playerName, "Visor");
    }
  }
  const auto join = [](const std::string& folder, const std::string& name) {
    return JoinPath(folder, name);
  };
  const std::string library =
      join(join(join(Under({"Library 2"}), "steamapps"), "common"), "Quake 3 Arena");
  EXPECT_THAT(found,
              UnorderedElementsAre(
                  join(Under({"Roaming", "Quake3"}), "baseq3"),
                  join(Under({"Roaming", "Quake3"}), "cpma"),
                  join(Under({"Roaming", "OpenArena"}), "baseoa"), join(library, "baseq3"),
                  join(library, "osp"), join(Under({"GOG Games", "Quake III Arena"}), "baseq3"),
                  join(Under({"Program Files (x86)", "Quake III Arena"}), "missionpack")));
}

TEST_F(WindowsHomesTest, EachInstallationFolderOnceInTheOrderLookedAt) {
  const std::string steamApp = Under({"SteamApp"});
  places_.registry[{RegistryHive::kLocalMachine,
                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 2200",
                    "InstallLocation"}] = steamApp;
  places_.registry[{RegistryHive::kCurrentUser, "Software\\Valve\\Steam", "InstallPath"}] =
      Under({"Steam"});
  places_.registry[{RegistryHive::kLocalMachine, "SOFTWARE\\GOG.com\\Games\\1441704920", "PATH"}] =
      steamApp + "/";  // the same folder again, told another way
  places_.environment["ProgramFiles"] = Under({"PF"});
  const EngineHomes homes = WindowsHomes(places_);
  const auto join = [](const std::string& folder, const std::string& name) {
    return JoinPath(folder, name);
  };
  EXPECT_THAT(
      homes.installFolders,
      ElementsAre(steamApp,
                  join(join(join(Under({"Steam"}), "steamapps"), "common"), "Quake 3 Arena"),
                  join(join(join(Under({"PF"}), "ModifiableWindowsApps"), "Quake 3"), "EN"),
                  join(Under({"PF"}), "Quake III Arena")));
}

}  // namespace
}  // namespace fragtally
