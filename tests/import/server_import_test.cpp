#include "import/server_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/file_system.h"
#include "support/test_file_systems.h"
#include "files/facts_file.h"
#include "files/store.h"
#include "files/start_directory.h"
#include "import/log_scan.h"
#include "parse/roster.h"
#include "support/server_games.h"
#include "import/store_fixture.h"
#include "support/temp_dir.h"
#include "support/test_lock.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// One game of games.log in which `name` falls once (support/server_games.h),
// ended unless shutdown is false.
std::string Game(const std::string& name, bool shutdown = true) {
  return testing::FallingGame(name,
                              shutdown ? testing::GameEnd::kShutdownRule : testing::GameEnd::kOpen);
}

std::vector<std::string> PlayersIn(Store& store) {
  std::vector<std::string> all;
  for (std::int32_t n = 1; n <= store.GameCount(); ++n) {
    GameRoster game;
    if (!store.ReadGame(n, game)) break;
    std::string names;
    WalkInOrder(game.root, [&](PlayerRecord& p) {
      if (!names.empty()) names += ",";
      names += FieldName(p.name);
    });
    all.push_back(names);
  }
  return all;
}

using Names = std::vector<std::string>;

// The server's log in server/.
class ServerImportTest : public testing::StoreTest {
 protected:
  ServerImportTest() : StoreTest("server") {}

  std::vector<std::string> Players() { return PlayersIn(*store_); }
  std::int32_t GameCount() { return store_->GameCount(); }
  Status ParseServerLog(const std::string& path, std::string_view player,
                        ServerParseReport* report = nullptr) {
    return fragtally::ParseServerLog(*store_, testing::TestLock(), RealFileSystem(), path, player,
                                     report);
  }

  static void WriteLog(const std::string& bytes) { WriteFileBytes(kLog, bytes); }
  static void AppendLog(const std::string& bytes) { WriteLog(ReadFileBytes(kLog) + bytes); }

  ServerParseReport Parse() {
    ServerParseReport report;
    const Status status = ParseServerLog(kLog, "A", &report);
    EXPECT_TRUE(status.ok()) << status.ToString();
    return report;
  }

  static inline const std::string kLog = "server/games.log";
};

TEST_F(ServerImportTest, StoresEachCompleteGameOnceAsTheLogGrows) {
  // Two whole games, then one still open.
  WriteLog(Game("A") + Game("B") + Game("C", false));
  ServerParseReport report = Parse();
  EXPECT_EQ(report.gamesAdded, 2);
  EXPECT_EQ(report.gamesInArchive, 2);
  EXPECT_TRUE(report.gameLeftOpen);
  EXPECT_EQ(report.nextFrom, (Game("A") + Game("B")).size()) << "at the open game's InitGame";
  EXPECT_TRUE(report.readFromStartBecause.empty());
  EXPECT_EQ(Players(), (Names{"A", "B"}));

  // Nothing new: nothing added.
  report = Parse();
  EXPECT_EQ(report.gamesAdded, 0);
  EXPECT_EQ(report.readFrom, (Game("A") + Game("B")).size());

  // The open game ends, and another is half written.
  AppendLog("  1:00 ShutdownGame:\n" + Game("D") + "  0:00 InitGa");
  report = Parse();
  EXPECT_EQ(report.gamesAdded, 2);
  EXPECT_FALSE(report.gameLeftOpen);
  EXPECT_EQ(Players(), (Names{"A", "B", "C", "D"}));

  AppendLog("me: \\x\n  0:01 Kill: 1022 0 19: <world> killed E by MOD_LAVA\n"
            "  1:00 ShutdownGame:\n");
  report = Parse();
  EXPECT_EQ(report.gamesAdded, 1);
  EXPECT_EQ(Players(), (Names{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(report.nextFrom, fs::file_size(kLog));
  EXPECT_EQ(ReadFileBytes(kLog).substr(0, Game("A").size()), Game("A")) << "the log stays in place";
}

TEST_F(ServerImportTest, AServerThatWentDownMidGameEndsItsGameAtTheNextStart) {
  WriteLog(Game("A", false));
  EXPECT_EQ(Parse().gamesAdded, 0);
  AppendLog(Game("B", false));  // the server came back: B's InitGame closes A
  EXPECT_EQ(Parse().gamesAdded, 1);
  EXPECT_EQ(Players(), (Names{"A"}));
}

TEST_F(ServerImportTest, AReplacedOrEmptiedLogIsReadFromItsBeginning) {
  WriteLog(Game("A") + Game("B"));
  EXPECT_EQ(Parse().gamesAdded, 2);

  // A new log, longer than the old position: its bytes there differ.
  WriteLog(Game("CCCCCCC") + Game("DDDDDDD") + Game("E"));
  ServerParseReport report = Parse();
  EXPECT_EQ(report.gamesAdded, 3);
  EXPECT_EQ(report.readFrom, 0u);
  EXPECT_NE(report.readFromStartBecause.find("replaced or emptied"), std::string::npos);

  // Emptied, as a server's qconsole.log at every start; then a new game.
  WriteLog("");
  report = Parse();
  EXPECT_EQ(report.gamesAdded, 0);
  EXPECT_FALSE(report.readFromStartBecause.empty());
  WriteLog(Game("F"));
  report = Parse();
  EXPECT_EQ(report.gamesAdded, 1);
  EXPECT_TRUE(report.readFromStartBecause.empty()) << "the emptied log's position was remembered";
  EXPECT_EQ(Players(), (Names{"A", "B", "CCCCCCC", "DDDDDDD", "E", "F"}));
}

TEST_F(ServerImportTest, EachLogHasItsOwnPositionAndClientLogsMayAddGamesBetween) {
  fs::create_directory("q3");
  WriteLog(Game("A"));
  WriteFileBytes("server/qconsole.log", "InitGame: \\x\n"
                                        "broadcast: print \"Cap^7 captured the RED flag!\\n\"\n"
                                        "ShutdownGame:\n");
  EXPECT_EQ(Parse().gamesAdded, 1);
  WriteFileBytes("q3/qconsole.log", "----- finished R_Init -----\nCli^7 cratered.\n");
  ASSERT_TRUE(ParseLogDirectory("q3").ok());
  ServerParseReport report;
  ASSERT_TRUE(ParseServerLog("server/qconsole.log", "A", &report).ok());
  EXPECT_EQ(report.gamesAdded, 1);
  AppendLog(Game("B"));
  EXPECT_EQ(Parse().gamesAdded, 1);
  ASSERT_TRUE(ParseServerLog("server/qconsole.log", "A", &report).ok());
  EXPECT_EQ(report.gamesAdded, 0);
  EXPECT_EQ(Players(), (Names{"A", "Cli", "Cap", "B"}));
}

// The process ended after serverlogs.dat was replaced and before the count
// was raised; then a client log's parse took the game numbers that the
// server's games would have had. The server's games are still stored once.
TEST_F(ServerImportTest, GamesLeftUncountedAreStoredEvenWhenOtherGamesTookTheirNumbers) {
  WriteLog(Game("A"));
  EXPECT_EQ(Parse().gamesAdded, 1);
  const std::string countOne = ReadFileBytes("games.dat").substr(0, 4);
  AppendLog(Game("B") + Game("C"));
  EXPECT_EQ(Parse().gamesAdded, 2);
  // The count as it was before the raise: B and C are leftovers again.
  std::string archive = ReadFileBytes("games.dat");
  archive.replace(0, 4, countOne);
  WriteFileBytes("games.dat", archive);
  ASSERT_EQ(GameCount(), 1);

  fs::create_directory("q3");
  WriteFileBytes("q3/qconsole.log", "----- finished R_Init -----\nX^7 cratered.\n"
                                    "----- finished R_Init -----\nY^7 cratered.\n");
  ASSERT_TRUE(ParseLogDirectory("q3").ok());
  ASSERT_EQ(GameCount(), 3) << "as many games as the server position remembers";

  const ServerParseReport report = Parse();
  EXPECT_EQ(report.gamesAdded, 2);
  EXPECT_EQ(Players(), (Names{"A", "X", "Y", "B", "C"}));
}

TEST_F(ServerImportTest, AnArchiveWithoutTheLogsGamesReadsItFromTheBeginning) {
  // A fresh archive: the position from before the log's first games, which
  // belongs to an empty archive, holds.
  WriteLog(Game("A") + Game("B"));
  EXPECT_EQ(Parse().gamesAdded, 2);
  fs::remove("games.dat");
  ServerParseReport report = Parse();
  EXPECT_EQ(report.gamesAdded, 2);
  EXPECT_EQ(report.readFrom, 0u);
  EXPECT_EQ(Players(), (Names{"A", "B"}));

  // An archive that holds neither position's games (another archive, whose
  // first game is another): said so.
  fs::create_directory("q3");
  const auto clientGame = [](const std::string& name) {
    fs::remove("games.dat");
    WriteFileBytes("q3/qconsole.log", "----- finished R_Init -----\n" + name + "^7 cratered.\n");
    ASSERT_TRUE(ParseLogDirectory("q3").ok());
  };
  clientGame("Early");
  fs::remove(kServerLogsFile);
  EXPECT_EQ(Parse().gamesAdded, 2);
  clientGame("Other");
  report = Parse();
  EXPECT_EQ(report.gamesAdded, 2);
  EXPECT_NE(report.readFromStartBecause.find("holds none"), std::string::npos);
  EXPECT_EQ(Players(), (Names{"Other", "A", "B"}));
}

TEST_F(ServerImportTest, TheSameLogByAnotherPathIsTheSameLog) {
  WriteLog(Game("A"));
  EXPECT_EQ(Parse().gamesAdded, 1);
  fs::create_directory_symlink(dir_.path() / "server", "link");
  ServerParseReport report;
  ASSERT_TRUE(ParseServerLog("link/../server/./games.log", "A", &report).ok());
  EXPECT_EQ(report.gamesAdded, 0);
  ASSERT_TRUE(ParseServerLog((dir_.path() / "link/games.log").string(), "A", &report).ok());
  EXPECT_EQ(report.gamesAdded, 0);
}

TEST_F(ServerImportTest, ADamagedPositionsFileStopsTheParse) {
  WriteLog(Game("A"));
  for (const std::string& bytes :
       {std::string("not ours\n"), std::string("fragtally server logs\n12 zz 0 0 3 abc\n"),
        std::string("fragtally server logs\n0 0 0 0 99 /short\n")}) {
    WriteFileBytes(kServerLogsFile, bytes);
    const Status status = ParseServerLog(kLog, "A");
    EXPECT_EQ(status.code(), StatusCode::kArchiveDamaged) << bytes;
    EXPECT_EQ(GameCount(), 0);
    EXPECT_EQ(ReadFileBytes(kServerLogsFile), bytes);
  }
}

TEST_F(ServerImportTest, NoLogFileTouchesNothing) {
  EXPECT_EQ(ParseServerLog("server/missing.log", "A").code(), StatusCode::kNoLogFile);
  EXPECT_FALSE(fs::exists("games.dat"));
  EXPECT_FALSE(fs::exists(kServerLogsFile));
  fs::create_directory("server/dir.log");
  EXPECT_EQ(ParseServerLog("server/dir.log", "A").code(), StatusCode::kLogNotReadable);
}

// A write that fails at any phase (the positions file, the game blocks, the
// count, the totals) stores nothing, or all with the positions; the parse
// after it stores every new game once.
TEST_F(ServerImportTest, AFailedStoreStoresNothingAndTheNextParseStoresAll) {
  WriteLog(Game("A"));
  EXPECT_EQ(Parse().gamesAdded, 1);
  AppendLog(Game("B") + Game("C"));
  // The bytes a parse writes: serverlogs.dat, then the blocks, the facts
  // (facts.idx's header, the facts' bytes, their records) and the count.
  const std::vector<std::string> files = {"games.dat", "totals.dat", kServerLogsFile,
                                          kFactsIndexFile, kFactsDataFile};
  std::vector<std::optional<std::string>> saved;
  for (const auto& f : files) {
    saved.push_back(fs::exists(f) ? std::optional<std::string>(ReadFileBytes(f)) : std::nullopt);
  }
  const auto restore = [&] {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (saved[i]) {
        WriteFileBytes(files[i], *saved[i]);
      } else {
        fs::remove(files[i]);
      }
    }
  };
  Parse();
  const auto positionsBytes = static_cast<std::int64_t>(fs::file_size(kServerLogsFile));
  const auto blockBytes = static_cast<std::int64_t>(fs::file_size("games.dat") - saved[0]->size());
  const auto factsBytes = static_cast<std::int64_t>(
      fs::file_size(kFactsIndexFile) + fs::file_size(kFactsDataFile) -
      (saved[3] ? saved[3]->size() : 0) - (saved[4] ? saved[4]->size() : 0));
  const std::int64_t counted = positionsBytes + blockBytes + factsBytes + 1;
  const std::int64_t totalsBytes = 96;
  restore();

  for (std::int64_t room :
       {std::int64_t{0}, std::int64_t{1}, positionsBytes - 1, positionsBytes, positionsBytes + 100,
        positionsBytes + blockBytes, positionsBytes + blockBytes + 1, counted - 2, counted - 1,
        counted, counted + totalsBytes - 1}) {
    SCOPED_TRACE(room);
    faults_.FailWritesAfter(room);
    ServerParseReport report;
    const Status status = ParseServerLog(kLog, "A", &report);
    faults_.Clear();
    ASSERT_EQ(status.code(), StatusCode::kArchiveNotWritable) << status.ToString();
    if (room < counted) {
      EXPECT_EQ(GameCount(), 1);
      EXPECT_EQ(Parse().gamesAdded, 2);
    } else {
      EXPECT_EQ(GameCount(), 3);
      EXPECT_NE(status.message().find("2 games added"), std::string::npos) << status.ToString();
      EXPECT_EQ(Parse().gamesAdded, 0);
    }
    EXPECT_EQ(Players(), (Names{"A", "B", "C"}));
    restore();
  }
}

// Fixtures made by fragtally-serverloggen (tools/serverloggen.cpp):
//   fragtally-serverloggen --seed 7 --games 6 --open-end --client games_client.log > games.log
//   fragtally-serverloggen --seed 8 --games 6 --console --open-end
//       --client qconsole_client.log > qconsole.log
// Each server log ends in an open game; its *_client.log is what a client
// watching the same games printed. Names hold " killed " and " by ", some
// games end without ShutdownGame, InitGame lines pass 511 bytes.
struct FixtureCase {
  const char* serverLog;
  const char* clientLog;
};

class ServerFixtureTest : public ServerImportTest,
                          public ::testing::WithParamInterface<FixtureCase> {
 protected:
  static std::string Fixture(const std::string& name) {
    return ReadFileBytes(std::string(FRAGTALLY_TEST_DATA_DIR) + "/" + name);
  }
  static void ClearStore() {
    for (const char* f : {"games.dat", "totals.dat", kServerLogsFile}) fs::remove(f);
  }
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.serverLog; }

// The server's log counts every game exactly as the client's log of the same
// games: the archives are the same bytes.
TEST_P(ServerFixtureTest, CountsAsTheClientsLogOfTheSameGames) {
  fs::create_directory("q3");
  WriteFileBytes("q3/qconsole.log", Fixture(GetParam().clientLog));
  ASSERT_TRUE(ParseLogDirectory("q3").ok());
  const std::string expected = ReadFileBytes("games.dat");
  ASSERT_GE(GameCount(), 3);
  ClearStore();

  WriteLog(Fixture(GetParam().serverLog));
  const ServerParseReport report = Parse();
  EXPECT_TRUE(report.gameLeftOpen);
  EXPECT_EQ(ReadFileBytes("games.dat"), expected);
}

// The log read while the server writes it, cut at many points (in the middle
// of lines, games and long lines): every game is stored once, in order.
TEST_P(ServerFixtureTest, EveryGameOnceWhileTheLogGrows) {
  const std::string log = Fixture(GetParam().serverLog);
  WriteLog(log);
  Parse();
  const std::string expected = ReadFileBytes("games.dat");
  ClearStore();

  std::int32_t added = 0;
  for (std::size_t cut = 0; cut < log.size(); cut += 1 + cut / 3 + 97) {
    WriteLog(log.substr(0, cut));
    added += Parse().gamesAdded;
  }
  WriteLog(log);
  added += Parse().gamesAdded;
  EXPECT_EQ(ReadFileBytes("games.dat"), expected);
  EXPECT_EQ(added, GameCount());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ServerFixtureTest,
                         ::testing::Values(FixtureCase{"games.log", "games_client.log"},
                                           FixtureCase{"qconsole.log", "qconsole_client.log"}));

}  // namespace
}  // namespace fragtally
