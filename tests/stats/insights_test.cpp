// The insights over small archives: a player's games, opponents and profile,
// the K/D rounding and the moving K/D.

#include "stats/insights.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "stats/insight_games.h"
#include "support/tally_slots.h"

namespace fragtally {
namespace {

using testing::DeathOutline;
using testing::GameOutline;
using testing::KillOutline;

using testing::slots::kGauntlet;
using testing::slots::kShotgun;
using testing::slots::kRockets;
using testing::slots::kRailgun;
using testing::slots::kLava;

// Numbers the games from 1 by their place in the list, also those the player is absent from. That
// is why the expected rows can go from game 1 to game 3. The detail is left at its default, which
// keeps games, opponents and the links between them.
Insights InsightsOf(const std::string& player, const std::vector<GameOutline>& games) {
  InsightsAccumulator accumulator(player);
  std::int32_t number = 0;
  for (const GameOutline& outline : games)
    accumulator.Add(testing::FiguresOfOutline(outline, ++number));
  return std::move(accumulator).Finish();
}

// The figures of a PlayerGame that the cases spell out. The cases fill it by position, so the
// order of the fields matters: game, players, kills, deaths, suicides, captures.
struct Row {
  std::int32_t game;
  std::int32_t players;
  std::int64_t kills;
  std::int64_t deaths;
  std::int64_t suicides;
  std::int64_t captures;
  // Lets whole vectors of rows be compared in one EXPECT_EQ.
  bool operator==(const Row&) const = default;
};

std::vector<Row> RowsOf(const Insights& insights) {
  std::vector<Row> rows;
  for (const PlayerGame& g : insights.games()) {
    rows.push_back({g.game, g.players, g.kills, g.deaths, g.suicides, g.captures});
  }
  return rows;
}

// GoogleTest finds this by its name and by the namespace of Row, and uses it to show the rows of a
// failed comparison. Without it a failure would print raw bytes.
void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.game << "," << r.players << "," << r.kills << "," << r.deaths << "," << r.suicides
      << "," << r.captures << "}";
}

// One archive and what must come out of it. The K/D is in hundredths, the favourite weapon is a
// slot and the best game is a game number. An empty optional means that there must be no such
// figure, which is not the same as zero.
struct Case {
  const char* name;
  std::string player;
  std::vector<GameOutline> games;
  std::vector<Row> rows;
  std::vector<Opponent> opponents;
  std::optional<std::int64_t> kd;
  std::optional<int> favouriteWeapon;
  std::optional<std::int32_t> bestGame;
  std::optional<std::string> nemesis;
  std::optional<std::string> favouriteVictim;
};

// Built on the first call and shared after that. Later tests take the first entry by its index, so
// a new case must not go in front of it.
const std::vector<Case>& Cases() {
  // Deaths are the kills by others, the kill lines in which the player is both killer and victim,
  // and the suicides. In the first case P dies once to A and once in lava in game 1, then twice to
  // B in game 3: 3 kills over 4 deaths is 75. Each opponent is a name, the games met, P's kills of
  // them and P's deaths to them, sorted by the sum of the two, highest first. In the last case
  // gauntlet and rockets tie at 2 kills; the gauntlet wins by its slot, though the rockets were
  // used in an earlier game.
  static const std::vector<Case> cases = {
      {"AbsentFromSomeGames",
       "P",
       {
           {{"P", "A"},
            {{"P", "A", kRailgun, 2}, {"A", "P", kRockets, 1}},
            {{"P", kLava, 1}},
            {"P"}},
           {{"A", "B"}, {{"A", "B", kRailgun, 3}}, {{"B", kLava, 4}}, {"A"}},
           {{"B", "P"}, {{"B", "P", kRailgun, 2}, {"P", "B", kGauntlet, 1}}, {}, {}},
       },
       {{1, 2, 2, 2, 1, 1}, {3, 2, 1, 2, 0, 0}},
       // A and B both add up to 3: name order.
       {{"A", 1, 2, 1}, {"B", 1, 1, 2}},
       75,
       kRailgun,
       1,
       "B",
       "A"},
      {"InNoGame",
       "Z",
       {{{"A", "B"}, {{"A", "B", kRailgun, 1}}, {}, {}}},
       {},
       {},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"NamesAreExactBytes",
       "p",
       {{{"P", "A"}, {{"P", "A", kRailgun, 1}}, {}, {}}},
       {},
       {},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"Alone",
       "P",
       {{{"P"}, {{"P", "P", kRockets, 1}}, {{"P", 4, 2}}, {}}},
       {{1, 1, 1, 3, 2, 0}},
       {},
       33,
       kRockets,
       1,
       std::nullopt,
       std::nullopt},
      {"AKillLineNamingThePlayerTwiceIsAKillAndADeath",
       "P",
       {{{"P", "A"}, {{"P", "P", kRailgun, 1}, {"A", "P", kRailgun, 1}}, {}, {}}},
       {{1, 2, 1, 2, 0, 0}},
       {{"A", 1, 0, 1}},
       50,
       kRailgun,
       1,
       "A",
       std::nullopt},
      {"DeathsZeroHasNoRatio",
       "P",
       {{{"P", "A"}, {{"P", "A", kShotgun, 3}}, {}, {"P", "P"}}},
       {{1, 2, 3, 0, 0, 2}},
       {{"A", 1, 3, 0}},
       std::nullopt,
       kShotgun,
       1,
       std::nullopt,
       "A"},
      {"OneOverEightRoundsHalfUp",
       "P",
       {{{"P", "A"}, {{"P", "A", kRailgun, 1}, {"A", "P", kRailgun, 8}}, {}, {}}},
       {{1, 2, 1, 8, 0, 0}},
       {{"A", 1, 1, 8}},
       13,
       kRailgun,
       1,
       "A",
       "A"},
      {"HundredSevenOverForty",
       "P",
       {{{"P", "A"}, {{"P", "A", kRailgun, 100}, {"A", "P", kRailgun, 30}}, {}, {}},
        {{"A", "P"}, {{"P", "A", kRockets, 7}, {"A", "P", kRailgun, 8}}, {{"P", kLava, 2}}, {}}},
       {{1, 2, 100, 30, 0, 0}, {2, 2, 7, 10, 2, 0}},
       {{"A", 2, 107, 38}},
       268,
       kRailgun,
       1,
       "A",
       "A"},
      {"TiedOpponentsInUnsignedByteOrder",
       "P",
       {{{"P", "b", "\xE9", "B"},
         {{"P", "b", kRailgun, 1}, {"\xE9", "P", kRailgun, 1}, {"B", "P", kRailgun, 1}},
         {},
         {}}},
       {{1, 4, 1, 2, 0, 0}},
       {{"B", 1, 0, 1}, {"b", 1, 1, 0}, {"\xE9", 1, 0, 1}},
       50,
       kRailgun,
       1,
       // Equal deaths: the first in the opponents' order.
       "B",
       "b"},
      {"TiesGoToTheFirstWeaponAndTheOldestGame",
       "P",
       {{{"P", "A"}, {{"P", "A", kRockets, 2}}, {}, {}},
        {{"P", "A"}, {{"P", "A", kGauntlet, 2}, {"A", "P", kGauntlet, 1}}, {}, {}}},
       {{1, 2, 2, 0, 0, 0}, {2, 2, 2, 1, 0, 0}},
       {{"A", 2, 4, 1}},
       400,
       kGauntlet,
       1,
       "A",
       "A"},
  };
  return cases;
}

// Empty, since it only binds the test below to the Case type.
class InsightsCaseTest : public ::testing::TestWithParam<Case> {};

// Runs once for each case and checks the lists first, then the totals and the bests of the
// profile.
TEST_P(InsightsCaseTest, GamesOpponentsAndProfile) {
  const Case& c = GetParam();
  const Insights insights = InsightsOf(c.player, c.games);
  EXPECT_EQ(insights.player(), c.player);
  EXPECT_EQ(RowsOf(insights), c.rows);
  EXPECT_EQ(insights.opponents(), c.opponents);

  // The totals are added up from the expected rows, not from insights.games(), so a fault in the
  // games can't hide the same fault in the profile.
  const Profile& profile = insights.profile();
  std::int64_t kills = 0;
  std::int64_t deaths = 0;
  std::int64_t suicides = 0;
  std::int64_t captures = 0;
  for (const Row& row : c.rows) {
    kills += row.kills;
    deaths += row.deaths;
    suicides += row.suicides;
    captures += row.captures;
  }
  EXPECT_EQ(profile.games, static_cast<std::int64_t>(c.rows.size()));
  EXPECT_EQ(profile.kills, kills);
  EXPECT_EQ(profile.deaths, deaths);
  EXPECT_EQ(profile.suicides, suicides);
  EXPECT_EQ(profile.captures, captures);
  EXPECT_EQ(profile.kd, c.kd);
  // The bests are optional records. Each is turned into an optional of its slot, number or name,
  // so a missing one compares as empty and is never dereferenced.
  EXPECT_EQ(profile.favouriteWeapon ? std::optional<int>(profile.favouriteWeapon->slot)
                                    : std::nullopt,
            c.favouriteWeapon);
  EXPECT_EQ(profile.bestGame ? std::optional<std::int32_t>(profile.bestGame->game) : std::nullopt,
            c.bestGame);
  EXPECT_EQ(profile.nemesis ? std::optional<std::string>(profile.nemesis->name) : std::nullopt,
            c.nemesis);
  EXPECT_EQ(profile.favouriteVictim ? std::optional<std::string>(profile.favouriteVictim->name)
                                    : std::nullopt,
            c.favouriteVictim);

  // Every kill has to be under exactly one weapon, also one whose line names the player twice, as
  // in the case Alone.
  std::int64_t byWeapon = 0;
  for (const std::int64_t k : insights.killsByWeapon()) byWeapon += k;
  EXPECT_EQ(byWeapon, kills);
}

INSTANTIATE_TEST_SUITE_P(Archives, InsightsCaseTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           // The case's name becomes part of the test's name, where GoogleTest
                           // takes only letters, digits and underscores and wants no duplicates.
                           return std::string(param.param.name);
                         });

// In the first case P has 2 of the 3 kills with the railgun, 2 kills in game 1, 2 deaths to B and
// 2 kills of A. The nemesis counts deaths to that player, the favourite victim kills of them.
TEST(InsightsTest, TheBestsCarryTheirCounts) {
  const Insights insights = InsightsOf("P", Cases()[0].games);
  const Profile& profile = insights.profile();
  EXPECT_EQ(profile.favouriteWeapon->kills, 2);
  EXPECT_EQ(profile.bestGame->kills, 2);
  EXPECT_EQ(profile.nemesis->count, 2);
  EXPECT_EQ(profile.favouriteVictim->count, 2);
  EXPECT_EQ(insights.killsByWeapon()[kRailgun], 2);
  EXPECT_EQ(insights.killsByWeapon()[kGauntlet], 1);
}

// Being in the same game is enough to be an opponent: A never trades a kill with P but is listed.
// Game 2 has both A and B without P, so neither filter returns it.
TEST(InsightsTest, GamesFilteredByOpponent) {
  const Insights insights = InsightsOf("P", {{{"P", "A"}, {}, {}, {}},
                                             {{"A", "B"}, {}, {}, {}},
                                             {{"B", "P", "A"}, {{"B", "P", kRailgun, 5}}, {}, {}},
                                             {{"B", "P"}, {}, {}, {}}});
  ASSERT_EQ(insights.opponents().size(), 2u);
  EXPECT_EQ(insights.opponents()[0].name, "B");  // 5 deaths sort it first

  const auto numbers = [](const std::vector<PlayerGame>& games) {
    std::vector<std::int32_t> out;
    for (const PlayerGame& g : games) out.push_back(g.game);
    return out;
  };
  EXPECT_EQ(numbers(insights.GamesWith("A")), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(numbers(insights.GamesWith("B")), (std::vector<std::int32_t>{3, 4}));
  // The player is not their own opponent, and an unknown name gives an empty list instead of an
  // error.
  EXPECT_TRUE(insights.GamesWith("P").empty());
  EXPECT_TRUE(insights.GamesWith("nobody").empty());

  // The opponents of game 3 in its name order, as indices into opponents().
  const std::span<const std::uint32_t> met = insights.OpponentsOf(insights.games()[1]);
  // P's second game is game 3. Since opponents() has B before A, the indices here are 1 and then
  // 0: they follow the game's name order and need not rise.
  ASSERT_EQ(met.size(), 2u);
  EXPECT_EQ(insights.opponents()[met[0]].name, "A");
  EXPECT_EQ(insights.opponents()[met[1]].name, "B");
}

// Detail flags only decide which lists are kept. The totals, the K/D, the kills by weapon and the
// best game must be the same with any of these settings, while the nemesis and the favourite
// victim need the opponents.
TEST(InsightsTest, WhatIsNotKeptChangesNoFigure) {
  const std::vector<GameOutline>& games = Cases()[0].games;
  const Insights full = InsightsOf("P", games);
  for (const InsightsDetail detail :
       {InsightsDetail{true, false}, InsightsDetail{false, true}, InsightsDetail{false, false},
        InsightsDetail{true, true, false}, InsightsDetail{false, false, false}}) {
    InsightsAccumulator accumulator("P", detail);
    std::int32_t number = 0;
    for (const GameOutline& outline : games)
      accumulator.Add(testing::FiguresOfOutline(outline, ++number));
    const Insights lean = std::move(accumulator).Finish();
    EXPECT_EQ(lean.games().empty(), !detail.games);
    if (detail.games) {
      EXPECT_EQ(RowsOf(lean), RowsOf(full));
    }
    if (detail.opponents) {
      EXPECT_EQ(lean.opponents(), full.opponents());
      // The full run of this archive has a nemesis, B, so both sides can be dereferenced here.
      EXPECT_EQ(lean.profile().nemesis->name, full.profile().nemesis->name);
    } else {
      EXPECT_TRUE(lean.opponents().empty());
      EXPECT_FALSE(lean.profile().nemesis);
      EXPECT_FALSE(lean.profile().favouriteVictim);
    }
    EXPECT_EQ(lean.killsByWeapon(), full.killsByWeapon());
    // Game 2 is without P. The count must be 2 even when no list of games is kept, so it can't be
    // taken from the size of games().
    EXPECT_EQ(lean.profile().games, 2);
    EXPECT_EQ(lean.profile().kills, full.profile().kills);
    EXPECT_EQ(lean.profile().deaths, full.profile().deaths);
    EXPECT_EQ(lean.profile().kd, full.profile().kd);
    EXPECT_EQ(lean.profile().bestGame->game, full.profile().bestGame->game);
    // GamesWith needs the games, the opponents and the link between them. Each setting in the loop
    // leaves out at least one of these, so the answer is empty even where A is among the
    // opponents.
    EXPECT_TRUE(lean.GamesWith("A").empty()) << "no games' opponents kept";
  }
}

// Rounding is done on the exact fraction: 1/200 is half a hundredth and goes up to 1, while 1/201
// is just below and gives 0. Halves move away from zero on both sides, so 1/8 gives 13 and -1/8
// gives -13. Two negative numbers make a positive ratio, and zero deaths give no value, whatever
// the kills.
TEST(InsightsTest, KdHundredthsRoundsTheExactFractionHalfAwayFromZero) {
  struct KdCase {
    std::int64_t kills;
    std::int64_t deaths;
    std::optional<std::int64_t> hundredths;
  };
  const KdCase cases[] = {
      {107, 40, 268},
      {1, 8, 13},
      {1, 200, 1},
      {1, 201, 0},
      {2, 3, 67},
      {1, 3, 33},
      {10, 4, 250},
      {0, 5, 0},
      {5, 0, std::nullopt},
      {0, 0, std::nullopt},
      {-1, 8, -13},
      {1, -8, -13},
      {-1, -8, 13},
      // Beyond 32 bits: sums over a long archive.
      {10'000'000'007, 2, 500'000'000'350},
      // Either side of 2^24, where one 32-bit division no longer holds 200 kills.
      {16'777'215, 2, 838'860'750},
      {-16'777'215, 2, -838'860'750},
      {16'777'215, 16'777'214, 100},
      {8'388'608, 16'777'215, 50},
      {16'777'215, 33'554'430, 50},
      {16'777'216, 3, 559'240'533},
      {33'554'431, 2, 1'677'721'550},
      {1, 16'777'216, 0},
  };
  for (const KdCase& c : cases) {
    EXPECT_EQ(KdHundredths(c.kills, c.deaths), c.hundredths) << c.kills << "/" << c.deaths;
  }
}

// The window's kills and deaths are summed first and then divided; ratios of single games are not
// averaged. Until ten games have been played the window holds those there are, so the third point
// is 3 kills over 1 death.
TEST(InsightsTest, MovingKdOverTheLastTenGames) {
  // Every game 1 kill; no deaths in the first two, then 1 a game.
  std::vector<PlayerGame> games(12);
  for (std::size_t i = 0; i < games.size(); ++i) {
    games[i].game = static_cast<std::int32_t>(i + 1);
    games[i].kills = 1;
    // Two games without deaths at the start give the leading points that have no value.
    games[i].deaths = i < 2 ? 0 : 1;
  }
  const std::vector<std::optional<std::int64_t>> moving = MovingKd(games);
  ASSERT_EQ(moving.size(), games.size());
  EXPECT_EQ(moving[0], std::nullopt);  // no deaths yet: no point
  EXPECT_EQ(moving[1], std::nullopt);
  EXPECT_EQ(moving[2], 300);   // 3 / 1
  EXPECT_EQ(moving[3], 200);   // 4 / 2
  EXPECT_EQ(moving[9], 125);   // 10 / 8
  EXPECT_EQ(moving[10], 111);  // games 2 to 11: 10 / 9
  EXPECT_EQ(moving[11], 100);  // games 3 to 12: 10 / 10

  // A window that slides past every death has no point again.
  games[11].deaths = 0;
  // Now the only death is in the first game. The last window covers indices 2 to 11 and no longer
  // holds it, so there is no value; the window ending at index 9 still does, and 10 kills over 1
  // death is 1000.
  for (std::size_t i = 2; i < 11; ++i) games[i].deaths = 0;
  games[0].deaths = 1;
  EXPECT_EQ(MovingKd(games).back(), std::nullopt);
  EXPECT_EQ(MovingKd(games)[9], 1000);
  EXPECT_TRUE(MovingKd({}).empty());
}

}  // namespace
}  // namespace fragtally
