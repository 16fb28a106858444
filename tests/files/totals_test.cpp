/*
 * Checks how one player's kills and suicides are summed over the archived games into totals.dat
 * and read back. Most tests put games or raw bytes into a store, call RebuildTotals with a name
 * and compare either the figures from ReadTotals or the file's bytes. The file is 96 bytes: twelve
 * kill slots, then twelve suicide slots, four bytes each with the low byte first. Tests that need
 * a real directory, to list it or to block a file, use DiskStore, the others MemoryStore.
 */
#include "files/totals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "files/archive.h"
#include "support/memory_store.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

using testing::Le32;
using testing::MakeGame;
using testing::ReadFileBytes;
using testing::ReferenceArchive;
using testing::DiskStore;
using testing::MemoryStore;
using testing::TallyBytes;
using testing::WriteFileBytes;

constexpr std::size_t kRockets = 5;

// A game of the given players in which `name` scored `rockets` rocket kills
// and nothing else.
GameRoster RocketGame(const std::vector<std::string>& names, const std::string& name,
                      std::int32_t rockets) {
  GameRoster game;
  for (const auto& n : names) AddPlayer(game.root, n);
  CompleteRoster(game.root);
  // Callers list name among names, so this second AddPlayer is there to reach that player's entry,
  // not to bring in another one.
  AddPlayer(game.root, name)->kills[kRockets] = rockets;
  return game;
}

// Returns void because ASSERT_TRUE needs it. A failed append ends this helper but not the test
// that called it, which goes on with fewer games.
void AppendAll(Store& store, const std::vector<GameRoster>& games) {
  for (const auto& game : games) {
    ASSERT_TRUE(store.AppendGame(game.root, testing::PlayerCount(game)).ok());
  }
}

std::int32_t RocketTotal(Store& store) { return store.ReadTotals().kills[kRockets]; }

TEST(RebuildTotals, EmptyArchiveGivesNinetySixZeroBytes) {
  MemoryStore data;
  // The old bytes are not zero, so the zeros below can only come from the rebuild.
  data.SetBytes("totals.dat", std::string(96, '\x11'));
  ASSERT_TRUE(data.store().RebuildTotals("anyone").ok());
  EXPECT_EQ(data.Bytes("games.dat"), std::string(4, '\0'));
  EXPECT_EQ(data.Bytes("totals.dat"), std::string(96, '\0'));
}

// player is a std::string rather than a C string because one case holds a NUL.
struct MatchCase {
  const char* name;
  std::string player;
  std::int32_t rockets;
};

class RebuildMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RebuildMatching, CountsOnlyTheExactName) {
  MemoryStore data;
  const std::string long_name(63, 'L');
  std::vector<GameRoster> games;
  // "Doom" has to give 3 + 4 = 7. Ignoring case would add the 5 of "DOom" and give 12, and
  // matching by prefix would add the 11 of "Doomguy", so each wrong way of comparing shows in the
  // sum.
  games.push_back(RocketGame({"Doom", "other"}, "Doom", 3));
  games.push_back(RocketGame({"a", "Doom"}, "Doom", 4));
  games.push_back(RocketGame({"DOom", "Doom"}, "DOom", 5));
  games.push_back(RocketGame({"Doo", "Doomguy", "^1Doom"}, "Doomguy", 11));
  games.push_back(RocketGame({"Doo", "zz"}, "Doo", 13));
  games.push_back(RocketGame({long_name}, long_name, 17));
  AppendAll(data.store(), games);
  ASSERT_TRUE(data.store().RebuildTotals(GetParam().player).ok());
  EXPECT_EQ(RocketTotal(data.store()), GetParam().rockets);
}

// The 64-letter name starts with the stored 63 letters and would wrongly give 17 if it were cut to
// fit. "Doom\0junk" is built with its length of 9, since without it the string would already end
// at the NUL; it must count as "Doom".
INSTANTIATE_TEST_SUITE_P(
    Table, RebuildMatching,
    ::testing::Values(MatchCase{"Exact", "Doom", 7}, MatchCase{"OtherCase", "DOom", 5},
                      MatchCase{"AllSmall", "doom", 0}, MatchCase{"Prefix", "Doo", 13},
                      MatchCase{"Longer", "Doomguy", 11}, MatchCase{"Absent", "Nobody", 0},
                      MatchCase{"LongestName", std::string(63, 'L'), 17},
                      MatchCase{"BeyondTheLongestName", std::string(64, 'L'), 0},
                      MatchCase{"EndsAtItsNul", std::string("Doom\0junk", 9), 7},
                      MatchCase{"Empty", "", 0}),
    [](const ::testing::TestParamInfo<MatchCase>& p) { return p.param.name; });

TEST(RebuildTotals, SumsEverySlotIntoTheSameSlot) {
  MemoryStore data;
  std::vector<GameRoster> games;
  // Every slot gets its own figure, so a slot added to the wrong place shows. Kill slot 0 holds 1
  // and then 1000, in all 1001; suicide slot 0 holds 101 and then 101000, in all 101101.
  for (const std::int32_t scale : {1, 1000}) {
    GameRoster game = MakeGame({"me", "you"}, 9);
    for (std::size_t s = 0; s < game.root->kills.size(); ++s) {
      game.root->kills[s] = scale * static_cast<std::int32_t>(s + 1);
      game.root->suicides[s] = scale * static_cast<std::int32_t>(s + 101);
    }
    games.push_back(std::move(game));
  }
  // A game with one suicide and no kills must count too. It brings suicide slot 10 to 1001 * 111 +
  // 1 = 111112.
  GameRoster fog_only;
  AddPlayer(fog_only.root, "me")->suicides[10] = 1;
  CompleteRoster(fog_only.root);
  games.push_back(std::move(fog_only));
  AppendAll(data.store(), games);

  ASSERT_TRUE(data.store().RebuildTotals("me").ok());
  KillTally kills{};
  SuicideTally deaths{};
  for (std::size_t s = 0; s < kills.size(); ++s) {
    kills[s] = 1001 * static_cast<std::int32_t>(s + 1);
    deaths[s] = 1001 * static_cast<std::int32_t>(s + 101) + (s == 10 ? 1 : 0);
  }
  // Comparing the raw bytes fixes the order in the file, kills before suicides, which a read
  // through ReadTotals alone would not show.
  EXPECT_EQ(data.Bytes("totals.dat"), TallyBytes(kills) + TallyBytes(deaths));
  KillTally read_kills{};
  SuicideTally read_deaths{};
  {
    const TotalsFigures read = data.store().ReadTotals();
    read_kills = read.kills;
    read_deaths = read.deaths;
  }
  EXPECT_EQ(read_kills, kills);
  EXPECT_EQ(read_deaths, deaths);
}

TEST(RebuildTotals, TwiceGivesIdenticalBytes) {
  DiskStore data;
  std::vector<GameRoster> games;
  games.push_back(MakeGame({"me", "you"}, 1));
  games.push_back(MakeGame({"me"}, 2));
  AppendAll(data.store(), games);
  ASSERT_TRUE(data.store().RebuildTotals("me").ok());
  const std::string first = data.Bytes("totals.dat");
  ASSERT_TRUE(data.store().RebuildTotals("me").ok());
  EXPECT_EQ(data.Bytes("totals.dat"), first);
  // Two files of zeros would also be identical, so the first must hold some figures.
  EXPECT_NE(first, std::string(96, '\0'));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(data.path())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"games.dat", "games.idx", "totals.dat"}))
      << "no temporary file is left behind";
}

TEST(RebuildTotals, CountsOnlyTheWholeGamesOfADamagedArchive) {
  MemoryStore data;
  const GameRoster one = RocketGame({"me"}, "me", 3);
  const GameRoster two = RocketGame({"me", "you"}, "me", 4);
  std::string bytes = ReferenceArchive({&one, &two});
  // The count at the start now claims nine games, and the cut below takes the last byte of the
  // second. Only the first game is whole, so the total is 3 and not 7.
  bytes.replace(0, 4, Le32(9));
  data.SetBytes("games.dat", bytes.substr(0, bytes.size() - 1));
  ASSERT_TRUE(data.store().RebuildTotals("me").ok());
  EXPECT_EQ(RocketTotal(data.store()), 3);
}

TEST(RebuildTotals, AnUnreadableArchiveLeavesTheTotalsAlone) {
  DiskStore data;
  // A directory under the archive's name can't be read as a file, whatever rights the test runs
  // with.
  std::filesystem::create_directory(data.path() / "games.dat");
  const std::string totals = TallyBytes(KillTally{1, 2, 3}) + TallyBytes(SuicideTally{4});
  data.SetBytes("totals.dat", totals);
  EXPECT_EQ(data.store().RebuildTotals("me").code(), StatusCode::kArchiveNotReadable);
  EXPECT_EQ(data.Bytes("totals.dat"), totals);
}

TEST(RebuildTotals, AnUnwritableTotalsFileIsReported) {
  DiskStore data;
  std::filesystem::create_directory(data.path() / "totals.dat");  // refuses the rename even to root
  EXPECT_EQ(data.store().RebuildTotals("me").code(), StatusCode::kArchiveNotWritable);
}

TEST(ReadTotals, MissingBytesReadAsZero) {
  MemoryStore data;
  const KillTally kills{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::string full = TallyBytes(kills) + TallyBytes(SuicideTally{0x01020304, 7});
  data.SetBytes("games.dat", std::string(4, '\0'));
  // 50 bytes hold the twelve kill slots, 48 bytes, and the two low bytes of the first suicide
  // slot. Of 0x01020304 these are 04 and 03, so it reads as 0x0304, and the 7 in the next slot is
  // lost.
  data.SetBytes("totals.dat", full.substr(0, 50));
  KillTally read_kills{};
  SuicideTally read_deaths{};
  read_deaths.fill(-1);
  {
    const TotalsFigures read = data.store().ReadTotals();
    read_kills = read.kills;
    read_deaths = read.deaths;
  }
  EXPECT_EQ(read_kills, kills);
  EXPECT_EQ(read_deaths, (SuicideTally{0x0304}));
}

TEST(ReadTotals, MissingOrUnreadableFileReadsAsZero) {
  DiskStore data;
  KillTally kills{};
  SuicideTally deaths{};
  kills.fill(5);
  deaths.fill(5);
  {
    const TotalsFigures read = data.store().ReadTotals();
    kills = read.kills;
    deaths = read.deaths;
  }
  EXPECT_EQ(kills, KillTally{});
  EXPECT_EQ(deaths, SuicideTally{});
  // After the first read the missing file is there, with every slot zero.
  EXPECT_EQ(data.Bytes("totals.dat"), std::string(96, '\0'));

  // The file has to go first, as a directory can't be created where a file stands.
  std::filesystem::remove(data.path() / "totals.dat");
  std::filesystem::create_directory(data.path() / "totals.dat");
  kills.fill(5);
  deaths.fill(5);
  {
    const TotalsFigures read = data.store().ReadTotals();
    kills = read.kills;
    deaths = read.deaths;
  }
  EXPECT_EQ(kills, KillTally{});
  EXPECT_EQ(deaths, SuicideTally{});
}

}  // namespace
}  // namespace fragtally
