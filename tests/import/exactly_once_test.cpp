// Every game is stored exactly once, also through a repair: four server logs
// and two client logs into one data folder, the archive damaged, repaired,
// and the logs parsed again as the repair advises (or all of them again).
//
// The order the archive ends in: the games the repair kept, as they were,
// then the dropped games in the order their logs are parsed again, each log's
// games in the log's order.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/file_system.h"
#include "files/archive_repair.h"
#include "files/formats.h"
#include "files/server_log_positions.h"
#include "files/start_directory.h"
#include "files/store.h"
#include "import/log_scan.h"
#include "import/server_import.h"
#include "parse/roster.h"
#include "support/server_games.h"
#include "support/temp_dir.h"
#include "support/test_lock.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::FallingGame;
using testing::GameEnd;
using testing::ScopedTempDir;
using testing::WriteFileBytes;
using Names = std::vector<std::string>;

// One-player games, so that every game block is 216 bytes and the player's
// name tells the game.
constexpr std::size_t kBlock = 216;

std::string ClientGame(const std::string& name) {
  return "----- finished R_Init -----\n" + name + "^7 cratered.\n";
}

class ExactlyOnceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SaveStartDirectory();
    Result<Store> opened = Store::Open(".", RealFileSystem());
    ASSERT_TRUE(opened.ok());
    store_.emplace(std::move(*opened));
    // Server logs s1 to s4 and client logs c1, c2, parsed in turns.
    for (const char* folder : {"s", "c1", "c2"}) fs::create_directory(folder);
    for (int log = 1; log <= 4; ++log) {
      std::string bytes;
      for (int game = 1; game <= 5; ++game) {
        bytes +=
            FallingGame("S" + std::to_string(log) + "g" + std::to_string(game), GameEnd::kShutdown);
      }
      WriteFileBytes(ServerLog(log), bytes);
    }
    for (int log = 1; log <= 2; ++log) {
      std::string bytes = "logfile opened\n";
      for (int game = 1; game <= 4; ++game) {
        bytes += ClientGame("C" + std::to_string(log) + "g" + std::to_string(game));
      }
      WriteFileBytes("c" + std::to_string(log) + "/qconsole.log", bytes);
    }
    ParseServer(1);
    ParseClient("c1");
    ParseServer(2);
    ParseServer(3);
    ParseClient("c2");
    ParseServer(4);
    all_ = Players();
    ASSERT_EQ(all_.size(), 28u);
  }

  static std::string ServerLog(int n) { return "s/games" + std::to_string(n) + ".log"; }

  ServerParseReport ParseServer(int n) { return ParseServerPath(ServerLog(n)); }
  ServerParseReport ParseServerPath(const std::string& path) {
    ServerParseReport report;
    const Status status =
        ParseServerLog(*store_, testing::TestLock(), RealFileSystem(), path, "P", &report);
    EXPECT_TRUE(status.ok()) << status.ToString();
    return report;
  }
  ParseReport ParseClient(const std::string& folder) {
    ParseReport report;
    const Status status = ParseLog(*store_, testing::TestLock(), RealFileSystem(), folder, &report);
    EXPECT_TRUE(status.ok()) << status.ToString();
    return report;
  }
  ParseReport ParseSetAside(const std::string& path) {
    ParseReport report;
    const Status status = ParseLogFile(*store_, testing::TestLock(), RealFileSystem(), path,
                                       LogPlace::kSetAside, &report);
    EXPECT_TRUE(status.ok()) << status.ToString();
    return report;
  }

  RepairReport Repair() {
    RepairReport report;
    const Status status = RepairArchive(*store_, testing::TestLock(), &report, "P");
    EXPECT_TRUE(status.ok()) << status.ToString();
    return report;
  }

  // Parses every log the repair names, server logs first, in its order.
  void ParseAsAdvised(const RepairReport& report) {
    for (const std::string& log : report.serverLogsToParse) ParseServerPath(log);
    for (const std::string& log : report.clientLogsToParse) ParseSetAside(log);
  }
  void ParseEveryLogAgain() {
    for (int n = 1; n <= 4; ++n) ParseServer(n);
    for (const char* log : {"c1/qconsole000.log", "c2/qconsole000.log"}) ParseSetAside(log);
  }

  Names Players() {
    store_->Refresh();
    Names names;
    for (std::int32_t n = 1; n <= store_->GameCount(); ++n) {
      GameRoster game;
      if (!store_->ReadGame(n, game)) break;
      WalkInOrder(game.root, [&](PlayerRecord& p) { names.emplace_back(FieldName(p.name)); });
      FreeRoster(game);
    }
    return names;
  }

  void ExpectEveryGameOnce() {
    Names now = Players();
    Names sortedNow = now;
    Names sortedAll = all_;
    std::sort(sortedNow.begin(), sortedNow.end());
    std::sort(sortedAll.begin(), sortedAll.end());
    EXPECT_EQ(sortedNow, sortedAll);
  }

  static void Truncate(std::size_t size) { fs::resize_file(kGamesFile, size); }
  static void SetCount(std::int32_t count) {
    std::string bytes = ReadFileBytes(kGamesFile);
    unsigned char field[4];
    format::PutInt32(field, count);
    bytes.replace(0, 4, reinterpret_cast<const char*>(field), 4);
    WriteFileBytes(kGamesFile, bytes);
  }

  ScopedTempDir dir_;
  std::optional<Store> store_;
  Names all_;
};

TEST_F(ExactlyOnceTest, ARepairNamesTheLogsThatGiveTheDroppedGamesBack) {
  // Cut inside game 12: games 1 to 11 stay. Game 11 is s2's second game (s1
  // took 1-5, c1 6-9, s2 10-14), so s2 resumes behind it; s3, c2 and s4 lost
  // every game; s1 and c1 lost none.
  Truncate(4 + 11 * kBlock + 100);
  const RepairReport report = Repair();
  EXPECT_EQ(report.gamesKept, 11);
  EXPECT_EQ(report.gamesDropped, 17);
  const std::string s = fs::canonical("s").string();
  EXPECT_EQ(report.serverLogsToParse,
            (Names{s + "/games2.log", s + "/games3.log", s + "/games4.log"}));
  EXPECT_EQ(report.clientLogsToParse, (Names{fs::canonical("c2/qconsole000.log").string()}));

  ParseAsAdvised(report);
  ExpectEveryGameOnce();
  // The kept games as they were, then the lost ones as they were parsed again.
  Names expected(all_.begin(), all_.begin() + 11);
  for (const char* name : {"S2g3", "S2g4", "S2g5", "S3g1", "S3g2", "S3g3", "S3g4", "S3g5", "S4g1",
                           "S4g2", "S4g3", "S4g4", "S4g5", "C2g1", "C2g2", "C2g3", "C2g4"}) {
    expected.emplace_back(name);
  }
  EXPECT_EQ(Players(), expected);

  // Parsing every log once more changes nothing.
  ParseEveryLogAgain();
  EXPECT_EQ(Players(), expected);
}

TEST_F(ExactlyOnceTest, EveryLogParsedAgainAfterARepairStoresTheLostGamesOnly) {
  // Cut inside a client log's games (c1 holds 6 to 9): it must be parsed
  // again from its set-aside file, its kept games skipped.
  Truncate(4 + 7 * kBlock + 5);
  const RepairReport report = Repair();
  EXPECT_EQ(report.gamesKept, 7);
  EXPECT_EQ(report.clientLogsToParse.front(), fs::canonical("c1/qconsole000.log").string());
  ParseEveryLogAgain();
  ExpectEveryGameOnce();
  const ParseReport again = ParseSetAside("c1/qconsole000.log");
  EXPECT_EQ(again.gamesAdded, 0);
  EXPECT_EQ(again.gamesSkipped, 4);
}

TEST_F(ExactlyOnceTest, ADamagedCountKeepsEveryWholeGame) {
  for (const std::int32_t count : {-1, std::numeric_limits<std::int32_t>::min()}) {
    SetCount(count);
    const RepairReport report = Repair();
    EXPECT_EQ(report.gamesKept, 28) << count;
    EXPECT_EQ(report.gamesDropped, 0) << count;
    EXPECT_TRUE(report.serverLogsToParse.empty());
    EXPECT_TRUE(report.clientLogsToParse.empty());
    ParseEveryLogAgain();
    EXPECT_EQ(Players(), all_) << count;
  }
}

TEST_F(ExactlyOnceTest, DamageAtSeveralPlacesInTurn) {
  // Damage, repair and parse as advised, three times over.
  for (const std::size_t cut : {4 + 20 * kBlock + 1, 4 + 3 * kBlock + 200, 4 + 0 * kBlock + 2}) {
    Truncate(cut);
    ParseAsAdvised(Repair());
    ExpectEveryGameOnce();
  }
}

TEST_F(ExactlyOnceTest, AServerLogReadFromItsStartAgainSkipsTheGamesStoredFromIt) {
  // The log's start is rewritten in place (its fingerprint changes) with the
  // same games: they are recognised and skipped, the new one stored.
  std::string bytes = ReadFileBytes(ServerLog(2));
  bytes.replace(bytes.find("test"), 4, "TEST");
  WriteFileBytes(ServerLog(2), bytes + FallingGame("S2g6", GameEnd::kShutdown));
  const ServerParseReport report = ParseServer(2);
  EXPECT_FALSE(report.readFromStartBecause.empty());
  EXPECT_EQ(report.gamesSkipped, 5);
  EXPECT_EQ(report.gamesAdded, 1);
  ASSERT_FALSE(report.notes.empty());
  EXPECT_NE(report.notes.back().find("5 games of s/games2.log were already in the archive"),
            std::string::npos)
      << report.notes.back();
}

}  // namespace
}  // namespace fragtally
