// fragtally-cli leaderboard run as a program over small archives: golden
// text, CSV and JSON, the JSON's numbers read back exactly, --min-games and
// --plain-names; and report --html's --all-games. Set FRAGTALLY_UPDATE_GOLDEN=1 to rewrite the golden files
// from the program's output (and read the difference before committing it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/leaderboard_report.h"
#include "cli/run_program.h"
#include "files/store.h"
#include "support/temp_dir.h"
#include "views/insight_games.h"
#include "views/leaderboard.h"

namespace fragtally::cli {
namespace {

using testing::GameOutline;

const std::string kCli = FRAGTALLY_CLI_PATH;
const std::filesystem::path kGoldenDir = FRAGTALLY_GOLDEN_DIR;

constexpr int kShotgun = 3;
constexpr int kRockets = 5;
constexpr int kRailgun = 7;
constexpr int kFell = 4;

testing::ProgramRun Cli(const std::vector<std::string>& args) {
  return testing::RunProgram(kCli, args);
}

std::string Golden(const std::string& name, const std::string& actual) {
  const std::filesystem::path path = kGoldenDir / name;
  const char* update = std::getenv("FRAGTALLY_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") testing::WriteFileBytes(path, actual);
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  return testing::ReadFileBytes(path);
}

// "a,b" and "q\"t" tie on score in game 1 and play nothing else: equal
// ratings, ordered by bytes. "^1Red" plays one game and kills no one;
// "\xE9t\xE9" is never killed (deaths 0, no K/D); "Solo" only plays alone.
std::vector<GameOutline> Archive() {
  return {
      {{"P", "a,b", "q\"t", "^1Red"},
       {{"P", "^1Red", kRailgun, 3}, {"a,b", "P", kRockets, 1}, {"q\"t", "P", kRockets, 1}},
       {{"P", kFell, 1}},
       {"P"}},
      {{"P", "\xE9t\xE9"}, {{"\xE9t\xE9", "P", kShotgun, 4}, {"P", "P", kRockets, 1}}, {}, {}},
      {{"Solo"}, {{"Solo", "Solo", kRailgun, 1}}, {}, {}},
      {{"P", "\xE9t\xE9"}, {{"P", "\xE9t\xE9", kRailgun, 0}}, {}, {"\xE9t\xE9"}},
  };
}

class LeaderboardCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::StoreOutlines(Archive()); }
  testing::ScopedTempDir dir_;
};

TEST_F(LeaderboardCommandTest, OutputsMatchTheirGoldenFiles) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  const std::vector<Case> cases = {
      {{"leaderboard"}, "leaderboard.txt"},
      {{"leaderboard", "--format", "csv"}, "leaderboard.csv"},
      {{"leaderboard", "--format", "json"}, "leaderboard.json"},
      {{"leaderboard", "--plain-names", "--min-games", "2"}, "leaderboard_min2_plain.txt"},
  };
  for (const Case& c : cases) {
    const testing::ProgramRun run = Cli(c.args);
    EXPECT_EQ(run.exitCode, 0) << c.file << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.file;
    EXPECT_EQ(run.out, Golden(c.file, run.out)) << c.file;
  }
}

TEST_F(LeaderboardCommandTest, JsonCarriesTheRowsAndReadsBackTheSameDoubles) {
  Result<Store> store = Store::Open(".");
  ASSERT_TRUE(store.ok());
  LeaderboardAccumulator accumulator;
  ASSERT_TRUE(store->ForEachGame([&](const GameFigures& g) {
    accumulator.Add(g);
    return true;
  }).ok());
  std::vector<LeaderboardRow> rows = accumulator.Rows();
  RankRows(rows);

  const auto json = nlohmann::json::parse(Cli({"leaderboard", "--format", "json"}).out);
  ASSERT_EQ(json.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(json[i]["rank"], static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(json[i]["mu"].get<double>(), rows[i].mu) << i;
    EXPECT_EQ(json[i]["sigma"].get<double>(), rows[i].sigma) << i;
    EXPECT_EQ(json[i]["rating"].get<double>(), rows[i].rating) << i;
  }
  const auto row = [&](const std::string& name) {
    for (const auto& r : json) {
      if (r["name"] == name) return r;
    }
    ADD_FAILURE() << name;
    return nlohmann::json();
  };
  EXPECT_TRUE(row("\xC3\xA9t\xC3\xA9")["kd"].is_null());  // deaths 0
  EXPECT_EQ(row("\xC3\xA9t\xC3\xA9")["captures"], 1);
  EXPECT_TRUE(row("^1Red")["favourite_weapon"].is_null());  // no kill
  EXPECT_EQ(row("P")["favourite_weapon"], "Railgun");
  EXPECT_EQ(row("P")["deaths"], 8);  // 2 + 1 fell + 4 + 1 own rocket
  EXPECT_EQ(row("P")["kd"], 0.5);
  EXPECT_EQ(row("a,b")["rating"], row("q\"t")["rating"]);
}

TEST(RoundTripNumber, ReadsBackTheSameDouble) {
  for (const double value : {0.1, 1.0 / 3.0, 25.0 / 3.0, -3.5527136788005009e-15, 1e300}) {
    EXPECT_EQ(std::stod(RoundTripNumber(value)), value) << RoundTripNumber(value);
  }
}

TEST_F(LeaderboardCommandTest, AMissingArchiveAndBadOptionsFail) {
  EXPECT_EQ(Cli({"leaderboard", "--min-games", "-1"}).exitCode, 2);
  EXPECT_EQ(Cli({"leaderboard", "--format", "xml"}).exitCode, 2);
  std::filesystem::remove(kGamesFile);
  const testing::ProgramRun run = Cli({"leaderboard"});
  EXPECT_EQ(run.exitCode, kExitNoArchive);
  EXPECT_FALSE(std::filesystem::exists(kGamesFile));
}

// Game 3, "Solo" alone, is in the games list only when asked for.
TEST_F(LeaderboardCommandTest, TheReportListsLoneGamesOnlyWithAllGames) {
  const std::string lone = "<a href=\"3.html\">3</a>";
  ASSERT_EQ(Cli({"report", "--html", "site"}).exitCode, 0);
  const std::string list = testing::ReadFileBytes("site/games/list-1.html");
  EXPECT_EQ(list.find(lone), std::string::npos);
  EXPECT_NE(list.find("<a href=\"4.html\">4</a>"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists("site/games/3.html"));
  ASSERT_EQ(Cli({"report", "--html", "site", "--all-games"}).exitCode, 0);
  EXPECT_NE(testing::ReadFileBytes("site/games/list-1.html").find(lone), std::string::npos);
}

}  // namespace
}  // namespace fragtally::cli
