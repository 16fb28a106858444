// Finding the game's folders in fake homes built by each test.

#include "detect/game_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Writes a file (and its folders) with a modification time of `minutes` past
// a fixed moment, so that the order by age is known.
void File(const fs::path& path, std::string_view bytes = "", int minutes = 0) {
  // The folders come first, since a file cannot be created in a folder that does not exist.
  fs::create_directories(path.parent_path());
  WriteFileBytes(path, bytes);
  // The clock is read anew on each call, so the base moves a little between files. The logs whose
  // order matters are at least five minutes apart, which outweighs that. Thirty days back keeps
  // every time in the past.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  fs::last_write_time(path, base + std::chrono::minutes(minutes));
}

// The name stands on the second line, so the reader has to get past another setting to find it.
std::string Config(std::string_view name) {
  return "seta sensitivity \"5\"\nseta name \"" + std::string(name) + "\"\n";
}

// What a test expects of one candidate: its log folder and config folder
// relative to the home, whether it has a log, its name.
struct Expected {
  std::string logFolder;
  std::string configFolder;  // "" for the same as logFolder
  bool hasLog = false;
  // Empty when there is no config or when the config sets no name, as distinct from a name that
  // cleans down to nothing.
  std::optional<std::string> name;
};

// One fake home: build fills the empty folder it is given, and found lists the candidates in the
// order the search must return them.
struct FolderCase {
  const char* name;
  std::function<void(const fs::path& home)> build;
  std::vector<Expected> found;
};

// The rows use paths relative to the home, because its real place is known only when the test
// runs.
const std::vector<FolderCase> kCases = {
    {"NothingAtAll", [](const fs::path&) {}, {}},
    {"AnEmptyEngineHome", [](const fs::path& h) { fs::create_directories(h / ".q3a/baseq3"); }, {}},
    {"OneModLogAndConfigTogether",
     [](const fs::path& h) {
       File(h / ".q3a/baseq3/qconsole.log", "logfile opened\n");
       File(h / ".q3a/baseq3/q3config.cfg", Config("Anarki"));
     },
     {{".q3a/baseq3", "", true, "Anarki"}}},
    {"SeveralModsTheNewestLogFirst",
     [](const fs::path& h) {
       // Folders with a log come first, the newest log leading: cpma at 20 minutes, baseq3 at 10,
       // arena at 5. Those with only a config follow, here in order of name and not of creation:
       // missionpack before osp.
       File(h / ".q3a/baseq3/qconsole.log", "a", 10);
       File(h / ".q3a/cpma/qconsole.log", "b", 20);
       File(h / ".q3a/osp/q3config.cfg", Config("Klesk"));
       File(h / ".q3a/arena/qconsole.log", "c", 5);
       File(h / ".q3a/missionpack/q3config.cfg", Config("Xaero"));
     },
     {{".q3a/cpma", "", true, std::nullopt},
      {".q3a/baseq3", "", true, std::nullopt},
      {".q3a/arena", "", true, std::nullopt},
      {".q3a/missionpack", "", false, "Xaero"},
      {".q3a/osp", "", false, "Klesk"}}},
    {"TheXdgAndTheClassicLayoutSideBySide",
     [](const fs::path& h) {
       // The XDG layout splits a mod over two trees, the log under .local/share and the config
       // under .config, and the two halves are paired by the mod's folder name. For cpma, which
       // has only a config, the expected log folder is the place its log would have, although that
       // folder does not exist.
       File(h / ".local/share/Quake3/baseq3/qconsole.log", "new", 30);
       File(h / ".config/Quake3/baseq3/q3config.cfg", Config("^1Xdg"));
       File(h / ".q3a/baseq3/qconsole.log", "old", 1);
       File(h / ".q3a/baseq3/q3config.cfg", Config("Classic"));
       // A mod that has only a config under XDG so far.
       File(h / ".config/Quake3/cpma/q3config.cfg", Config("Cpm"));
     },
     {{".local/share/Quake3/baseq3", ".config/Quake3/baseq3", true, "^1Xdg"},
      {".q3a/baseq3", "", true, "Classic"},
      {".local/share/Quake3/cpma", ".config/Quake3/cpma", false, "Cpm"}}},
    {"TheFlatpak",
     [](const fs::path& h) {
       // The Flatpak has data and config trees of its own below the app's folder, paired in the
       // same way as the XDG ones.
       const fs::path app = h / ".var/app/org.ioquake3.ioquake3";
       File(app / "data/Quake3/baseq3/qconsole.log", "x");
       File(app / "config/Quake3/baseq3/q3config.cfg", Config("Flat"));
     },
     {{".var/app/org.ioquake3.ioquake3/data/Quake3/baseq3",
       ".var/app/org.ioquake3.ioquake3/config/Quake3/baseq3", true, "Flat"}}},
    {"OpenArenaReachedTwiceThroughItsLinkIsGivenOnce",
     [](const fs::path& h) {
       File(h / ".local/share/OpenArena/baseoa/qconsole.log", "x");
       File(h / ".local/share/OpenArena/baseoa/q3config.cfg", Config("Sergei"));
       // Both paths now lead to one folder, and the candidate is expected under the .openarena
       // path. There the config lies beside the log, so the player's name is found too.
       fs::create_directory_symlink(h / ".local/share/OpenArena", h / ".openarena");
     },
     {{".openarena/baseoa", "", true, "Sergei"}}},
    {"AConfigWithoutAName",
     [](const fs::path& h) { File(h / ".q3a/baseq3/q3config.cfg", "seta model \"sarge\"\n"); },
     {{".q3a/baseq3", "", false, std::nullopt}}},
    {"NamesWithColourCodesAndSpaces",
     [](const fs::path& h) {
       // The leading spaces and the code ^0 are dropped, and the five spaces before ^4 shrink to
       // three. The other colour codes stay in the name.
       File(h / ".q3a/baseq3/q3config.cfg", Config("  ^1Big^0 Bad     ^4Wolf"));
       // Only codes and no text, so the name becomes UnnamedPlayer instead of staying empty.
       File(h / ".q3a/cpma/q3config.cfg", Config("^0^1"));
       // A tab inside a name is kept as it is.
       File(h / ".q3a/osp/q3config.cfg", Config("A\tTab"));
     },
     {{".q3a/baseq3", "", false, "^1Big Bad   ^4Wolf"},
      {".q3a/cpma", "", false, "UnnamedPlayer"},
      {".q3a/osp", "", false, "A\tTab"}}},
    {"UnreadableFoldersArePassedOver",
     [](const fs::path& h) {
       // A regular file takes the place of an engine home, so listing it as a folder fails.
       WriteFileBytes(h / ".q3a", "a file where a folder should be");
       fs::create_directories(h / ".local/share");
       // The link's target is never created, so this engine home dangles.
       fs::create_directory_symlink(h / "gone", h / ".local/share/Quake3");
       fs::create_directories(h / ".openarena");
       fs::create_directory_symlink(h / "gone", h / ".openarena/dangling");
       fs::create_directories(h / ".openarena/baseoa/qconsole.log");  // a folder, not a log
       // The one real log: its broken neighbours must not end the search of the folder they share.
       File(h / ".openarena/good/qconsole.log", "x");
     },
     {{".openarena/good", "", true, std::nullopt}}},
};

class GameFoldersTest : public ::testing::TestWithParam<FolderCase> {
 protected:
  ScopedTempDir dir_;
};

TEST_P(GameFoldersTest, FindsEveryCandidateInOrder) {
  // A folder of its own below the temporary one, so that the search sees only what build puts
  // there.
  const fs::path home = dir_.path() / "home";
  fs::create_directories(home);
  GetParam().build(home);
  const std::vector<GameFolder> found = FindGameFolders(HomesUnder(home.string()));
  // This has to stop the test on a mismatch, because the loop uses one index for both lists and
  // would run past the end of the shorter expected one.
  ASSERT_EQ(found.size(), GetParam().found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Expected& want = GetParam().found[i];
    // Names the expected folder in every failure message of this round.
    SCOPED_TRACE(want.logFolder);
    EXPECT_EQ(found[i].logFolder, (home / want.logFolder).string());
    // An empty configFolder in a row stands for the log's own folder.
    const std::string config = want.configFolder.empty() ? want.logFolder : want.configFolder;
    EXPECT_EQ(found[i].configFolder, (home / config).string());
    EXPECT_EQ(found[i].log.has_value(), want.hasLog);
    EXPECT_EQ(found[i].playerName, want.name);
  }
}

// The row's name becomes part of the test's name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Homes, GameFoldersTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(GameFolders, TheLogsSizeAndTime) {
  ScopedTempDir dir;
  const fs::path log = dir.path() / ".q3a/baseq3/qconsole.log";
  File(log, "logfile opened\n\n");
  const std::vector<GameFolder> found = FindGameFolders(HomesUnder(dir.path().string()));
  ASSERT_EQ(found.size(), 1u);
  ASSERT_TRUE(found[0].log);
  // "logfile opened" is 14 bytes, and the two newlines make 16.
  EXPECT_EQ(found[0].log->size, 16u);
  // The file clock may count from another epoch than the system clock, so the time is converted
  // first and then cut to whole seconds, the unit of modifiedSeconds.
  const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(log));
  EXPECT_EQ(found[0].log->modifiedSeconds,
            std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count());
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A null value unsets the variable, which is a different case from setting it to an empty
  // string.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the variable is changed, because setenv and unsetenv may invalidate the
    // pointer that getenv returned.
    if (const char* old = ::getenv(name)) old_ = old;
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* name_;
  // Empty if the variable was not set before, in which case the destructor unsets it again.
  std::optional<std::string> old_;
};

TEST(EngineHomes, FromTheEnvironmentAsTheEngineReadsIt) {
  {
    // The slash at the end must not survive into home or double up in the paths built from it.
    const ScopedEnv home("HOME", "/home/ann/");
    const ScopedEnv data("XDG_DATA_HOME", nullptr);
    // Set but empty has to give the default just as the unset variable above does. The three
    // guards put the old values back at the end of the block, before the next block sets its own.
    const ScopedEnv config("XDG_CONFIG_HOME", "");
    const EngineHomes homes = HomesFromEnvironment();
    EXPECT_EQ(homes.home, "/home/ann");
    EXPECT_EQ(homes.dataHome, "/home/ann/.local/share");
    EXPECT_EQ(homes.configHome, "/home/ann/.config");
  }
  {
    const ScopedEnv home("HOME", "/home/ann");
    const ScopedEnv data("XDG_DATA_HOME", "/data");
    const ScopedEnv config("XDG_CONFIG_HOME", "/conf");
    const EngineHomes homes = HomesFromEnvironment();
    EXPECT_EQ(homes.dataHome, "/data");
    EXPECT_EQ(homes.configHome, "/conf");
    // --home ignores the XDG variables.
    const EngineHomes under = HomesUnder("/elsewhere");
    // Both XDG variables are still set at this point, so a HomesUnder that read them would answer
    // /data here.
    EXPECT_EQ(under.dataHome, "/elsewhere/.local/share");
    EXPECT_EQ(under.configHome, "/elsewhere/.config");
  }
}

TEST(EngineHomes, TheXdgVariablesPointTheSearchElsewhere) {
  ScopedTempDir dir;
  File(dir.path() / "d/Quake3/baseq3/qconsole.log", "x");
  File(dir.path() / "c/Quake3/baseq3/q3config.cfg", Config("Env"));
  EngineHomes homes;
  // This folder is never created, so the one candidate can only come from dataHome and configHome.
  homes.home = (dir.path() / "nohome").string();
  homes.dataHome = (dir.path() / "d").string();
  homes.configHome = (dir.path() / "c").string();
  const std::vector<GameFolder> found = FindGameFolders(homes);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].logFolder, (dir.path() / "d/Quake3/baseq3").string());
  // The name comes from the config under c and the log from d, so the two variables are followed
  // separately and their halves still joined into one candidate.
  EXPECT_EQ(found[0].playerName, "Env");
}

}  // namespace
}  // namespace fragtally
