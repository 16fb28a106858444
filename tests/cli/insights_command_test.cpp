// fragtally-cli progress, opponents and profile run as a program over a small
// archive, against golden outputs in tests/cli/golden. Set
// FRAGTALLY_UPDATE_GOLDEN=1 to rewrite the golden files from the program's
// output (and read the difference before committing it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/golden.h"
#include "cli/run_program.h"
#include "files/archive.h"
#include "settings/settings.h"
#include "support/tally_slots.h"
#include "support/temp_dir.h"
#include "stats/insight_games.h"

namespace fragtally::cli {
namespace {

using testing::GameOutline;
using testing::Golden;

const std::string kCli = FRAGTALLY_CLI_PATH;

using namespace testing::slots;

testing::ProgramRun Cli(const std::vector<std::string>& args) {
  return testing::RunProgram(kCli, args);
}

// Player P in four of five games, with opponents whose names hold a comma, a
// quote and Latin-1 bytes, and two opponents tied in kills + deaths ("Z" and
// "q\"t": byte order). P's sums are 107 kills and 40 deaths: K/D 2.68.
std::vector<GameOutline> Archive() {
  return {
      {{"P", "a,b", "q\"t", "Z"},
       {{"P", "a,b", kRailgun, 2}, {"q\"t", "P", kRockets, 1}, {"Z", "P", kRailgun, 1}},
       {{"P", kFell, 1}},
       {"P"}},
      {{"x", "y"}, {{"x", "y", kRailgun, 3}}, {}, {}},
      {{"P", "\xE9t\xE9"},
       {{"P", "\xE9t\xE9", kGauntlet, 1}, {"\xE9t\xE9", "P", kRailgun, 8}},
       {},
       {}},
      {{"P", "a,b"}, {{"P", "a,b", kRailgun, 104}, {"a,b", "P", kShotgun, 29}}, {}, {}},
      {{"P"}, {}, {}, {}},
  };
}

class InsightsCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::StoreOutlines(Archive()); }
  testing::ScopedTempDir dir_;
};

struct GoldenCase {
  std::string command;
  std::string player;
  std::string format;
  std::string file;
};

TEST_F(InsightsCommandTest, OutputsMatchTheirGoldenFiles) {
  const std::vector<GoldenCase> cases = {
      {"progress", "P", "text", "progress.txt"},
      {"progress", "P", "csv", "progress.csv"},
      {"progress", "P", "json", "progress.json"},
      {"opponents", "P", "text", "opponents.txt"},
      {"opponents", "P", "csv", "opponents.csv"},
      {"opponents", "P", "json", "opponents.json"},
      {"profile", "P", "text", "profile.txt"},
      {"profile", "P", "json", "profile.json"},
      // A player in no game.
      {"progress", "Nobody", "text", "progress_none.txt"},
      {"progress", "Nobody", "csv", "progress_none.csv"},
      {"progress", "Nobody", "json", "progress_none.json"},
      {"opponents", "Nobody", "text", "opponents_none.txt"},
      {"opponents", "Nobody", "csv", "opponents_none.csv"},
      {"opponents", "Nobody", "json", "opponents_none.json"},
      {"profile", "Nobody", "text", "profile_none.txt"},
      {"profile", "Nobody", "json", "profile_none.json"},
  };
  for (const GoldenCase& c : cases) {
    const testing::ProgramRun run = Cli({c.command, "--player", c.player, "--format", c.format});
    EXPECT_EQ(run.exitCode, 0) << c.file << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.file;
    EXPECT_EQ(run.out, Golden(c.file, run.out)) << c.file;
  }
}

TEST_F(InsightsCommandTest, JsonIsValidAndCarriesTheFigures) {
  const auto profile =
      nlohmann::json::parse(Cli({"profile", "--player", "P", "--format", "json"}).out);
  EXPECT_EQ(profile["kills"], 107);
  EXPECT_EQ(profile["deaths"], 40);
  EXPECT_EQ(profile["kd"], 2.68);
  EXPECT_EQ(profile["best_game"]["game"], 4);
  EXPECT_EQ(profile["nemesis"]["name"], "a,b");

  const auto opponents =
      nlohmann::json::parse(Cli({"opponents", "--player", "P", "--format", "json"}).out);
  ASSERT_EQ(opponents.size(), 4u);
  // Latin-1 bytes as the characters U+00XX: "été".
  EXPECT_EQ(opponents[1]["name"], "\xC3\xA9t\xC3\xA9");

  const auto progress =
      nlohmann::json::parse(Cli({"progress", "--player", "P", "--format", "json"}).out);
  ASSERT_EQ(progress.size(), 4u);
  EXPECT_EQ(progress[1]["kd"], 0.13);        // 1 / 8
  EXPECT_TRUE(progress[3]["kd"].is_null());  // no deaths
}

TEST_F(InsightsCommandTest, ThePlayerComesFromTheSettingsFile) {
  EXPECT_EQ(Cli({"progress", "--format", "csv"}).out,
            "game,players,kills,deaths,suicides,captures\n");  // "Player" plays no game
  Settings settings;
  SetPlayerName(settings, "P");
  testing::WriteFileBytes(kSettingsFileName, EncodeSettingsFile(settings));
  EXPECT_EQ(Cli({"profile"}).out, Golden("profile.txt", Cli({"profile"}).out));
}

TEST_F(InsightsCommandTest, UsageErrorsAndAMissingArchive) {
  const testing::ProgramRun csvProfile = Cli({"profile", "--format", "csv"});
  EXPECT_EQ(csvProfile.exitCode, 2);
  EXPECT_EQ(csvProfile.out, "");

  std::filesystem::remove(kGamesFile);
  for (const char* command : {"progress", "opponents", "profile"}) {
    const testing::ProgramRun run = Cli({command, "--player", "P"});
    EXPECT_EQ(run.exitCode, 12) << command;
    EXPECT_EQ(run.out, "") << command;
    EXPECT_NE(run.err.find("games.dat"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(kGamesFile));
}

}  // namespace
}  // namespace fragtally::cli

namespace fragtally::cli {
namespace {

// --plain-names strips the colour codes of names in text and CSV; JSON keeps them.
TEST(InsightsPlainNames, StripTheCodesInTextAndCsvOnly) {
  testing::ScopedTempDir dir;
  testing::StoreOutlines({{{"^1P", "^4Lou^1Shiffe", "Zed"},
                           {{"^1P", "^4Lou^1Shiffe", kRailgun, 2}, {"Zed", "^1P", kRockets, 1}},
                           {},
                           {}}});
  const std::string text = Cli({"opponents", "--player", "^1P", "--plain-names"}).out;
  EXPECT_EQ(text, "Opponents of P\n\nname       games  kills  deaths\nLouShiffe  1      2      0\n"
                  "Zed        1      0      1\n");
  EXPECT_EQ(Cli({"opponents", "--player", "^1P", "--format", "csv", "--plain-names"}).out,
            "name,games,kills,deaths\nLouShiffe,1,2,0\nZed,1,0,1\n");
  EXPECT_NE(Cli({"opponents", "--player", "^1P", "--format", "json", "--plain-names"})
                .out.find("^4Lou^1Shiffe"),
            std::string::npos);
  EXPECT_EQ(Cli({"progress", "--player", "^1P", "--plain-names"}).out.rfind("Games of P\n", 0), 0u);
}

}  // namespace
}  // namespace fragtally::cli
