// The leaderboard: the rows' figures, order and ranks over small archives.

#include "stats/leaderboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stats/insight_games.h"
#include "support/tally_slots.h"

namespace fragtally {
namespace {

using testing::DeathOutline;
using testing::GameOutline;
using testing::KillOutline;

using testing::slots::kShotgun;
using testing::slots::kRockets;
using testing::slots::kRailgun;
using testing::slots::kFell;

// Worked by hand from the paper's Algorithm (Plackett-Luce), every player at
// the prior: σ² = (25/3)² + (25/300)², c² = k (σ² + β²), γ = σ / c.

std::vector<LeaderboardRow> Board(const std::vector<GameOutline>& games,
                                  std::int64_t minGames = 0) {
  LeaderboardAccumulator accumulator;
  std::int32_t number = 0;
  // Raising the counter before its use numbers the games from 1 in list order. Add() must see them
  // in that order, because each game's rating update starts from the figures the earlier games
  // left.
  for (const GameOutline& g : games) accumulator.Add(testing::FiguresOfOutline(g, ++number));
  std::vector<LeaderboardRow> rows = accumulator.Rows();
  // RankRows works on the vector in place: it drops rows with fewer than minGames games, sorts the
  // rest and numbers them. The default of 0 keeps everyone.
  RankRows(rows, minGames);
  return rows;
}

// Returns a pointer into the caller's vector, so that vector must stay alive and unchanged while
// the row is in use. A name without a row gives null, which callers have to check before reading
// through it.
const LeaderboardRow* RowOf(const std::vector<LeaderboardRow>& rows, const std::string& name) {
  for (const LeaderboardRow& row : rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The figures that a leaderboard row, an insights profile and summed scoreboards have in common,
// so that a single comparison covers them all. K/D is held in whole hundredths: 7 kills over 4
// deaths is 175.
struct RowFigures {
  std::int64_t games, kills, deaths, suicides, captures;
  std::optional<std::int64_t> kd;
  std::optional<int> weapon;
  bool operator==(const RowFigures&) const = default;
};

// GoogleTest finds this overload through the type's namespace and prints both sides of a failed
// comparison with it; without it the message would show raw bytes.
void PrintTo(const RowFigures& r, std::ostream* os) {
  *os << "{" << r.games << "," << r.kills << "," << r.deaths << "," << r.suicides << ","
      << r.captures << ",kd=" << (r.kd ? std::to_string(*r.kd) : "none")
      << ",weapon=" << (r.weapon ? std::to_string(*r.weapon) : "none") << "}";
}

struct FigureCase {
  const char* name;
  std::vector<GameOutline> games;
  std::string player;
  RowFigures expected;
};

TEST(Leaderboard, FiguresFollowTheInsightsRules) {
  // Expected figures read games, kills, deaths, suicides, captures, K/D, weapon slot. In the third
  // case A has 3 + 3 + 1 = 7 kills; the own kill and the falls of 2 and 1 make 4 deaths, but only
  // the falls make the 3 suicides. Shotgun and rockets tie at 3 kills, and shotgun wins although
  // the outline lists it second. No kills with some deaths gives a K/D of 0, whereas no deaths
  // gives none.
  const std::vector<FigureCase> cases = {
      {"a player in one game with no kill",
       {{{"A", "B"}, {{"A", "B", kRailgun, 2}}, {}, {}}},
       "B",
       {1, 0, 2, 0, 0, 0, std::nullopt}},
      {"deaths 0: no K/D; captures apart from kills",
       {{{"A", "B"}, {{"A", "B", kRailgun, 2}}, {}, {"A", "A"}}},
       "A",
       {1, 2, 0, 0, 2, std::nullopt, kRailgun}},
      {"suicides count as deaths, own kills too; favourite weapon first on a tie",
       {{{"A", "B"},
         {{"A", "B", kRockets, 3}, {"A", "B", kShotgun, 3}, {"A", "A", kRailgun, 1}},
         {{"A", kFell, 2}},
         {}},
        {{"A"}, {}, {{"A", kFell, 1}}, {}}},
       "A",
       {2, 7, 4, 3, 0, 175, kShotgun}},
      {"names with a comma, a quote and high bytes are names like any other",
       {{{"a,b", "q\"t", "\xE9t\xE9"}, {{"q\"t", "\xE9t\xE9", kRailgun, 1}}, {}, {}}},
       "\xE9t\xE9",
       {1, 0, 1, 0, 0, 0, std::nullopt}},
  };
  for (const FigureCase& c : cases) {
    const std::vector<LeaderboardRow> rows = Board(c.games);
    const LeaderboardRow* row = RowOf(rows, c.player);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ((RowFigures{row->games, row->kills, row->deaths, row->suicides, row->captures,
                          row->kd, row->favouriteWeapon}),
              c.expected)
        << c.name;
    // The player's insights and each game's scoreboard sum the same way.
    InsightsAccumulator insights(c.player);
    // Value-initialised, so the sums below start from zero.
    RowFigures fromGames{};
    std::int32_t number = 0;
    for (const GameOutline& g : c.games) {
      const GameFigures game = testing::FiguresOfOutline(g, ++number);
      insights.Add(game);
      for (const ScoreboardRow& r : ScoreboardOf(game)) {
        // Each matching row adds one game, which holds because an outline lists a player's name
        // once.
        if (r.name != c.player) continue;
        fromGames.games += 1;
        fromGames.kills += r.kills;
        fromGames.deaths += r.deaths;
        fromGames.suicides += r.suicides;
        fromGames.captures += r.captures;
      }
    }
    // Finish() is called on an rvalue and uses the accumulator up, which is why every case builds
    // its own.
    const Profile profile = std::move(insights).Finish().profile();
    EXPECT_EQ(
        (RowFigures{profile.games, profile.kills, profile.deaths, profile.suicides,
                    profile.captures, profile.kd,
                    profile.favouriteWeapon ? std::optional<int>(profile.favouriteWeapon->slot)
                                            : std::nullopt}),
        c.expected)
        << c.name;
    // The loop above sums only the five counts. K/D and weapon are copied from the expected value
    // so that the whole-struct comparison tests those counts alone.
    fromGames.kd = c.expected.kd;
    fromGames.weapon = c.expected.weapon;
    EXPECT_EQ(fromGames, c.expected) << c.name;
  }
}

TEST(Leaderboard, OrderIsRatingThenNameBytesAndRanksAreConsecutive) {
  // B and A tie on score: equal ratings, so byte order puts "A" before "B";
  // "a" (0x61) comes after both. C beats them all; D plays alone (no update).
  const std::vector<LeaderboardRow> rows =
      Board({{{"a", "B", "A"}, {{"A", "a", kRailgun, 1}, {"B", "a", kRailgun, 1}}, {}, {}},
             {{"C", "a"}, {{"C", "a", kRailgun, 5}}, {}, {}},
             {{"D"}, {{"D", "D", kRailgun, 1}}, {}, {}}});
  std::vector<std::string> names;
  std::vector<std::int64_t> ranks;
  for (const LeaderboardRow& row : rows) {
    names.push_back(row.name);
    ranks.push_back(row.rank);
  }
  // D sits at 25 − 3 · 25/3 = 0, below the winners and above "a", who lost both of its games and
  // fell under the prior.
  EXPECT_EQ(names, (std::vector<std::string>{"C", "A", "B", "D", "a"}));
  // A and B have equal ratings and still take ranks 2 and 3: a tie never shares a number.
  EXPECT_EQ(ranks, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(rows[1].rating, rows[2].rating);
  EXPECT_EQ(rows[1].mu, rows[2].mu);
  // A player alone keeps the prior.
  EXPECT_EQ(rows[3].mu, 25.0);
  // Exact equality is meant here: with no update, not even the last bit of the prior may change.
  EXPECT_EQ(rows[3].sigma, 25.0 / 3.0);
  EXPECT_NEAR(rows[3].rating, 0.0, 1e-12);
}

// Equal up to the last bits of a double, or a little more: the names decide.
TEST(Leaderboard, RatingsWithinRoundingNoiseGoByName) {
  // Only name and rating are set; the other fields keep their defaults, as the order depends on
  // these two.
  const auto row = [](const char* name, double rating) {
    LeaderboardRow r;
    r.name = name;
    r.rating = rating;
    return r;
  };
  // Al, Bo and Ann lie within 5e-10 of x and count as equal to Cy, while Zed at +1.0 and Dee at
  // −1e-6 do not. Sorting by the bare doubles would give Zed, Bo, Cy, Al, Ann, Dee.
  const double x = 3.123456789;
  std::vector<LeaderboardRow> rows = {row("Cy", x),          row("Al", std::nextafter(x, 0.0)),
                                      row("Bo", x + 4e-10),  row("Zed", x + 1.0),
                                      row("Ann", x - 5e-10), row("Dee", x - 1e-6)};
  RankRows(rows);
  std::vector<std::string> names;
  for (const LeaderboardRow& r : rows) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Zed", "Al", "Ann", "Bo", "Cy", "Dee"}));
  EXPECT_EQ(rows.back().rank, 6);
}

// A plays two games, B and C one each, so a minimum of 2 leaves A alone. C beat A and would stand
// above it in the full table; rank 1 for A therefore shows that numbering comes after the filter.
TEST(Leaderboard, MinGamesDropsRowsBeforeTheyAreNumbered) {
  const std::vector<LeaderboardRow> rows = Board({{{"A", "B"}, {{"A", "B", kRailgun, 1}}, {}, {}},
                                                  {{"A", "C"}, {{"C", "A", kRailgun, 1}}, {}, {}}},
                                                 2);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "A");
  EXPECT_EQ(rows[0].rank, 1);
}

TEST(Leaderboard, EachPlayersProfileIsTheInsightsProfile) {
  const std::vector<GameOutline> games = {
      {{"P", "a,b", "q\"t", "Z"},
       {{"P", "a,b", kRailgun, 2}, {"q\"t", "P", kRockets, 1}, {"Z", "P", kRailgun, 1}},
       {{"P", kFell, 1}},
       {"P"}},
      {{"x", "y"}, {{"x", "y", kRailgun, 3}}, {}, {}},
      {{"P", "a,b"}, {{"P", "a,b", kRailgun, 104}, {"a,b", "P", kShotgun, 29}}, {}, {}},
      {{"P"}, {}, {}, {}},
  };
  LeaderboardAccumulator board(true);
  std::int32_t number = 0;
  for (const GameOutline& g : games) board.Add(testing::FiguresOfOutline(g, ++number));
  for (const std::string name : {"P", "a,b", "x", "y", "Z"}) {
    InsightsAccumulator insights(name);
    // Numbering restarts for each player so that the games carry the same numbers the board was
    // given; the best game is compared by that number.
    number = 0;
    for (const GameOutline& g : games) insights.Add(testing::FiguresOfOutline(g, ++number));
    const Insights expected = std::move(insights).Finish();
    const std::int64_t id = board.IdOf(name);
    // An unknown name gives −1, which the cast below would turn into a huge index, so the test
    // must stop here.
    ASSERT_GE(id, 0) << name;
    const PlayerDetail detail = board.DetailOf(static_cast<std::size_t>(id));
    EXPECT_EQ(detail.opponents, expected.opponents()) << name;
    EXPECT_EQ(detail.killsByWeapon, expected.killsByWeapon()) << name;
    const Profile& a = detail.profile;
    const Profile& b = expected.profile();
    EXPECT_EQ(a.games, b.games) << name;
    EXPECT_EQ(a.kills, b.kills) << name;
    EXPECT_EQ(a.deaths, b.deaths) << name;
    EXPECT_EQ(a.kd, b.kd) << name;
    EXPECT_EQ(a.favouriteWeapon.has_value(), b.favouriteWeapon.has_value()) << name;
    EXPECT_EQ(a.bestGame.has_value(), b.bestGame.has_value()) << name;
    // The EXPECT above does not end the test on a mismatch, so both optionals are checked again
    // before they are read.
    if (a.bestGame && b.bestGame) {
      EXPECT_EQ(a.bestGame->game, b.bestGame->game) << name;
    }
    EXPECT_EQ(a.nemesis.has_value(), b.nemesis.has_value()) << name;
    if (a.nemesis && b.nemesis) {
      EXPECT_EQ(a.nemesis->name, b.nemesis->name) << name;
    }
    EXPECT_EQ(a.favouriteVictim.has_value(), b.favouriteVictim.has_value()) << name;
  }
  // Ids follow first appearance: the first game's four names take 0 to 3, and "x" from the second
  // game takes 4.
  EXPECT_EQ(board.IdOf("P"), 0);
  EXPECT_EQ(board.IdOf("x"), 4);
  EXPECT_EQ(board.IdOf("nobody"), -1);
}

TEST(Leaderboard, APlayersSeriesStaysBoundedAndKeepsEveryGame) {
  LeaderboardAccumulator board(true);
  const GameOutline game{{"A", "B"}, {{"A", "B", kRailgun, 2}, {"B", "A", kRailgun, 1}}, {}, {}};
  constexpr std::int32_t kGames = 5000;
  for (std::int32_t n = 1; n <= kGames; ++n) board.Add(testing::FiguresOfOutline(game, n));
  const PlayerDetail detail = board.DetailOf(0);
  EXPECT_LE(detail.series.size(), kSeriesPoints);
  std::int64_t games = 0;
  std::int64_t kills = 0;
  // Each point must start one game after the previous one ended. Together with the start at 1 and
  // the end at kGames, this proves that the merged points neither skip a game nor cover one twice.
  std::int32_t next = 1;
  for (const SeriesPoint& point : detail.series) {
    EXPECT_EQ(point.firstGame, next);
    next = point.lastGame + 1;
    games += point.games;
    kills += point.kills;
  }
  EXPECT_EQ(games, kGames);
  EXPECT_EQ(kills, 2 * kGames);
  EXPECT_EQ(detail.series.back().lastGame, kGames);
  // Rows() is not ranked here, but index 0 is A either way: it is the first name met, and it wins
  // every game 2 to 1.
  EXPECT_DOUBLE_EQ(detail.series.back().rating, board.Rows()[0].rating);
}

}  // namespace
}  // namespace fragtally
