// fragtally-cli games, and the facts that show adds, run as a program over a
// small server log: golden text, CSV and JSON (the time of storing, which
// changes with every run, read as STORED), --from and --to, a client log's
// games, and an archive made before facts were kept. Set
// FRAGTALLY_UPDATE_GOLDEN=1 to rewrite the golden files from the program's
// output (and read the difference before committing it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/games_report.h"
#include "cli/golden.h"
#include "cli/run_program.h"
#include "files/facts_file.h"
#include "support/temp_dir.h"
#include "views/view_test_support.h"
#include "files/archive.h"

namespace fragtally::cli {
namespace {

using testing::Golden;

// Parses a small server log into a fresh archive and checks what games and show report about it.
// The fixture does the parsing, so its tests start from two stored games: a team game as number 1
// and a free-for-all as number 2. Whole outputs are compared with golden files, while single facts
// are looked up in the parsed JSON. The tests outside the fixture build their own archive, once
// without facts and once from a client log, or call UtcText directly.
const std::string kCli = FRAGTALLY_CLI_PATH;

testing::ProgramRun Cli(const std::vector<std::string>& args) {
  return testing::RunProgram(kCli, args);
}

// Replaces each UTC time, such as 2026-03-09T11:00:50Z, by STORED. A time of play would be
// replaced too, but these logs give none. The expression is static, so it is compiled once.
std::string WithoutStoredAt(const std::string& text) {
  static const std::regex kStoredAt("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z");
  return std::regex_replace(text, kStoredAt, "STORED");
}

// A team game with a switch, team kills, a bot, keys, an exit and the team
// score; a free-for-all without a team score, with a name holding a colour
// and a comma; and a game cut off by the end of the log, which is not stored.
const char* const kServerLog =
    "  0:00 InitGame: \\sv_hostname\\Code Miner Server\\g_gametype\\4\\mapname\\q3ctf1\n"
    "  0:01 ClientConnect: 0\n"
    "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\1\\model\\sarge\\id\\32A851D406DF2479\n"
    "  0:01 ClientConnect: 1\n"
    "  0:01 ClientUserinfoChanged: 1 n\\Bob\\t\\2\\model\\visor\\id\\\n"
    "  0:02 ClientUserinfoChanged: 2 n\\Cyb\\t\\1\\model\\grunt\\skill\\ 4.00\\tt\\0\n"
    "  0:10 Kill: 0 1 10: Ann killed Bob by MOD_RAILGUN\n"
    "  0:11 Kill: 2 0 7: Cyb killed Ann by MOD_ROCKET_SPLASH\n"
    "  0:12 ClientUserinfoChanged: 1 n\\Bob\\t\\1\\model\\visor\n"
    "  0:13 Kill: 1 0 3: Bob killed Ann by MOD_MACHINEGUN\n"
    "  0:20 Exit: Capturelimit hit.\n"
    "  0:20 red:8  blue:5\n"
    "  0:20 score: 12  ping: 0  client: 0 Ann\n"
    "  0:20 score: -1  ping: 50  client: 1 Bob\n"
    "  0:20 score: 3  ping: 0  client: 2 Cyb\n"
    "  0:21 ShutdownGame:\n"
    "  0:00 InitGame: \\sv_hostname\\Code Miner Server\\g_gametype\\0\\mapname\\q3dm17\n"
    "  0:01 ClientUserinfoChanged: 0 n\\^1Red,Eye\\t\\0\\cl_guid\\G2\n"
    "  0:01 ClientUserinfoChanged: 1 n\\Bob\\t\\0\n"
    "  0:10 Kill: 0 1 10: ^1Red,Eye killed Bob by MOD_RAILGUN\n"
    "  0:30 ShutdownGame:\n"
    "  0:00 InitGame: \\sv_hostname\\Code Miner Server\\g_gametype\\0\\mapname\\q3dm6\n"
    "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\0\n"
    "  0:10 Kill: 0 0 10: Ann killed Ann by MOD_ROCKET_SPLASH\n";

class GamesCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFileBytes("games.log", kServerLog);
    const testing::ProgramRun run = Cli({"parse-server", "games.log"});
    // A fatal failure in SetUp keeps the test body from running, so no test reads an archive that
    // was not written.
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  testing::ScopedTempDir dir_;
};

TEST_F(GamesCommandTest, OutputsMatchTheirGoldenFiles) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  const std::vector<Case> cases = {
      {{"games"}, "games.txt"},
      {{"games", "--format", "csv"}, "games.csv"},
      {{"games", "--format", "json"}, "games.json"},
      {{"games", "--from", "2", "--to", "9", "--format", "json"}, "games_from2.json"},
      {{"show", "1"}, "show_facts.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const testing::ProgramRun run = Cli(c.args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The times go before Golden sees the text, so that a rewritten golden file holds STORED as
    // well and still matches the next run.
    const std::string out = WithoutStoredAt(run.out);
    EXPECT_EQ(out, Golden(c.file, out));
  }
}

TEST_F(GamesCommandTest, TheJsonHoldsEveryFactWithItsType) {
  // Taken after SetUp has stored the games, so it is the latest time that stored_at may show, not
  // the earliest.
  const std::time_t before = std::time(nullptr);
  const testing::ProgramRun run = Cli({"games", "--format", "json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json games = nlohmann::json::parse(run.out);
  // Fatal, because the lines below index into the array, and reading past its end is undefined.
  ASSERT_EQ(games.size(), 2u) << "the game cut off at the end of the log is not stored";
  const nlohmann::json& ctf = games[0];
  EXPECT_EQ(ctf["red_score"], 8);
  EXPECT_EQ(ctf["blue_score"], 5);
  EXPECT_EQ(ctf["gametype"], 4);
  EXPECT_TRUE(ctf["played_at"].is_null());
  // Stored by the parse a moment ago, in UTC.
  const std::string stored = ctf["stored_at"];
  // Comparing strings is enough: the format has a fixed width and runs from the year down to the
  // second, so text order is time order. The parse must lie within the 600 seconds before the test
  // body began.
  EXPECT_LE(stored, UtcText(before));
  EXPECT_GE(stored, UtcText(before - 600));
  // Players are in byte order of their names, so 0 is Ann, 1 Bob and 2 Cyb. Bob's kill counts
  // because the team at the moment of the kill decides: he changed from team 2 to 1 at 0:12 and
  // killed Ann at 0:13.
  EXPECT_EQ(ctf["players"][1]["team_kills"], 1) << "Bob killed Ann after he joined red";
  // Cyb is the only one whose client line carries a skill.
  EXPECT_EQ(ctf["players"][2]["bot"], true);
  EXPECT_TRUE(ctf["players"][1]["key"].is_null()) << "an empty key is none";
  // The second game's log has no line with red and blue scores, and a missing score must be null,
  // not 0.
  EXPECT_TRUE(games[1]["red_score"].is_null());
  // This key was logged as cl_guid, those of the first game as id; both end up in the same field.
  EXPECT_EQ(games[1]["players"][1]["key"], "G2") << "names in byte order: B before ^";
}

TEST_F(GamesCommandTest, ShowAddsTheFactsOfItsGame) {
  const testing::ProgramRun run = Cli({"show", "2", "--format", "json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json shown = nlohmann::json::parse(run.out);
  EXPECT_EQ(shown["facts"]["map"], "q3dm17");
  EXPECT_FALSE(shown["facts"].contains("game"));
  // The name keeps its colour code and comma in the JSON.
  EXPECT_EQ(shown["facts"]["players"][1]["name"], "^1Red,Eye");
}

TEST(GamesCommand, AnArchiveMadeBeforeFactsListsWithEmptyFacts) {
  testing::ScopedTempDir dir;
  GameRoster roster;
  testing::BuildGame({"Ann", "Bob"}, roster);
  // Stored through AppendGame directly, without the parse that would write facts, which gives the
  // same state as an old archive. The roster is no longer needed once the game is in the file.
  ASSERT_TRUE(AppendGame(roster.root, 2).ok());
  FreeRoster(roster);
  const std::set<std::string> before = {"games.dat", "totals.dat"};
  const testing::ProgramRun run = Cli({"games", "--format", "json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json games = nlohmann::json::parse(run.out);
  ASSERT_EQ(games.size(), 1u);
  for (const char* key : {"map", "gametype", "hostname", "exit", "red_score", "blue_score",
                          "played_at", "stored_at", "source", "log"}) {
    EXPECT_TRUE(games[0][key].is_null()) << key;
  }
  for (const nlohmann::json& player : games[0]["players"]) {
    for (const char* key : {"team", "bot", "key", "score", "team_kills"}) {
      EXPECT_TRUE(player[key].is_null()) << key;
    }
  }
  EXPECT_EQ(Cli({"games"}).exitCode, 0);
  EXPECT_EQ(Cli({"show", "--format", "json"}).exitCode, 0);
  // A reader creates no file.
  EXPECT_FALSE(std::filesystem::exists(kFactsIndexFile));
  EXPECT_FALSE(std::filesystem::exists(kFactsDataFile));
  // The lock is for writers; games and show must work without leaving one.
  EXPECT_FALSE(std::filesystem::exists("fragtally.lock"));
}

TEST(GamesCommand, AClientLogsGamesSayWhereTheyCameFrom) {
  testing::ScopedTempDir dir;
  std::filesystem::create_directory("q3");
  testing::WriteFileBytes("q3/qconsole.log",
                          "----- finished R_Init -----\nAnn^7 was railed by Bob^7\n");
  ASSERT_EQ(Cli({"parse", "q3"}).exitCode, 0);
  const testing::ProgramRun run = Cli({"games", "--format", "json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json games = nlohmann::json::parse(run.out);
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0]["source"], "client");
  // The parsed file was qconsole.log; the fact holds the name it has after the parse has moved it,
  // under which the player can still find it.
  EXPECT_EQ(games[0]["log"], "qconsole000.log");
  EXPECT_TRUE(games[0]["map"].is_null());
  EXPECT_TRUE(games[0]["players"][0]["team"].is_null());
}

TEST(GamesReportText, UtcTextIsTheCalendarsDate) {
  EXPECT_EQ(UtcText(0), "1970-01-01T00:00:00Z");
  // A leap day in a century year: 2000 has one because it divides by 400.
  EXPECT_EQ(UtcText(951782400), "2000-02-29T00:00:00Z");
  EXPECT_EQ(UtcText(1798761599), "2026-12-31T23:59:59Z");
  // Before 1970 the day has to be rounded down: -1 is the last second of the day before, not a
  // second of day 0.
  EXPECT_EQ(UtcText(-1), "1969-12-31T23:59:59Z");
}

}  // namespace
}  // namespace fragtally::cli
