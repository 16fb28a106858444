// fragtally-cli export --sqlite: the database read back with SQLite's C API,
// the example queries of docs/sqlite-export.md, and a FILE written whole or
// not at all.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/run_program.h"
#include "files/archive.h"
#include "support/tally_slots.h"
#include "support/temp_dir.h"
#include "stats/insight_games.h"

namespace fragtally::cli {
namespace {

using testing::GameOutline;

// Stores a small archive, exports it with the real program and reads the database back through
// SQLite. The fixture stores the three games of Archive before each test, so the expected numbers
// can be worked out from that table by hand. Query turns a result into rows of strings, which the
// tests compare whole, and Files takes snapshots of the directory to show what a run created or
// left behind.
const std::string kCli = FRAGTALLY_CLI_PATH;

using namespace testing::slots;

testing::ProgramRun Cli(const std::vector<std::string>& args) {
  return testing::RunProgram(kCli, args);
}

// Each outline holds the players, the kills as killer, victim, weapon and count, the deaths
// without a killer, and the captures. The names test the export: a comma needs quoting in CSV, and
// \xE9t\xE9 is not valid UTF-8, so its bytes and its text differ. P's kill of himself in game 1
// counts as a kill and as a death, which is why P has 3 railgun kills there, not 2.
std::vector<GameOutline> Archive() {
  return {
      {{"P", "a,b", "\xE9t\xE9"},
       {{"P", "a,b", kRailgun, 2}, {"\xE9t\xE9", "P", kShotgun, 1}, {"P", "P", kRailgun, 1}},
       {{"P", kLava, 2}},
       {"a,b"}},
      {{"a,b", "\xE9t\xE9"}, {{"\xE9t\xE9", "a,b", kRailgun, 5}}, {}, {}},
      {{"P", "a,b"}, {{"a,b", "P", kRailgun, 3}, {"P", "a,b", kShotgun, 1}}, {}, {}},
  };
}

// Every row of a query, each column as text (NULL as "NULL", a BLOB as its bytes).
std::vector<std::vector<std::string>> Query(const std::string& file, const std::string& sql) {
  // Read-only, so that a missing database is an error and is not created by the query. The checks
  // are EXPECT because ASSERT cannot be used in a function that returns a value.
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // Stays null when the SQL does not compile; the loop is then skipped and the caller gets no
  // rows.
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db) << "\n"
      << sql;
  std::vector<std::vector<std::string>> rows;
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      // The type is asked before the value is read, because a read may convert the column and the
      // type is undefined afterwards.
      if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
        row.emplace_back("NULL");
        continue;
      }
      // SQLite turns numbers into their text here, so an integer 3 arrives as "3". The blob is
      // fetched before its length, as the conversion can change the length, and a blob of no bytes
      // comes back as a null pointer, from which no std::string may be built.
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, c));
      row.emplace_back(
          bytes == nullptr
              ? ""
              : std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
    }
    rows.push_back(std::move(row));
  }
  // The statement goes first: sqlite3_close refuses to close a connection that still has one open.
  // The rows are copies and outlive both.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

using Rows = std::vector<std::vector<std::string>>;

// Names only, without going into subfolders; as a set, the result does not depend on the order in
// which the directory is read.
std::set<std::string> Files() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class ExportCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::StoreOutlines(Archive()); }
  testing::ScopedTempDir dir_;
};

TEST_F(ExportCommandTest, EveryGamePlayerAndVictimEntryReadsBack) {
  const std::set<std::string> before = Files();
  const testing::ProgramRun run = Cli({"export", "--sqlite", "stats.db"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // The expected set is the old one plus the database, so a leftover journal or temporary file
  // would fail the comparison as well.
  std::set<std::string> after = before;
  after.insert("stats.db");
  EXPECT_EQ(Files(), after) << "export writes FILE and nothing else";

  EXPECT_EQ(Query("stats.db", "SELECT game, players FROM games ORDER BY game"),
            (Rows{{"1", "3"}, {"2", "2"}, {"3", "2"}}));
  // One row per player and game: 3 + 2 + 2.
  EXPECT_EQ(Query("stats.db", "SELECT COUNT(*) FROM players"), (Rows{{"7"}}));
  // A game of n players has n * n rows, one for each ordered pair, a player with himself and pairs
  // without kills included.
  EXPECT_EQ(Query("stats.db", "SELECT COUNT(*) FROM victims"), (Rows{{"17"}}));  // 9 + 4 + 4

  // Names as their raw bytes in a BLOB, beside the JSON's mapping to text.
  EXPECT_EQ(
      Query("stats.db", "SELECT typeof(name), name, typeof(name_text), name_text FROM players "
                        "WHERE game = 2 ORDER BY name"),
      (Rows{{"blob", "a,b", "text", "a,b"}, {"blob", "\xE9t\xE9", "text", "\xC3\xA9t\xC3\xA9"}}));
  // Kill headings and death causes, each in its own column.
  EXPECT_EQ(
      Query("stats.db", "SELECT kills_railgun, kills_shotgun, kills_captures, suicides_lava, "
                        "suicides_fell FROM players WHERE game = 1 ORDER BY name"),
      (Rows{{"3", "0", "0", "2", "0"}, {"0", "0", "1", "0", "0"}, {"0", "1", "0", "0", "0"}}));
  // Killer and victim with the count and the weapons.
  EXPECT_EQ(Query("stats.db",
                  "SELECT killer_text, victim_text, count, kills_railgun, kills_shotgun "
                  "FROM victims WHERE game = 1 AND count > 0 ORDER BY killer, victim"),
            (Rows{{"P", "P", "1", "1", "0"},
                  {"P", "a,b", "2", "2", "0"},
                  {"\xC3\xA9t\xC3\xA9", "P", "1", "0", "1"}}));
}

// The example queries of docs/sqlite-export.md, word for word.
TEST_F(ExportCommandTest, TheDocumentedQueriesAnswer) {
  ASSERT_EQ(Cli({"export", "--sqlite", "stats.db"}).exitCode, 0);
  // Both tables are summed per name before the join; joined row by row, each sum would be
  // multiplied by the other side's rows. The ratio is rounded to hundredths in integers: a,b has 3
  // kills and 8 deaths, (600 + 8) / 16 = 38, so 0.38 where cutting off would give 0.37. Captures
  // are left out of the kills, and a player without deaths gets NULL instead of a division by
  // zero.
  const std::string kd = R"(
SELECT p.name_text AS player,
       p.kills,
       p.suicides + v.killed AS deaths,
       CASE WHEN p.suicides + v.killed > 0
            THEN ((200 * p.kills + p.suicides + v.killed) / (2 * (p.suicides + v.killed))) / 100.0
       END AS kd
FROM (SELECT name, MAX(name_text) AS name_text,
             SUM(kills_grapple + kills_gauntlet + kills_machine_gun + kills_shotgun +
                 kills_grenades + kills_rockets + kills_lightening + kills_railgun +
                 kills_plasma + kills_bfg + kills_telefrags) AS kills,
             SUM(suicides_fell + suicides_crushed + suicides_fog + suicides_drowned +
                 suicides_slime + suicides_lava + suicides_grenade + suicides_rocket +
                 suicides_plasma + suicides_bfg + suicides_laser + suicides_suicide) AS suicides
      FROM players GROUP BY name) AS p
JOIN (SELECT victim, SUM(count) AS killed FROM victims GROUP BY victim) AS v
  ON v.victim = p.name
ORDER BY p.name;
)";
  // P: 4 kills; 1 + 1 + 3 killed and 2 in lava: 7 deaths, 0.57.
  EXPECT_EQ(Query("stats.db", kd), (Rows{{"P", "4", "7", "0.57"},
                                         {"a,b", "3", "8", "0.38"},
                                         {"\xC3\xA9t\xC3\xA9", "6", "0", "NULL"}}));

  const std::string railgun = R"(
SELECT MAX(name_text) AS player, SUM(kills_railgun) AS railgun_kills
FROM players
GROUP BY name
ORDER BY railgun_kills DESC, name
LIMIT 10;
)";
  // P and a,b tie at 3, and the raw bytes of the name decide: P (0x50) comes before a (0x61).
  EXPECT_EQ(Query("stats.db", railgun),
            (Rows{{"\xC3\xA9t\xC3\xA9", "5"}, {"P", "3"}, {"a,b", "3"}}));

  // Row o is P's count against an opponent and t the same pair turned round in the same game. This
  // relies on the rows with a count of 0: P never killed \xE9t\xE9, yet that opponent must appear
  // with 0 kills and 1 death. The CAST is needed because SQLite never finds a text equal to a
  // BLOB.
  const std::string opponents = R"(
SELECT o.victim_text AS opponent,
       COUNT(*) AS games,
       SUM(o.count) AS kills,
       SUM(t.count) AS deaths
FROM victims AS o
JOIN victims AS t ON t.game = o.game AND t.killer = o.victim AND t.victim = o.killer
WHERE o.killer = CAST('P' AS BLOB) AND o.victim <> o.killer
GROUP BY o.victim
ORDER BY kills + deaths DESC, o.victim;
)";
  const Rows fromSql = Query("stats.db", opponents);
  EXPECT_EQ(fromSql, (Rows{{"a,b", "2", "3", "3"}, {"\xC3\xA9t\xC3\xA9", "1", "0", "1"}}));
  // The same as fragtally-cli opponents, but for the JSON mapping of the names.
  EXPECT_EQ(Cli({"opponents", "--player", "P", "--format", "csv"}).out,
            "name,games,kills,deaths\n\"a,b\",2,3,3\n\xE9t\xE9,1,0,1\n");
}

// An archive without facts gives a row of NULL facts per game and player; a
// server log's game gives its facts.
TEST_F(ExportCommandTest, TheFactsOfEachGameAreTables) {
  // Becomes game 4, after the three stored ones. Both players are on team 1, so the one kill is a
  // team kill; there is no Exit line, and Bot has neither a key nor a score line, which gives the
  // NULLs expected below.
  testing::WriteFileBytes("games.log",
                          "  0:00 InitGame: \\sv_hostname\\Srv\\g_gametype\\4\\mapname\\q3ctf1\n"
                          "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\1\\id\\K0\n"
                          "  0:01 ClientUserinfoChanged: 1 n\\Bot\\t\\1\\skill\\3\n"
                          "  0:10 Kill: 0 1 10: Ann killed Bot by MOD_RAILGUN\n"
                          "  0:20 red:2  blue:1\n"
                          "  0:20 score: 5  ping: 0  client: 0 Ann\n"
                          "  0:21 ShutdownGame:\n");
  ASSERT_EQ(Cli({"parse-server", "games.log"}).exitCode, 0);
  const testing::ProgramRun run = Cli({"export", "--sqlite", "stats.db"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(
      Query("stats.db",
            "SELECT game, map, gametype, hostname, exit, red_score, blue_score, played_at, "
            "stored_at IS NULL, source, log FROM game_facts WHERE game IN (1, 4) "
            "ORDER BY game"),
      (Rows{{"1", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "1", "NULL", "NULL"},
            {"4", "q3ctf1", "4", "Srv", "NULL", "2", "1", "NULL", "0", "server", "games.log"}}));
  EXPECT_EQ(Query("stats.db", "SELECT COUNT(*) FROM game_facts"), (Rows{{"4"}}));
  EXPECT_EQ(Query("stats.db",
                  "SELECT name_text, team, bot, key, score, team_kills FROM player_facts "
                  "WHERE game = 4 ORDER BY name"),
            (Rows{{"Ann", "red", "0", "K0", "5", "1"}, {"Bot", "red", "1", "NULL", "NULL", "0"}}));
  // The 3 + 2 + 2 players of the outlined games; the two from the server log have a team.
  EXPECT_EQ(Query("stats.db", "SELECT COUNT(*) FROM player_facts WHERE team IS NULL"),
            (Rows{{"7"}}));
}

TEST_F(ExportCommandTest, AnExistingFileIsRefusedUnlessForced) {
  testing::WriteFileBytes("stats.db", "keep me");
  const testing::ProgramRun refused = Cli({"export", "--sqlite", "stats.db"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("stats.db"), std::string::npos) << refused.err;
  EXPECT_EQ(testing::ReadFileBytes("stats.db"), "keep me");
  // Taken with the old stats.db in place: the forced run has to replace that file and add no
  // other.
  const std::set<std::string> files = Files();

  const testing::ProgramRun forced = Cli({"export", "--sqlite", "stats.db", "--force"});
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(Files(), files);
  // The old content was no database, so an answer at all shows that the whole file was replaced.
  EXPECT_EQ(Query("stats.db", "SELECT COUNT(*) FROM games"), (Rows{{"3"}}));
}

TEST_F(ExportCommandTest, AFailureLeavesNothingBehind) {
  const std::set<std::string> before = Files();
  const testing::ProgramRun noDirectory = Cli({"export", "--sqlite", "missing/stats.db"});
  EXPECT_NE(noDirectory.exitCode, 0);
  EXPECT_NE(noDirectory.err.find("missing/stats.db"), std::string::npos) << noDirectory.err;

  std::filesystem::remove(kGamesFile);
  const testing::ProgramRun noArchive = Cli({"export", "--sqlite", "stats.db"});
  EXPECT_EQ(noArchive.exitCode, 12) << noArchive.err;
  // Compared with the state before both failed runs, so this also covers what the first might have
  // left.
  std::set<std::string> expected = before;
  expected.erase(kGamesFile);
  EXPECT_EQ(Files(), expected);

  const testing::ProgramRun noFile = Cli({"export"});
  EXPECT_EQ(noFile.exitCode, 2);
}

}  // namespace
}  // namespace fragtally::cli
