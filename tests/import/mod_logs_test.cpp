// Logs as the mods write them, and logs that give nothing: the archives of a
// mod's games equal those of the same games in the base game's form, and a
// parse that stores nothing, or games of another game's means, says so.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/file_system.h"
#include "files/start_directory.h"
#include "files/store.h"
#include "import/log_scan.h"
#include "import/server_import.h"
#include "parse/roster.h"
#include "support/temp_dir.h"
#include "support/test_lock.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

std::string Fixture(const std::string& name) {
  return ReadFileBytes(std::string(FRAGTALLY_TEST_DATA_DIR) + "/mods/" + name);
}

class ModLogsTest : public ::testing::Test {
 protected:
  // The start directory is saved first, while the working directory is still the one the test's
  // relative paths refer to.
  void SetUp() override {
    SaveStartDirectory();
    fs::create_directory("q3");
    OpenStore();
  }
  void OpenStore() {
    // The old store is destroyed before the folder is opened again, so two stores never exist on
    // the same files.
    store_.reset();
    Result<Store> opened = Store::Open(".", RealFileSystem());
    ASSERT_TRUE(opened.ok());
    store_.emplace(std::move(*opened));
  }
  // Empties the data folder.
  void ClearStore() {
    // The store is closed before its files go and opened again afterwards, so the new one starts
    // from an empty archive. The positions file goes too, or the next games.log would be judged
    // against what was remembered of the last one. Removing a file that is not there does no harm,
    // as fs::remove then just returns false.
    store_.reset();
    for (const char* f : {"games.dat", "totals.dat", "games.idx", kServerLogsFile}) fs::remove(f);
    OpenStore();
  }

  // Replaces games.log on each call. The file stays after the parse, so a second call with a
  // longer text acts like a server log that has grown.
  ServerParseReport ParseServer(const std::string& log) {
    WriteFileBytes("games.log", log);
    ServerParseReport report;
    const Status status =
        ParseServerLog(*store_, testing::TestLock(), RealFileSystem(), "games.log", "Sv", &report);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns a report.
    EXPECT_TRUE(status.ok()) << status.ToString();
    return report;
  }
  ParseReport ParseClient(const std::string& log) {
    WriteFileBytes("q3/qconsole.log", log);
    ParseReport report;
    const Status status = ParseLog(*store_, testing::TestLock(), RealFileSystem(), "q3", &report);
    EXPECT_TRUE(status.ok()) << status.ToString();
    // The parse has renamed the log. Removing it lets each call rotate to the same first name.
    fs::remove(report.rotatedTo);
    return report;
  }

  // Every player's name and captures in game n, in name order.
  std::vector<std::pair<std::string, int>> Captures(std::int32_t n) {
    std::vector<std::pair<std::string, int>> captures;
    GameRoster game;
    if (!store_->ReadGame(n, game)) return captures;
    WalkInOrder(game.root, [&](const PlayerRecord& p) {
      // Captures are kept in the kills array under a slot of their own, beside the kill counts.
      captures.emplace_back(std::string(FieldName(p.name)), p.kills[kCaptureSlot]);
    });
    return captures;
  }

  // Declared before store_, so it is destroyed after it: the store is closed before the directory
  // goes.
  ScopedTempDir dir_;
  std::optional<Store> store_;
};

using NameCaptures = std::vector<std::pair<std::string, int>>;

// Two fixtures that describe the same games, one in a mod's form and one in the base game's.
struct ServerPair {
  const char* mod;
  const char* base;
};

class ServerModLogTest : public ModLogsTest, public ::testing::WithParamInterface<ServerPair> {};

void PrintTo(const ServerPair& p, std::ostream* os) { *os << p.mod; }

TEST_P(ServerModLogTest, StoresTheGamesOfTheBaseGamesForm) {
  // The base form is parsed first and its archive kept as the expected bytes. Both logs go through
  // the same file name and player, so a difference in games.dat can only come from how the lines
  // were read.
  const ServerParseReport base = ParseServer(Fixture(GetParam().base));
  EXPECT_EQ(base.gamesAdded, 2);
  EXPECT_TRUE(base.notes.empty());
  const std::string expected = ReadFileBytes("games.dat");
  ClearStore();

  const ServerParseReport mod = ParseServer(Fixture(GetParam().mod));
  EXPECT_EQ(mod.gamesAdded, 2);
  EXPECT_TRUE(mod.notes.empty());
  EXPECT_EQ(ReadFileBytes("games.dat"), expected);
}

INSTANTIATE_TEST_SUITE_P(Mods, ServerModLogTest,
                         ::testing::Values(ServerPair{"osp_games.log", "osp_games_base.log"},
                                           ServerPair{"cpma_games.log", "cpma_games_base.log"},
                                           ServerPair{"eplus_games.log", "eplus_games_base.log"}));

// Excessive Plus credits a capture to the capturer's name at that moment.
TEST_F(ModLogsTest, ExcessivePlusCapturesCountInTheServersLog) {
  ParseServer(Fixture("eplus_games.log"));
  // Names are listed in byte order, where '^' (0x5E) comes after the capitals and before the small
  // letters. The coloured name therefore stands after both of Tanya's.
  EXPECT_EQ(Captures(1),
            (NameCaptures{{"Sv", 1}, {"Tanya", 1}, {"Tanya^2Pro", 1}, {"^1su6mr6ak6", 0}}));
  EXPECT_EQ(Captures(2), (NameCaptures{{"Sv", 1}}));
}

TEST_F(ModLogsTest, AnExcessivePlusClientLogStoresTheGamesOfTheBaseGamesForm) {
  const ParseReport base = ParseClient(Fixture("eplus_qconsole_base.log"));
  EXPECT_EQ(base.gamesAdded, 2);
  const std::string expected = ReadFileBytes("games.dat");
  ClearStore();

  const ParseReport mod = ParseClient(Fixture("eplus_qconsole.log"));
  EXPECT_EQ(mod.gamesAdded, 2);
  EXPECT_TRUE(mod.notes.empty());
  EXPECT_EQ(ReadFileBytes("games.dat"), expected);
  // The players who were there, with their captures.
  EXPECT_EQ(Captures(1), (NameCaptures{{"Sv", 0},
                                       {"Tanya", 2},
                                       {"UNLUCKY", 0},
                                       {"^1su6mr6ak6", 1},
                                       {"u^xeeff55?^so_Hexyu", 0}}));
}

// A log with content that gives no game says why.
TEST_F(ModLogsTest, AClientLogThatGivesNothingSaysWhy) {
  // An empty log is the exception: it has nothing to explain and gives no note.
  const ParseReport empty = ParseClient("");
  EXPECT_TRUE(empty.notes.empty());

  // Both lines are kills, but no start line comes before them, so they belong to no game. The note
  // has to give the missing start as the reason.
  const ParseReport noStart = ParseClient("Ann^7 was railed by Bob^7\nAnn^7 cratered.\n");
  ASSERT_EQ(noStart.notes.size(), 1u);
  EXPECT_NE(noStart.notes[0].find("no game starts in q3/qconsole.log"), std::string::npos)
      << noStart.notes[0];

  // The reverse case: a game starts, but neither chat nor an entry into the game counts as a kill.
  const ParseReport noKill =
      ParseClient("----- finished R_Init -----\nAnn: hello\nAnn^7 entered the game\n");
  ASSERT_EQ(noKill.notes.size(), 1u);
  EXPECT_NE(noKill.notes[0].find("no line of q3/qconsole.log is a kill"), std::string::npos)
      << noKill.notes[0];
  // Checked after all three parses, as none of them had a game to store.
  EXPECT_FALSE(fs::exists("games.dat"));
}

TEST_F(ModLogsTest, AServerLogThatGivesNothingSaysWhy) {
  // Has a kill and a shutdown but no InitGame, so the missing start is reported even though the
  // kill line is well formed.
  const ServerParseReport noStart =
      ParseServer("  0:01 Kill: 0 1 10: A killed B by MOD_RAILGUN\n  0:02 ShutdownGame:\n");
  ASSERT_EQ(noStart.notes.size(), 1u);
  EXPECT_NE(noStart.notes[0].find("no game starts in games.log"), std::string::npos)
      << noStart.notes[0];
  // Without this, the next log would be compared with the position remembered for the one before
  // it under the same name.
  ClearStore();

  const ServerParseReport noKill = ParseServer(
      "  0:00 InitGame: \\mapname\\q3dm6\n  0:01 ClientConnect: 0\n  0:02 ShutdownGame:\n");
  ASSERT_EQ(noKill.notes.size(), 1u);
  EXPECT_NE(noKill.notes[0].find("no line of games.log is a kill"), std::string::npos)
      << noKill.notes[0];
  ClearStore();

  // Nothing new in a log parsed before is no news.
  const std::string game = "  0:00 InitGame: \\mapname\\q3dm6\n"
                           "  0:01 Kill: 1022 0 19: <world> killed A by MOD_FALLING\n"
                           "  0:02 ShutdownGame:\n";
  EXPECT_TRUE(ParseServer(game).notes.empty());
  // The text parsed before is unchanged and one line longer. The new part holds neither a start
  // nor a kill, yet it must not bring up the notes tested above.
  EXPECT_TRUE(ParseServer(game + "  0:03 ------\n").notes.empty());
}

// Another game's log (Urban Terror's means of death) counts as before, and
// each game whose kills are mostly of means this game does not know gets a note.
TEST_F(ModLogsTest, GamesOfMostlyUnknownMeansGetANote) {
  // In the first game two of three kills have unknown means, which is more than half and earns a
  // note. In the second it is one of two, exactly half, so that game gets none and a single note
  // is expected.
  const std::string log = "  0:00 InitGame: \\gamename\\q3ut4\n"
                          "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\1\n"
                          "  0:01 ClientUserinfoChanged: 1 n\\Bob\\t\\2\n"
                          "  0:10 Kill: 0 1 19: Ann killed Bob by UT_MOD_AK103\n"
                          "  0:11 Kill: 1 0 20: Bob killed Ann by UT_MOD_DEAGLE\n"
                          "  0:12 Kill: 0 1 10: Ann killed Bob by MOD_RAILGUN\n"
                          "  0:13 ShutdownGame:\n"
                          "  0:00 InitGame: \\gamename\\q3ut4\n"
                          "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\1\n"
                          "  0:10 Kill: 0 0 19: Ann killed Ann by UT_MOD_AK103\n"
                          "  0:12 Kill: 1022 0 22: <world> killed Ann by MOD_TRIGGER_HURT\n"
                          "  0:13 ShutdownGame:\n";
  const ServerParseReport report = ParseServer(log);
  EXPECT_EQ(report.gamesAdded, 2);
  ASSERT_EQ(report.notes.size(), 1u);
  // rfind from position 0 can match only at the very start, so this tests that the note begins
  // with the text. The means it names is the first unknown one in the game.
  EXPECT_EQ(report.notes[0].rfind("game 1: 2 of its 3 kills are by a means of death this game "
                                  "does not know (such as UT_MOD_AK103)",
                                  0),
            0u)
      << report.notes[0];
  // Counted as today: Machine Gun kills.
  GameRoster game;
  ASSERT_TRUE(store_->ReadGame(1, game));
  // Slot 2 receives the kills of unknown means. Ann has one by UT_MOD_AK103 and Bob one by
  // UT_MOD_DEAGLE, while Ann's railgun kill must not be added here, so the value is 1 for both.
  WalkInOrder(game.root, [](const PlayerRecord& p) { EXPECT_EQ(p.kills[2], 1) << p.name; });
}

}  // namespace
}  // namespace fragtally
