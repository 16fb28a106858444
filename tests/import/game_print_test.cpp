// The fingerprints in serverlogs.dat are in every user's file: a game must
// give the same 64-bit value as it always did, or every server log would be
// read from its beginning again. Checked against the first way of taking it,
// kept here: the game read back as a linked roster and hashed as it is walked.

#include "files/server_log_positions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files/archive_fixture.h"
#include "files/start_directory.h"
#include "files/store.h"
#include "import/log_scan.h"
#include "import/server_import.h"
#include "parse/roster.h"
#include "support/memory_store.h"
#include "support/temp_dir.h"
#include "support/test_lock.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// Game n of store, the first way: rebuilt as a linked roster, then hashed
// as the block it walks to (files/archive_fixture.h writes the block's bytes
// straight from the layout).
std::uint64_t FirstPrintOfGame(Store& store, std::int32_t n) {
  GameRoster game;
  EXPECT_TRUE(store.ReadGame(n, game)) << "game " << n;
  return Fnv1a(testing::ReferenceBlock(game));
}

// Every game of store: its figures give the value the first way gave.
void ExpectEveryGameKeepsItsPrint(Store& store) {
  const std::int32_t games = store.GameCount();
  for (std::int32_t n = 1; n <= games; ++n) {
    const std::optional<GameFigures> figures = store.ReadGameFigures(n);
    ASSERT_TRUE(figures.has_value()) << "game " << n;
    EXPECT_EQ(GamePrint(*figures), FirstPrintOfGame(store, n)) << "game " << n;
  }
}

// Every game of every fixture log (made by fragtally-serverloggen, and the
// mods' logs), stored by both imports; the prints that the server's parses
// wrote into serverlogs.dat while they stored, from the rosters being stored,
// are those of the games as read back.
TEST(GamePrintTest, EveryFixtureGameKeepsItsPrint) {
  ScopedTempDir dir;
  SaveStartDirectory();
  Result<Store> store = Store::Open(".");
  ASSERT_TRUE(store.ok());
  const std::string data = FRAGTALLY_TEST_DATA_DIR;
  fs::create_directory("q3");
  for (const char* client :
       {"games_client.log", "qconsole_client.log", "mods/eplus_qconsole.log"}) {
    WriteFileBytes("q3/qconsole.log", ReadFileBytes(data + "/" + client));
    ASSERT_TRUE(ParseLog(*store, testing::TestLock(), RealFileSystem(), "q3").ok()) << client;
  }
  int serverLogs = 0;
  std::size_t serverGames = 0;
  for (const char* server : {"games.log", "qconsole.log", "mods/osp_games.log",
                             "mods/cpma_games.log", "mods/eplus_games.log"}) {
    const std::string log = "server" + std::to_string(serverLogs++) + ".log";
    WriteFileBytes(log, ReadFileBytes(data + "/" + server));
    ServerParseReport report;
    ASSERT_TRUE(
        ParseServerLog(*store, testing::TestLock(), RealFileSystem(), log, "A", &report).ok())
        << server;
    ASSERT_GT(report.gamesAdded, 0) << server;
    serverGames += static_cast<std::size_t>(report.gamesAdded);
  }
  ASSERT_GE(store->GameCount(), 20);
  ExpectEveryGameKeepsItsPrint(*store);

  const Result<std::vector<StateEntry>> positions = ReadServerLogPositions(store->directory());
  ASSERT_TRUE(positions.ok()) << positions.status().ToString();
  ASSERT_GE(positions->size(), serverGames);
  ASSERT_LE(positions->size(), serverGames + static_cast<std::size_t>(serverLogs));
  for (const StateEntry& entry : *positions) {
    const std::int32_t n = entry.position.games;
    EXPECT_EQ(entry.position.gamePrint, n == 0 ? NoGamePrint() : FirstPrintOfGame(*store, n))
        << entry.log << " at game " << n;
  }
}

// Games of random names (any byte but NUL, up to the longest a field keeps,
// and longer ones that the field cuts) and counters of the whole range: the
// roster being stored, the figures read back and the first way agree.
TEST(GamePrintTest, RandomGamesKeepTheirPrint) {
  testing::MemoryStore memory;
  Store& store = memory.store();
  std::mt19937 random(20);
  const auto below = [&](std::uint32_t n) { return static_cast<std::int32_t>(random() % n); };
  for (int g = 0; g < 200; ++g) {
    GameRoster game;
    std::set<std::string> names;
    const std::int32_t wanted = 1 + below(g % 10 == 0 ? 70 : 12);
    while (static_cast<std::int32_t>(names.size()) < wanted) {
      std::string name(static_cast<std::size_t>(1 + below(70)), '\0');
      for (char& c : name) c = static_cast<char>(1 + below(255));
      names.insert(std::string(StoredName(name)));
    }
    for (const std::string& name : names) AddPlayer(game.root, name);
    const std::int32_t players = CompleteRoster(game.root);
    ASSERT_EQ(players, wanted);
    // Counters of the whole range, or (most games, as real ones are) mostly
    // below 256 with now and then one at or past a byte's edge.
    const bool small = g % 4 != 0;
    const auto counter = [&] {
      static constexpr std::int32_t kEdges[] = {255, 256, 257, 65535, -1, INT32_MIN, INT32_MAX};
      const std::uint32_t pick = random() % 64;
      if (!small || pick == 0) return static_cast<std::int32_t>(random());
      if (pick == 1) return kEdges[random() % std::size(kEdges)];
      return pick < 40 ? 0 : below(256);
    };
    WalkInOrder(game.root, [&](PlayerRecord& player) {
      for (std::int32_t& v : player.kills) v = counter();
      for (std::int32_t& v : player.suicides) v = counter();
      WalkInOrder(player.victims, [&](VictimRecord& victim) {
        victim.count = counter();
        for (std::int32_t& v : victim.byWeapon) v = counter();
      });
    });
    const std::uint64_t whileStored = GamePrint(game.root, players);
    EXPECT_EQ(whileStored, Fnv1a(testing::ReferenceBlock(game))) << "game " << g + 1;
    ASSERT_TRUE(store.AppendGame(game.root, players).ok());
    const std::optional<GameFigures> figures = store.ReadGameFigures(g + 1);
    ASSERT_TRUE(figures.has_value());
    EXPECT_EQ(GamePrint(*figures), whileStored) << "game " << g + 1;
  }
  ExpectEveryGameKeepsItsPrint(store);
}

// Pairs without kills are hashed as thirteen zero counters at once: the
// print must still tell every pair that holds a counter apart from them,
// wherever the counter stands (the pair's count alone, one weapon alone, a
// counter past a byte's edge), and a game of none but such pairs.
TEST(GamePrintTest, PairsWithoutKillsAndPairsWithOneCounter) {
  struct Case {
    const char* what;
    std::int32_t count;
    int weapon;  // -1: none
    std::int32_t kills;
  };
  const Case cases[] = {
      {"no counter at all", 0, -1, 0},     {"the count alone", 1, -1, 0},
      {"the first weapon alone", 0, 0, 1}, {"the last weapon alone", 0, kTallySlots - 1, 1},
      {"a weapon past 255", 0, 4, 256},    {"a negative weapon", 0, 7, -1},
      {"a count past 255", 300, -1, 0},    {"count and weapon", 2, 3, 2},
  };
  std::set<std::uint64_t> prints;
  for (const Case& c : cases) {
    GameRoster game;
    for (const char* name : {"Abe", "Bo", "Cy"}) AddPlayer(game.root, name);
    const std::int32_t players = CompleteRoster(game.root);
    // Only the second player's record of the third holds the case's counters.
    std::vector<PlayerRecord*> inOrder;
    WalkInOrder(game.root, [&](PlayerRecord& player) { inOrder.push_back(&player); });
    ASSERT_EQ(inOrder.size(), 3u);
    std::vector<VictimRecord*> victims;
    WalkInOrder(inOrder[1]->victims, [&](VictimRecord& victim) { victims.push_back(&victim); });
    ASSERT_EQ(victims.size(), 3u);
    VictimRecord* const pair = victims[2];
    pair->count = c.count;
    if (c.weapon >= 0) pair->byWeapon[static_cast<std::size_t>(c.weapon)] = c.kills;
    const std::uint64_t print = GamePrint(game.root, players);
    EXPECT_EQ(print, Fnv1a(testing::ReferenceBlock(game))) << c.what;
    EXPECT_TRUE(prints.insert(print).second) << c.what << ": the print of another case";
  }
}

// A name field whose bytes after the NUL are not zero (an archive written by
// another program): those bytes carry no meaning, and the print ignores them,
// as the first way did.
TEST(GamePrintTest, BytesAfterANamesNulDoNotCount) {
  testing::MemoryStore memory;
  GameRoster game;
  AddPlayer(game.root, "Abe");
  AddPlayer(game.root, "Bo");
  const std::int32_t players = CompleteRoster(game.root);
  game.root->kills[3] = 7;
  ASSERT_TRUE(memory.store().AppendGame(game.root, players).ok());
  const std::uint64_t clean = GamePrint(game.root, players);

  std::string bytes = memory.Bytes("games.dat");
  // games.dat: the count, the game's player count, then the first player's name field.
  constexpr std::size_t kFirstName = 8;
  ASSERT_EQ(bytes.substr(kFirstName, 4), std::string("Abe\0", 4));
  bytes.replace(kFirstName + 4, 5, "noise");
  memory.SetBytes("games.dat", bytes);
  memory.store().Refresh();
  const std::optional<GameFigures> figures = memory.store().ReadGameFigures(1);
  ASSERT_TRUE(figures.has_value());
  EXPECT_EQ(GamePrint(*figures), clean);
  EXPECT_EQ(FirstPrintOfGame(memory.store(), 1), clean);
}

// The example of docs/file-formats.md reads as its fields and is written back
// byte for byte; the print of no game is FNV-1a's offset basis.
TEST(ServerLogPositionsTest, TheDocumentedExampleReadsAndWritesBackByteForByte) {
  const std::string example =
      "fragtally server logs\n"
      "0 a8c7f832281a39c5 0 cbf29ce484222325 24 /srv/q3/baseq3/games.log\n"
      "256 9c3f020e01209562 1 378d45e517a2ba88 24 /srv/q3/baseq3/games.log\n";
  const Result<std::vector<StateEntry>> entries = ParseState(example);
  ASSERT_TRUE(entries.ok()) << entries.status().ToString();
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[1].log, "/srv/q3/baseq3/games.log");
  EXPECT_EQ((*entries)[1].position.offset, 256u);
  EXPECT_EQ((*entries)[1].position.logPrint, 0x9c3f020e01209562u);
  EXPECT_EQ((*entries)[1].position.games, 1);
  EXPECT_EQ((*entries)[1].position.gamePrint, 0x378d45e517a2ba88u);
  EXPECT_EQ((*entries)[0].position.gamePrint, NoGamePrint());
  EXPECT_EQ(NoGamePrint(), 0xcbf29ce484222325u);
  EXPECT_EQ(FormatState(*entries), example);
}

}  // namespace
}  // namespace fragtally
