/*
 * Pins down the bytes of games.dat and how a store appends to it, reads it back and copes with
 * damage. Most tests put games in a MemoryStore, through an append or as raw bytes, then compare
 * the file with ReferenceArchive or the games read back with View. Because the expected bytes come
 * from the fixture's own encoder, a mistake shared by the store's writer and reader still shows.
 * One table of damaged archives drives two tests, one for reading and one for appending, so both
 * must agree on how many games are whole. The closing tests make opening, writing or creating
 * files fail and check the status as well as what remains readable.
 */
#include "files/archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "common/file_io.h"
#include "files/totals.h"
#include "support/memory_store.h"
#include "support/temp_dir.h"
#include "support/test_file_systems.h"

namespace fragtally {
namespace {

using testing::Le32;
using testing::MakeGame;
using testing::NameBytes;
using testing::ReadFileBytes;
using testing::ReferenceArchive;
using testing::ReferenceBlock;
using testing::DiskStore;
using testing::MemoryStore;
using testing::TallyBytes;
using testing::View;
using testing::WriteFileBytes;

// Counts the players by walking the roster, so the count always fits the tree. Tests that need a
// count that does not fit call AppendGame or Add directly.
Status Append(Store& store, const GameRoster& game) {
  return store.AppendGame(game.root, testing::PlayerCount(game));
}

// A game of n players takes 4 + n * (160 + 52 * n) bytes: its player count, then per player a
// 64-byte name, two tallies of 48 bytes and n victim blocks of 52. For n = 2 that is 4 + 2 * 264 =
// 532.
TEST(ArchiveLayout, GameBlocksTakeTheWorkedSizesAndMatchTheLayout) {
  MemoryStore data;
  const GameRoster one = MakeGame({"a"}, 1);
  const GameRoster two = MakeGame({"a", "b"}, 2);
  const GameRoster three = MakeGame({"c", "a", "b"}, 3);
  const GameRoster four = MakeGame({"d", "b", "c", "a"}, 4);
  // The 4 bytes of the game count come before the first block and are there once, so each append
  // must grow the file by its block alone.
  std::uintmax_t size = 4;
  for (const auto& [game, block] : std::vector<std::pair<const GameRoster*, std::uintmax_t>>{
           {&one, 216}, {&two, 532}, {&three, 952}, {&four, 1476}}) {
    ASSERT_TRUE(Append(data.store(), *game).ok());
    size += block;
    EXPECT_EQ(data.Bytes("games.dat").size(), size);
  }
  EXPECT_EQ(data.Bytes("games.dat"), ReferenceArchive({&one, &two, &three, &four}));
}

// Spells the file out field by field instead of calling ReferenceBlock, so the fixture's encoder
// is not the only witness of the layout. The size is 4 for the game count plus 532 for a block of
// two players.
TEST(ArchiveLayout, TwoPlayersAAndBGiveTheExact536Bytes) {
  MemoryStore data;
  GameRoster game;
  CreditKill(game.root, 7, "A", "B");  // index 7: a rocket kill, slot 5
  CreditDeath(game.root, 4, "B");
  // Completing the roster gives each player a victim entry for every player, themselves included.
  // The pointers taken below rely on it, and must be taken after it.
  ASSERT_EQ(CompleteRoster(game.root), 2);
  const PlayerRecord& a = *game.root;
  const PlayerRecord& b = *game.root->right;
  ASSERT_EQ(FieldName(b.name), "B");
  ASSERT_TRUE(data.store().AppendGame(game.root, 2).ok());

  KillTally rocket{};
  rocket[5] = 1;
  // Victims stand in name order, A then B, so B's entry is reached through the right link. The
  // count check below confirms that this is the entry the kill went to.
  const VictimRecord& a_on_b = *a.victims->right;
  ASSERT_EQ(a_on_b.count, 1);
  std::string expected = Le32(1) + Le32(2);
  expected += NameBytes("A") + TallyBytes(a.kills) + TallyBytes(a.suicides);
  expected += Le32(0) + TallyBytes(KillTally{});  // A on A
  expected += Le32(1) + TallyBytes(rocket);       // A on B
  expected += NameBytes("B") + TallyBytes(b.kills) + TallyBytes(b.suicides);
  expected += Le32(0) + TallyBytes(KillTally{});  // B on A
  expected += Le32(0) + TallyBytes(KillTally{});  // B on B
  ASSERT_EQ(expected.size(), 536u);
  EXPECT_EQ(data.Bytes("games.dat"), expected);
  // Offset 72 is the 4-byte game count, the 4-byte player count and A's 64-byte name. A's only
  // kill was the rocket, so the 48 bytes there must equal the rocket tally; swapped tallies would
  // fail here.
  EXPECT_EQ(expected.substr(8 + 64, 48), TallyBytes(rocket)) << "kills come before suicides";
}

// "Doom" takes bytes 0 to 3 and its NUL byte 4, so the junk starts at 5. A writer that copied the
// whole record field would carry the junk into the file.
TEST(ArchiveLayout, NameFieldHoldsZerosAfterTheNameWhateverTheRecordHeld) {
  MemoryStore data;
  GameRoster game = MakeGame({"Doom"}, 1);
  std::memset(game.root->name + 5, 'x', kNameField - 5);  // junk after the NUL
  ASSERT_TRUE(Append(data.store(), game).ok());
  EXPECT_EQ(data.Bytes("games.dat").substr(8, 64), NameBytes("Doom"));
}

// Blocks carry no length of their own, so reaching game 3 means working out the sizes of games 1
// and 2 from their player counts: 4 + 216 + 532 puts it at offset 752.
TEST(ArchiveRead, SkipsOverGamesOfDifferentSizes) {
  MemoryStore data;
  const GameRoster one = MakeGame({"solo"}, 1);
  const GameRoster two = MakeGame({"x", "y"}, 2);
  const GameRoster three = MakeGame({"Zed", "alpha", "Beta"}, 3);
  for (const GameRoster* game : {&one, &two, &three}) ASSERT_TRUE(Append(data.store(), *game).ok());

  EXPECT_EQ(data.store().GameCount(), 3);
  const std::vector<const GameRoster*> games = {&one, &two, &three};
  for (std::int32_t n = 1; n <= 3; ++n) {
    GameRoster read;
    ASSERT_TRUE(data.store().ReadGame(n, read)) << n;
    EXPECT_EQ(View(read), View(*games[static_cast<std::size_t>(n - 1)])) << n;
  }
  GameRoster read;
  ASSERT_TRUE(data.store().ReadGame(3, read));
  // Names are ordered by byte value, not alphabetically: 'Z' (0x5A) comes before 'a' (0x61), so
  // "Zed" precedes "alpha".
  std::vector<std::string> names;
  for (const auto& player : View(read)) names.push_back(player.name);
  EXPECT_THAT(names, ::testing::ElementsAre("Beta", "Zed", "alpha"));
}

std::vector<std::string> Names(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

// Over two megabytes, so that walks cross read windows, with one game
// larger than a window.
TEST(ArchiveRead, LargeArchiveReadsBackEveryGame) {
  MemoryStore data;
  std::vector<GameRoster> games;
  for (std::int32_t g = 0; g < 90; ++g) {
    // Player counts run from 1 to 23 and repeat, so block sizes keep changing. Game 45 has 150
    // players and takes 4 + 150 * (160 + 7800) = 1,194,004 bytes.
    games.push_back(MakeGame(Names("p", g == 45 ? 150 : 1 + g % 23), g));
  }
  std::vector<const GameRoster*> pointers;
  for (const auto& game : games) pointers.push_back(&game);
  const std::string bytes = ReferenceArchive(pointers);
  ASSERT_GT(bytes.size(), 2u * 1024 * 1024);
  // Placing the reference bytes directly keeps the store's writer out of this test; only its
  // reading is on trial.
  data.SetBytes("games.dat", bytes);

  EXPECT_EQ(data.store().GameCount(), 90);
  for (std::int32_t n = 1; n <= 90; ++n) {
    GameRoster read;
    ASSERT_TRUE(data.store().ReadGame(n, read)) << n;
    ASSERT_EQ(View(read), View(games[static_cast<std::size_t>(n - 1)])) << n;
  }
  // "p0" is the first player of every game.
  ASSERT_TRUE(data.store().RebuildTotals("p0").ok());
  const TotalsFigures totals = data.store().ReadTotals();
  const KillTally& kills = totals.kills;
  std::int32_t expected = 0;
  // MakeGame gives the first player kills[3] = seed * 100000 + 4, so the 90 games sum to
  // 400,500,360, which still fits 32 bits. More games or larger seeds could overflow the sum.
  for (const auto& game : games) expected += game.root->kills[3];
  EXPECT_EQ(kills[3], expected);
}

// Only game 1 exists, so 0 and 2 are the nearest misses on either side. The extremes catch
// arithmetic on the number before its range is checked: INT32_MIN - 1 does not fit 32 bits.
TEST(ArchiveRead, GameZeroAndBeyondTheCountAreFalseAndLeaveTheRosterEmpty) {
  MemoryStore data;
  ASSERT_TRUE(Append(data.store(), MakeGame({"a"}, 1)).ok());
  for (const std::int32_t n : {0, 2, -1, INT32_MIN, INT32_MAX}) {
    // The roster starts out filled, so a failed read has to clear it; leaving it alone would not
    // pass.
    GameRoster read = MakeGame({"left over"}, 9);
    EXPECT_FALSE(data.store().ReadGame(n, read)) << n;
    EXPECT_EQ(read.root, nullptr) << n;
  }
}

// The names are added out of order, yet the roster read back must be a plain list: no left links,
// every next player and victim through right. Victim names stay empty because the file holds
// victims by position only.
TEST(ArchiveRead, GivesChainsThroughRightWithEmptyVictimNames) {
  MemoryStore data;
  ASSERT_TRUE(Append(data.store(), MakeGame({"c", "a", "d", "b"}, 1)).ok());
  GameRoster read;
  ASSERT_TRUE(data.store().ReadGame(1, read));
  int players = 0;
  for (const PlayerRecord* p = read.root; p != nullptr; p = p->right) {
    ++players;
    EXPECT_EQ(p->left, nullptr);
    int victims = 0;
    for (const VictimRecord* v = p->victims; v != nullptr; v = v->right) {
      ++victims;
      EXPECT_EQ(v->left, nullptr);
      EXPECT_EQ(FieldName(v->name), "");
    }
    EXPECT_EQ(victims, 4);
  }
  EXPECT_EQ(players, 4);
}

// 63 characters and the NUL fill the 64-byte field exactly, making this the longest name that
// survives. 'N' sorts before 'a', so the long name is at the root.
TEST(ArchiveRead, SixtyThreeByteNameRoundTrips) {
  MemoryStore data;
  const std::string name(63, 'N');
  ASSERT_TRUE(Append(data.store(), MakeGame({name, "a"}, 1)).ok());
  GameRoster read;
  ASSERT_TRUE(data.store().ReadGame(1, read));
  EXPECT_EQ(FieldName(read.root->name), name);
  EXPECT_EQ(FieldName(read.root->right->name), "a");
}

// An empty archive is a game count of zero in 4 bytes, and empty totals are two zeroed tallies of
// 48 bytes each.
TEST(ArchiveFiles, FirstStartCreatesEmptyDataFiles) {
  MemoryStore data;
  EXPECT_EQ(data.store().GameCount(), 0);
  EXPECT_EQ(data.Bytes("games.dat"), std::string(4, '\0'));
  EXPECT_EQ(data.Bytes("totals.dat"), std::string(96, '\0'));
  GameRoster read;
  EXPECT_FALSE(data.store().ReadGame(1, read));
}

// Even contents that are no valid archive, such as an empty file or two stray bytes, must stay:
// existing is enough, whatever the size. The extra "t" makes the two files differ, so that mixing
// them up would show.
TEST(ArchiveFiles, EnsureDataFilesNeverTouchesExistingFiles) {
  MemoryStore data;
  for (const std::string& bytes : {std::string(), std::string("xy"), std::string(5000, '\x7f')}) {
    data.SetBytes("games.dat", bytes);
    data.SetBytes("totals.dat", bytes + "t");
    ASSERT_TRUE(data.store().EnsureDataFiles().ok());
    EXPECT_EQ(data.Bytes("games.dat"), bytes);
    EXPECT_EQ(data.Bytes("totals.dat"), bytes + "t");
  }
}

TEST(ArchiveAppend, PlayerCountZeroTouchesNoFile) {
  MemoryStore data;
  EXPECT_TRUE(data.store().AppendGame(nullptr, 0).ok());
  EXPECT_FALSE(FileExists("games.dat"));
  ASSERT_TRUE(Append(data.store(), MakeGame({"a"}, 1)).ok());
  const std::string before = data.Bytes("games.dat");
  EXPECT_TRUE(data.store().AppendGame(nullptr, 0).ok());
  EXPECT_EQ(data.Bytes("games.dat"), before);
}

// The block's size and the reader's way to the next game both follow from the player count, so a
// roster that does not fit it would misplace every later game. The counts tried for two players
// are too high, negative and too low.
TEST(ArchiveAppend, RefusesARosterThatDoesNotMatchItsPlayerCount) {
  MemoryStore data;
  ASSERT_TRUE(Append(data.store(), MakeGame({"a"}, 1)).ok());
  const std::string before = data.Bytes("games.dat");
  // This roster has the right number of players but was never completed, so the per-player victim
  // blocks would be missing.
  GameRoster incomplete;
  AddPlayer(incomplete.root, "a");
  AddPlayer(incomplete.root, "b");  // no victim entries yet
  const GameRoster two = MakeGame({"a", "b"}, 2);
  EXPECT_EQ(data.store().AppendGame(incomplete.root, 2).code(), StatusCode::kArchiveNotWritable);
  EXPECT_EQ(data.store().AppendGame(two.root, 3).code(), StatusCode::kArchiveNotWritable);
  EXPECT_EQ(data.store().AppendGame(two.root, -2).code(), StatusCode::kArchiveNotWritable);
  EXPECT_EQ(data.store().AppendGame(two.root, 1).code(), StatusCode::kArchiveNotWritable);
  EXPECT_EQ(data.Bytes("games.dat"), before);
  // Refused games between good ones of one append leave nothing of theirs.
  const GameRoster one = MakeGame({"c"}, 1);
  Result<ArchiveAppender> appender = data.store().BeginAppend();
  ASSERT_TRUE(appender.ok());
  // Good games surround the refused ones: the game added before them must survive the refusals,
  // and the one added after must land directly behind it.
  ASSERT_TRUE(appender->Add(two.root, 2).ok());
  EXPECT_FALSE(appender->Add(incomplete.root, 2).ok());
  EXPECT_FALSE(appender->Add(two.root, 1).ok());
  ASSERT_TRUE(appender->Add(one.root, 1).ok());
  ASSERT_TRUE(appender->Commit().ok());
  const GameRoster a = MakeGame({"a"}, 1);
  EXPECT_EQ(data.Bytes("games.dat"), ReferenceArchive({&a, &two, &one}));
}

// The count alone decides where the archive ends, so the new game goes to offset 220. Its 532
// bytes cover all 300 bytes of garbage, which is why the file can be compared whole.
TEST(ArchiveAppend, OverwritesLeftoversBehindTheCountedGames) {
  MemoryStore data;
  const GameRoster first = MakeGame({"a"}, 1);
  const GameRoster second = MakeGame({"a", "b"}, 2);
  // A count of 1, then garbage an interrupted append left behind.
  data.SetBytes("games.dat", ReferenceArchive({&first}) + std::string(300, '\x05'));
  ASSERT_TRUE(Append(data.store(), second).ok());
  EXPECT_EQ(data.Bytes("games.dat"), ReferenceArchive({&first, &second}));
}

// The count says 2 but only one game is whole and the file ends at 220, so there is nothing to
// lose. The append writes at 220 and leaves a count of 2, now a true one.
TEST(ArchiveAppend, ACountAboveTheWholeGamesIsMendedWhenNothingFollowsThem) {
  MemoryStore data;
  const GameRoster first = MakeGame({"a"}, 1);
  const GameRoster second = MakeGame({"a", "b"}, 2);
  // A count rewrite cut short can leave it above the games, with the file
  // ending right behind the last whole one.
  std::string bytes = ReferenceArchive({&first});
  bytes.replace(0, 4, Le32(2));
  data.SetBytes("games.dat", bytes);
  EXPECT_EQ(data.store().GameCount(), 1);
  ASSERT_TRUE(Append(data.store(), second).ok());
  EXPECT_EQ(data.Bytes("games.dat"), ReferenceArchive({&first, &second}));
}

// Differs from the case above only in the 100 bytes behind the last whole game. Reading still
// shows one game, but the append must fail and leave the file byte for byte as it was.
TEST(ArchiveAppend, DamagedBytesBehindTheWholeGamesAreNeverOverwritten) {
  MemoryStore data;
  const GameRoster first = MakeGame({"a"}, 1);
  const GameRoster second = MakeGame({"a", "b"}, 2);
  // The count claims a second game whose block is damaged: the games behind
  // it may still be recovered by hand, so appending stops with a reason.
  std::string bytes = ReferenceArchive({&first});
  bytes.replace(0, 4, Le32(2));
  bytes += ReferenceBlock(second).substr(0, 100);
  data.SetBytes("games.dat", bytes);
  EXPECT_EQ(data.store().GameCount(), 1);
  const Status status = Append(data.store(), second);
  EXPECT_EQ(status.code(), StatusCode::kArchiveDamaged) << status.ToString();
  EXPECT_EQ(data.Bytes("games.dat"), bytes);
}

// Games are written in large pieces, so a failed write can come after Add
// took games it then could not write; none of them may be counted.
TEST(ArchiveAppender, AFailedWriteOfGatheredGamesIsNeverCommitted) {
  MemoryStore data;
  const GameRoster kept = MakeGame({"kept"}, 1);
  ASSERT_TRUE(Append(data.store(), kept).ok());
  const GameRoster big = MakeGame(Names("p", 40), 2);  // about 90 KB a game
  Result<ArchiveAppender> appender = data.store().BeginAppend();
  ASSERT_TRUE(appender.ok());
  data.faults().FailWritesAfter(1000, FaultyFileSystem::Mode::kFail);
  // Stops at the first Add that reports the failure. Which one does depends on how much is
  // gathered before a write, so the test only demands that it happens within 40 games, about 3.6
  // MB.
  Status status;
  for (int g = 0; g < 40 && status.ok(); ++g) status = appender->Add(big.root, 40);
  // Writing works again from here on, so the Commit below can only fail because the appender
  // remembers the earlier failure. Abandon is what clears that state and makes the appender usable
  // again.
  data.faults().Clear();
  EXPECT_FALSE(status.ok()) << "40 games of 90 KB must have been written";
  EXPECT_FALSE(appender->Commit().ok());
  EXPECT_EQ(data.store().GameCount(), 1);
  appender->Abandon();
  ASSERT_TRUE(appender->Add(big.root, 40).ok());
  ASSERT_TRUE(appender->Commit().ok());
  EXPECT_EQ(data.Bytes("games.dat"), ReferenceArchive({&kept, &big}));
}

TEST(ArchiveAppender, CommitsSeveralGamesAtOnceAndDropsAbandonedOnes) {
  MemoryStore data;
  const GameRoster a = MakeGame({"a"}, 1);
  const GameRoster b = MakeGame({"a", "b"}, 2);
  const GameRoster c = MakeGame({"c"}, 3);
  {
    Result<ArchiveAppender> appender = data.store().BeginAppend();
    ASSERT_TRUE(appender.ok());
    ASSERT_TRUE(appender->Add(a.root, 1).ok());
    // A game without players is accepted but adds nothing, so pending() below is 2 after three
    // calls.
    ASSERT_TRUE(appender->Add(nullptr, 0).ok());
    ASSERT_TRUE(appender->Add(b.root, 2).ok());
    EXPECT_EQ(appender->pending(), 2);
    EXPECT_EQ(data.store().GameCount(), 0) << "nothing is counted before Commit";
    ASSERT_TRUE(appender->Commit().ok());
    EXPECT_EQ(appender->committed(), 2);
    EXPECT_EQ(appender->pending(), 0);
  }
  {
    Result<ArchiveAppender> appender = data.store().BeginAppend();
    ASSERT_TRUE(appender.ok());
    // committed() counts the games already in the archive, not those of this appender: a new one
    // starts at 2.
    EXPECT_EQ(appender->committed(), 2);
    ASSERT_TRUE(appender->Add(c.root, 1).ok());
    appender->Abandon();
    EXPECT_EQ(appender->pending(), 0);
    EXPECT_EQ(data.Bytes("games.dat"), ReferenceArchive({&a, &b}))
        << "an abandoned append leaves the file as it found it";
    // With nothing pending after Abandon, Commit succeeds and adds nothing; the later count of 2
    // depends on it.
    EXPECT_TRUE(appender->Commit().ok());
  }
  {
    Result<ArchiveAppender> appender = data.store().BeginAppend();
    ASSERT_TRUE(appender.ok());
    ASSERT_TRUE(appender->Add(c.root, 1).ok());
  }  // dropped without Commit
  EXPECT_EQ(data.store().GameCount(), 2);
  ASSERT_TRUE(Append(data.store(), c).ok());
  EXPECT_EQ(data.Bytes("games.dat"), ReferenceArchive({&a, &b, &c}));
}

// --- Damaged archives ---------------------------------------------------

struct DamageCase {
  const char* name;
  std::string bytes;
  std::int32_t shown;  // games GameCount and ReadGame agree on
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so a
// failure shows the name and size instead of the raw archive bytes.
void PrintTo(const DamageCase& damage, std::ostream* out) {
  *out << damage.name << " (" << damage.bytes.size() << " bytes)";
}

class DamagedArchive : public ::testing::TestWithParam<DamageCase> {};

std::string ThreeGames() {
  const GameRoster one = MakeGame({"a"}, 1);
  const GameRoster two = MakeGame({"a", "b"}, 2);
  const GameRoster three = MakeGame({"a", "b", "c"}, 3);
  return ReferenceArchive({&one, &two, &three});  // games at 4, 220 and 752; 1704 bytes
}

// Takes its own copy, so the base archive stays intact for the next case. The part must fit
// between the offset and the end, or the string would grow and the case would no longer be damage
// in place.
std::string With(std::string bytes, std::size_t offset, const std::string& part) {
  return bytes.replace(offset, part.size(), part);
}

std::vector<DamageCase> DamageCases() {
  const std::string base = ThreeGames();
  // Offset 0 holds the game count; 220 and 752 hold the player counts of games 2 and 3. Damage to
  // a game hides it and all games after it, as the next block can no longer be found. 46341 is the
  // smallest number whose square, 2,147,488,281, exceeds INT32_MAX. Four players at 752 would need
  // 1476 bytes where 952 are left.
  std::vector<DamageCase> cases = {
      {"Whole", base, 3},
      {"Empty", "", 0},
      {"CountCutShort", base.substr(0, 3), 0},
      {"NegativeCount", With(base, 0, Le32(-1)), 0},
      {"LowestCount", With(base, 0, Le32(INT32_MIN)), 0},
      {"HugeCount", With(base, 0, Le32(INT32_MAX)), 3},
      {"CountLargerThanTheBlocks", With(base, 0, Le32(5)), 3},
      {"CountSmallerThanTheBlocks", With(base, 0, Le32(2)), 2},
      {"ZeroPlayers", With(base, 220, Le32(0)), 1},
      {"NegativePlayers", With(base, 220, Le32(-3)), 1},
      {"LowestPlayers", With(base, 220, Le32(INT32_MIN)), 1},
      {"HugePlayers", With(base, 220, Le32(INT32_MAX)), 1},
      {"PlayersSquareOverflowsInt32", With(base, 220, Le32(46341)), 1},
      {"LastGameOneByteShort", base.substr(0, base.size() - 1), 2},
      {"PlayersOneTooMany", With(base, 752, Le32(4)), 2},
  };
  // Steps of 37 give 47 cuts, from 0 to 1702, that fall inside counts, names and tallies alike.
  for (std::size_t cut = 0; cut <= base.size(); cut += 37) {
    // A game is shown only once its last byte is there: the cut at 185 shows none, 222 and 740
    // show one, 777 shows two.
    const std::int32_t shown = cut < 220 ? 0 : cut < 752 ? 1 : cut < base.size() ? 2 : 3;
    cases.push_back({"TruncatedAt", base.substr(0, cut), shown});
  }
  return cases;
}

TEST_P(DamagedArchive, ShowsTheWholeGamesBeforeTheDamage) {
  MemoryStore data;
  data.SetBytes("games.dat", GetParam().bytes);
  const std::int32_t shown = GetParam().shown;
  EXPECT_EQ(data.store().GameCount(), shown);
  // Goes one past the shown games, so the first hidden game is tried too and must leave the roster
  // empty.
  for (std::int32_t n = 1; n <= shown + 1; ++n) {
    GameRoster read;
    EXPECT_EQ(data.store().ReadGame(n, read), n <= shown) << n;
    EXPECT_EQ(read.root != nullptr, n <= shown) << n;
  }
  EXPECT_EQ(data.Bytes("games.dat"), GetParam().bytes) << "readers never write";
}

// An append goes behind the shown games when what follows them can only be
// the leftover of an earlier append; when the count claims more games than
// are whole and bytes follow them (or the count is negative), the archive was
// damaged from outside and nothing is written.
bool Appendable(const std::string& bytes, std::int32_t shown) {
  std::string count = bytes.substr(0, 4);
  // A file shorter than its count reads as if zeros followed. "CountCutShort" thus still claims 3
  // games, but its 3 bytes do not reach past offset 4, so it can be appended to.
  count.resize(4, '\0');
  std::int32_t stored = 0;
  // Builds the little-endian number from the top byte down. The shift is done unsigned, and each
  // byte is taken as unsigned char so that 0xFF is not sign-extended over the others.
  for (int i = 3; i >= 0; --i) {
    stored =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(stored) << 8 |
                                  static_cast<unsigned char>(count[static_cast<std::size_t>(i)]));
  }
  // Where the archive ends after 0, 1, 2 and 3 whole games; shown is the index, so a base archive
  // with other games needs a new table. "HugeCount" shows 3 games and ends exactly at 1704, so it
  // is appendable, while a cut at 222 has 2 bytes beyond 220 and is not.
  const std::size_t ends[] = {4, 220, 752, 1704};
  return stored >= 0 && !(stored > shown && bytes.size() > ends[shown]);
}

TEST_P(DamagedArchive, NextAppendLandsBehindTheShownGamesOrIsRefused) {
  MemoryStore data;
  data.SetBytes("games.dat", GetParam().bytes);
  const GameRoster added = MakeGame({"new", "one"}, 7);
  const Status status = Append(data.store(), added);
  if (!Appendable(GetParam().bytes, GetParam().shown)) {
    EXPECT_EQ(status.code(), StatusCode::kArchiveDamaged) << status.ToString();
    EXPECT_EQ(data.Bytes("games.dat"), GetParam().bytes);
    return;
  }
  ASSERT_TRUE(status.ok()) << status.ToString();
  const std::int32_t shown = GetParam().shown;
  EXPECT_EQ(data.store().GameCount(), shown + 1);
  GameRoster read;
  ASSERT_TRUE(data.store().ReadGame(shown + 1, read));
  EXPECT_EQ(View(read), View(added));
  // Game 1 is untouched in every case that shows any game, so it must still read as ThreeGames
  // made it.
  if (shown > 0) {
    GameRoster first;
    ASSERT_TRUE(data.store().ReadGame(1, first));
    EXPECT_EQ(View(first), View(MakeGame({"a"}, 1)));
  }
}

// GoogleTest needs unique test names, and all the truncated cases share one; the index tells them
// apart. With 15 cases before them, the cut at 222 is "TruncatedAt_21".
std::string CaseName(const ::testing::TestParamInfo<DamageCase>& info) {
  return std::string(info.param.name) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedArchive, ::testing::ValuesIn(DamageCases()), CaseName);

// Offset 8 is the name field of game 1's first player, filled here to its last byte. The reader
// must put a NUL at index 63, giving up the 64th character, or the name would run on into the
// memory behind it.
TEST(DamagedArchiveName, WithoutNulReadsAsItsFirst63Bytes) {
  MemoryStore data;
  data.SetBytes("games.dat", With(ThreeGames(), 8, std::string(64, 'Q')));
  GameRoster read;
  ASSERT_TRUE(data.store().ReadGame(1, read));
  EXPECT_EQ(FieldName(read.root->name), std::string(63, 'Q'));
  EXPECT_EQ(read.root->name[63], '\0');
}

// --- Failures -------------------------------------------------------------

TEST(ArchiveFailure, AnArchiveThatCannotBeOpenedIsReportedAndReadsEmpty) {
  DiskStore data;
  std::filesystem::create_directory(data.path() / "games.dat");  // refuses writing even to root
  // An archive that cannot be opened gives writers a status with the system's reason, while
  // readers, having no status to return, see no games.
  const Status status = Append(data.store(), MakeGame({"a"}, 1));
  EXPECT_EQ(status.code(), StatusCode::kArchiveNotWritable);
  EXPECT_THAT(status.message(), ::testing::HasSubstr(std::strerror(EISDIR)));
  EXPECT_EQ(data.store().GameCount(), 0);
  GameRoster read;
  EXPECT_FALSE(data.store().ReadGame(1, read));
  EXPECT_EQ(data.store().BeginAppend().status().code(), StatusCode::kArchiveNotWritable);
}

TEST(ArchiveFailure, AFailingWriteIsReportedWithItsReason) {
  MemoryStore data;
  ASSERT_TRUE(Append(data.store(), MakeGame({"a"}, 1)).ok());
  // Lets 100 bytes through and then fails, which is partway into the 532-byte block. The count
  // must still be 1 afterwards, so the half-written game stays out of sight.
  data.faults().FailWritesAfter(100, FaultyFileSystem::Mode::kFail, ENOSPC);
  const Status status = Append(data.store(), MakeGame({"a", "b"}, 2));
  data.faults().Clear();
  EXPECT_EQ(status.code(), StatusCode::kArchiveNotWritable);
  EXPECT_THAT(status.message(), ::testing::HasSubstr(std::strerror(ENOSPC)));
  EXPECT_EQ(data.store().GameCount(), 1);
}

TEST(ArchiveFailure, MissingDataFilesThatCannotBeCreatedAreReported) {
  MemoryStore data;
  // Set before the first use of data.store(), because the checks at the end need both files never
  // to have been created.
  data.faults().RefuseChanges(EACCES);  // a directory without write rights
  EXPECT_EQ(data.store().EnsureDataFiles().code(), StatusCode::kArchiveNotWritable);
  EXPECT_EQ(Append(data.store(), MakeGame({"a"}, 1)).code(), StatusCode::kArchiveNotWritable);
  EXPECT_EQ(data.store().GameCount(), 0);
  EXPECT_FALSE(data.Has("games.dat"));
  EXPECT_FALSE(data.Has("totals.dat"));
}

TEST(ArchiveFailure, AReadOnlyArchiveIsReportedAndKept) {
  MemoryStore data;
  ASSERT_TRUE(Append(data.store(), MakeGame({"a"}, 1)).ok());
  const std::string before = data.Bytes("games.dat");
  // Unlike the case above, the archive exists by now. Refusing changes must stop the append
  // without hiding the game already stored.
  data.faults().RefuseChanges(EACCES);  // the files and their directory read-only
  EXPECT_EQ(Append(data.store(), MakeGame({"b"}, 2)).code(), StatusCode::kArchiveNotWritable);
  EXPECT_EQ(data.Bytes("games.dat"), before);
  EXPECT_EQ(data.store().GameCount(), 1);
}

}  // namespace
}  // namespace fragtally
