// fragtally-cli leaderboard run as a program over small archives: golden
// text, CSV and JSON, the JSON's numbers read back exactly, --min-games and
// --plain-names; over a server log's games, team games, bots, --gametype,
// players merged by key, by --merge-plain-names and by the alias command;
// and report --html's --all-games. Set FRAGTALLY_UPDATE_GOLDEN=1 to rewrite the golden files
// from the program's output (and read the difference before committing it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/leaderboard_report.h"
#include "cli/golden.h"
#include "cli/run_program.h"
#include "files/store.h"
#include "support/tally_slots.h"
#include "support/temp_dir.h"
#include "stats/insight_games.h"
#include "stats/leaderboard.h"

namespace fragtally::cli {
namespace {

using testing::GameOutline;
using testing::Golden;

const std::string kCli = FRAGTALLY_CLI_PATH;

using namespace testing::slots;

testing::ProgramRun Cli(const std::vector<std::string>& args) {
  return testing::RunProgram(kCli, args);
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
  ASSERT_TRUE(store
                  ->ForEachGame([&](const GameFigures& g) {
                    accumulator.Add(g);
                    return true;
                  })
                  .ok());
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

// A server log: a team game (red 8, blue 5) of Ann (key A1) and the bot Cyb
// on red against Bob and Dan (key D1); then Ann under another name with her
// key against "^1Bob"; then Bob against Dan.
const char* const kServerLog =
    "  0:00 InitGame: \\sv_hostname\\Test\\g_gametype\\4\\mapname\\q3ctf1\n"
    "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\1\\model\\sarge\\id\\A1\n"
    "  0:01 ClientUserinfoChanged: 1 n\\Bob\\t\\2\\model\\visor\n"
    "  0:02 ClientUserinfoChanged: 2 n\\Cyb\\t\\1\\model\\grunt\\skill\\ 4.00\\tt\\0\n"
    "  0:02 ClientUserinfoChanged: 3 n\\Dan\\t\\2\\model\\grunt\\id\\D1\n"
    "  0:10 Kill: 0 1 10: Ann killed Bob by MOD_RAILGUN\n"
    "  0:11 Kill: 3 0 7: Dan killed Ann by MOD_ROCKET_SPLASH\n"
    "  0:12 Kill: 2 3 10: Cyb killed Dan by MOD_RAILGUN\n"
    "  0:20 Exit: Capturelimit hit.\n"
    "  0:20 red:8  blue:5\n"
    "  0:21 ShutdownGame:\n"
    "  0:00 InitGame: \\sv_hostname\\Test\\g_gametype\\0\\mapname\\q3dm17\n"
    "  0:01 ClientUserinfoChanged: 0 n\\Annie\\t\\0\\id\\A1\n"
    "  0:01 ClientUserinfoChanged: 1 n\\^1Bob\\t\\0\n"
    "  0:10 Kill: 0 1 10: Annie killed ^1Bob by MOD_RAILGUN\n"
    "  0:11 Kill: 0 1 10: Annie killed ^1Bob by MOD_RAILGUN\n"
    "  0:30 ShutdownGame:\n"
    "  0:00 InitGame: \\sv_hostname\\Test\\g_gametype\\0\\mapname\\q3dm6\n"
    "  0:01 ClientUserinfoChanged: 0 n\\Bob\\t\\0\n"
    "  0:01 ClientUserinfoChanged: 1 n\\Dan\\t\\0\\id\\D1\n"
    "  0:10 Kill: 0 1 10: Bob killed Dan by MOD_RAILGUN\n"
    "  0:30 ShutdownGame:\n";

class MergedLeaderboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFileBytes("games.log", kServerLog);
    const testing::ProgramRun run = Cli({"parse-server", "games.log"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  // The rows of a JSON leaderboard by name.
  static std::map<std::string, nlohmann::json> Rows(std::vector<std::string> args) {
    args.insert(args.begin(), "leaderboard");
    args.insert(args.end(), {"--format", "json"});
    const testing::ProgramRun run = Cli(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, nlohmann::json> rows;
    for (const auto& row : nlohmann::json::parse(run.out)) rows[row["name"]] = row;
    return rows;
  }
  testing::ScopedTempDir dir_;
};

TEST_F(MergedLeaderboardTest, ATeamGameIsRatedAsTwoTeamsWithoutItsBot) {
  // Red (Ann alone, the bot unrated) beat blue (Bob and Dan): the paper's
  // team update worked apart for one against two.
  auto rows = Rows({"--gametype", "4"});
  ASSERT_EQ(rows.size(), 4U);
  EXPECT_NEAR(rows["Annie"]["mu"].get<double>(), 28.7084919761971, 1e-11);
  EXPECT_NEAR(rows["Annie"]["sigma"].get<double>(), 8.24453589100682, 1e-11);
  EXPECT_NEAR(rows["Bob"]["mu"].get<double>(), 21.2915080238029, 1e-11);
  EXPECT_NEAR(rows["Dan"]["sigma"].get<double>(), 8.20729816856977, 1e-11);
  EXPECT_EQ(rows["Cyb"]["mu"], 25.0);
  EXPECT_EQ(rows["Cyb"]["bot"], true);
  EXPECT_EQ(rows["Bob"]["bot"], false);
  EXPECT_EQ(rows["Annie"]["games"], 1);

  EXPECT_EQ(Rows({"--gametype", "1"}).size(), 0U);
}

TEST_F(MergedLeaderboardTest, AKeyJoinsNamesAndPlainNamesJoinWhenAsked) {
  auto rows = Rows({});
  EXPECT_EQ(rows.size(), 5U);
  EXPECT_EQ(rows["Annie"]["names"], nlohmann::json({"Ann", "Annie"}));
  EXPECT_EQ(rows["Annie"]["key"], "A1");
  EXPECT_EQ(rows["Annie"]["games"], 2);
  EXPECT_EQ(rows["Dan"]["key"], "D1");
  EXPECT_TRUE(rows["Bob"]["key"].is_null());
  EXPECT_EQ(rows["^1Bob"]["games"], 1);

  rows = Rows({"--merge-plain-names"});
  EXPECT_EQ(rows.size(), 4U);
  EXPECT_EQ(rows["Bob"]["games"], 3);
  EXPECT_EQ(rows["Bob"]["names"], nlohmann::json({"Bob", "^1Bob"}));
}

TEST_F(MergedLeaderboardTest, AliasAddsListsAndRemovesTheAdminsLines) {
  EXPECT_EQ(Cli({"alias"}).out, "");
  ASSERT_EQ(Cli({"alias", "add", "Boss", "Bob", "^1Bob"}).exitCode, 0);
  EXPECT_EQ(testing::ReadFileBytes("aliases.txt"), "Boss\tBob\t^1Bob\n");
  EXPECT_EQ(Cli({"alias", "list"}).out, "Boss\tBob\t^1Bob\n");
  auto rows = Rows({});
  ASSERT_EQ(rows.count("Boss"), 1U);
  EXPECT_EQ(rows["Boss"]["games"], 3);
  EXPECT_EQ(rows.count("Bob"), 0U);

  const testing::ProgramRun refused = Cli({"alias", "add", "Other", "Bob"});
  EXPECT_EQ(refused.exitCode, kExitUsage);
  EXPECT_NE(refused.err.find("\"Bob\" is already one of \"Boss\"'s names"), std::string::npos)
      << refused.err;
  EXPECT_EQ(Cli({"alias", "remove", "nobody"}).exitCode, kExitUsage);
  EXPECT_EQ(testing::ReadFileBytes("aliases.txt"), "Boss\tBob\t^1Bob\n");

  ASSERT_EQ(Cli({"alias", "remove", "^1Bob"}).exitCode, 0);
  EXPECT_EQ(Cli({"alias"}).out, "Boss\tBob\n");
  ASSERT_EQ(Cli({"alias", "remove", "Boss"}).exitCode, 0);
  EXPECT_EQ(testing::ReadFileBytes("aliases.txt"), "");
}

}  // namespace
}  // namespace fragtally::cli
