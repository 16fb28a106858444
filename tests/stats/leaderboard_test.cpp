// The leaderboard: the Weng-Lin Plackett-Luce update on cases worked by hand,
// its stability over a long archive against a plain long-double reference,
// and the rows' figures, order and ranks over small archives.

#include "stats/leaderboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "stats/insight_games.h"

namespace fragtally {
namespace {

using testing::DeathOutline;
using testing::GameOutline;
using testing::KillOutline;

constexpr int kShotgun = 3;
constexpr int kRockets = 5;
constexpr int kRailgun = 7;
constexpr int kFell = 4;

// Worked by hand from the paper's Algorithm (Plackett-Luce), every player at
// the prior: σ² = (25/3)² + (25/300)², c² = k (σ² + β²), γ = σ / c.
//   2 players, A above B: C_A = 2e, C_B = e; Ω_A = σ²/(2c) = −Ω_B;
//     Δ_A = Δ_B = γ σ²/c² · 1/4.
//   2 players tied: A_q = 2; Ω = 0; Δ = γ σ²/c² · 1/4.
//   3 players A > B > C: Ω = σ²/c · (2/3, 1/6, −5/6);
//     Δ = γ σ²/c² · (2/9, 2/9 + 1/4, 2/9 + 1/4).
//   3 players, A and B tied above C: Ω = σ²/c · (1/6, 1/6, −1/3); Δ = γ σ²/c² · 2/9.
struct WorkedCase {
  const char* name;
  std::vector<std::int64_t> scores;
  std::vector<double> mu;
  std::vector<double> sigma;
};

TEST(UpdateRatings, MatchesTheCasesWorkedByHand) {
  const std::vector<WorkedCase> cases = {
      {"two, first wins", {3, 1}, {27.635389493140497, 22.364610506859503},
       {8.065901413543681, 8.065901413543681}},
      {"two, second wins", {-1, 0}, {22.364610506859503, 27.635389493140497},
       {8.065901413543681, 8.065901413543681}},
      {"two tied", {4, 4}, {25.0, 25.0}, {8.065901413543681, 8.065901413543681}},
      {"three in order", {9, 5, 0},
       {27.869048680749426, 25.717262170187357, 21.413689149063217},
       {8.205243377397995, 8.058224222802378, 8.058224222802378}},
      {"three, two tied on top", {5, 5, 1},
       {25.717262170187357, 25.717262170187357, 23.565475659625285},
       {8.205243377397995, 8.205243377397995, 8.205243377397995}},
  };
  for (const WorkedCase& c : cases) {
    std::vector<Rating> ratings(c.scores.size());
    UpdateRatings(ratings, c.scores);
    for (std::size_t i = 0; i < ratings.size(); ++i) {
      EXPECT_NEAR(ratings[i].mu, c.mu[i], 1e-9) << c.name << " player " << i;
      EXPECT_NEAR(ratings[i].sigma, c.sigma[i], 1e-9) << c.name << " player " << i;
    }
  }
}

// The paper's team update (Plackett-Luce), worked apart from this code in a
// plain script: team μ = Σ μ, team σ² = Σ (σ² + τ²), c² = Σ_teams (σ² + β²),
// γ = σ_team / c; each player's share of the team's Ω and Δ is σ²/σ²_team.
struct TeamCase {
  const char* name;
  std::vector<Rating> before;
  std::vector<std::size_t> teamOf;
  std::vector<std::int64_t> teamScores;
  std::vector<double> mu;
  std::vector<double> sigma;
};

TEST(UpdateTeamRatings, MatchesThePapersTeamUpdateWorkedApart) {
  const Rating prior;
  const std::vector<TeamCase> cases = {
      {"two against two, red wins", {prior, prior, prior, prior}, {0, 0, 1, 1}, {10, 5},
       {26.9642946218031, 26.9642946218031, 23.0357053781969, 23.0357053781969},
       {8.17796260438999, 8.17796260438999, 8.17796260438999, 8.17796260438999}},
      {"two against two, a draw", {prior, prior, prior, prior}, {0, 1, 0, 1}, {3, 3},
       {25.0, 25.0, 25.0, 25.0},
       {8.17796260438999, 8.17796260438999, 8.17796260438999, 8.17796260438999}},
      {"one against two, the one wins", {prior, prior, prior}, {0, 1, 1}, {2, 1},
       {28.7084919761971, 21.2915080238029, 21.2915080238029},
       {8.24453589100682, 8.20729816856977, 8.20729816856977}},
      {"uneven players, blue wins", {{30.0, 4.0}, {20.0, 8.0}, {25.0, 6.0}}, {0, 0, 1}, {0, 4},
       {28.8467849480784, 15.3886407229669, 27.5941084790514},
       {3.98503185228881, 7.8730433580344, 5.96470172136734}},
  };
  for (const TeamCase& c : cases) {
    std::vector<Rating> ratings = c.before;
    UpdateTeamRatings(ratings, c.teamOf, c.teamScores);
    for (std::size_t i = 0; i < ratings.size(); ++i) {
      EXPECT_NEAR(ratings[i].mu, c.mu[i], 1e-11) << c.name << " player " << i;
      EXPECT_NEAR(ratings[i].sigma, c.sigma[i], 1e-11) << c.name << " player " << i;
    }
  }
}

TEST(UpdateTeamRatings, TeamsOfOneAreThePlayersUpdateAndAnEmptyTeamChangesNothing) {
  std::vector<Rating> single = {{31.0, 5.0}, {22.0, 7.5}, {25.0, 2.0}};
  std::vector<Rating> teams = single;
  const std::vector<std::int64_t> scores = {1, 7, 1};
  UpdateRatings(single, scores);
  UpdateTeamRatings(teams, std::vector<std::size_t>{0, 1, 2}, scores);
  for (std::size_t i = 0; i < single.size(); ++i) {
    EXPECT_EQ(teams[i].mu, single[i].mu) << i;
    EXPECT_EQ(teams[i].sigma, single[i].sigma) << i;
  }

  std::vector<Rating> two(2);
  UpdateTeamRatings(two, std::vector<std::size_t>{0, 0}, std::vector<std::int64_t>{1, 0});
  UpdateTeamRatings(two, std::vector<std::size_t>{0, 2}, std::vector<std::int64_t>{1, 0});
  UpdateTeamRatings(two, std::vector<std::size_t>{0, 1}, std::vector<std::int64_t>{1});
  for (const Rating& r : two) {
    EXPECT_EQ(r.mu, 25.0);
    EXPECT_EQ(r.sigma, 25.0 / 3.0);
  }
}

TEST(UpdateRatings, AGameOfOnePlayerChangesNothingAndSigmaNeverFallsBelowKappa) {
  std::vector<Rating> one(1);
  UpdateRatings(one, std::vector<std::int64_t>{5});
  EXPECT_EQ(one[0].mu, 25.0);
  EXPECT_EQ(one[0].sigma, 25.0 / 3.0);

  // A huge κ caps every σ² at κ times the σ² before the game.
  RatingParameters p;
  p.kappa = 0.99;
  std::vector<Rating> two(2);
  UpdateRatings(two, std::vector<std::int64_t>{1, 0}, p);
  const double before = (25.0 / 3.0) * (25.0 / 3.0) + p.tau * p.tau;
  EXPECT_NEAR(two[0].sigma, std::sqrt(before * 0.99), 1e-12);
}

// The paper's update written out plainly in long double, with no care for
// overflow: the reference for the long run.
struct RefRating {
  long double mu = 25.0L;
  long double sigma = 25.0L / 3.0L;
};

void ReferenceUpdate(std::vector<RefRating>& r, const std::vector<std::int64_t>& score) {
  const long double beta = 25.0L / 6.0L;
  const long double tau = 25.0L / 300.0L;
  const std::size_t k = r.size();
  std::vector<long double> s2(k);
  long double c2 = 0;
  for (std::size_t i = 0; i < k; ++i) {
    s2[i] = r[i].sigma * r[i].sigma + tau * tau;
    c2 += s2[i] + beta * beta;
  }
  const long double c = std::sqrt(c2);
  std::vector<RefRating> next = r;
  for (std::size_t i = 0; i < k; ++i) {
    long double omega = 0;
    long double delta = 0;
    for (std::size_t q = 0; q < k; ++q) {
      if (score[q] < score[i]) continue;
      long double cq = 0;
      long double aq = 0;
      for (std::size_t s = 0; s < k; ++s) {
        if (score[s] <= score[q]) cq += std::exp(r[s].mu / c);
        if (score[s] == score[q]) aq += 1;
      }
      const long double p = std::exp(r[i].mu / c) / cq;
      omega += s2[i] / c / aq * ((q == i ? 1.0L : 0.0L) - p);
      delta += std::sqrt(s2[i]) / c * s2[i] / c2 / aq * p * (1 - p);
    }
    next[i].mu = r[i].mu + omega;
    next[i].sigma = std::sqrt(s2[i] * std::max(1 - delta, 0.0001L));
  }
  r = next;
}

TEST(UpdateRatings, StaysWithinAMillionthOfAPlainReferenceOverFortyThousandGames) {
  constexpr std::size_t kPlayers = 40;
  std::vector<Rating> fast(kPlayers);
  std::vector<RefRating> reference(kPlayers);
  std::mt19937 random(2011);
  for (int game = 0; game < 40000; ++game) {
    const std::size_t size = 2 + random() % 7;
    std::vector<std::size_t> who;
    while (who.size() < size) {
      const std::size_t p = random() % kPlayers;
      if (std::find(who.begin(), who.end(), p) == who.end()) who.push_back(p);
    }
    std::vector<std::int64_t> scores;
    std::vector<Rating> f;
    std::vector<RefRating> r;
    for (const std::size_t p : who) {
      // Skill grows with the player's number, so ratings spread far apart.
      scores.push_back(static_cast<std::int64_t>(random() % 5 + p / 4) - 2);
      f.push_back(fast[p]);
      r.push_back(reference[p]);
    }
    UpdateRatings(f, scores);
    ReferenceUpdate(r, scores);
    for (std::size_t i = 0; i < who.size(); ++i) {
      fast[who[i]] = f[i];
      reference[who[i]] = r[i];
    }
  }
  for (std::size_t p = 0; p < kPlayers; ++p) {
    EXPECT_NEAR(fast[p].mu, static_cast<double>(reference[p].mu), 1e-6) << p;
    EXPECT_NEAR(fast[p].sigma, static_cast<double>(reference[p].sigma), 1e-6) << p;
  }
  // The spread is real: the best and the worst are far apart.
  EXPECT_GT(fast[kPlayers - 1].mu - fast[0].mu, 10.0);
}

std::vector<LeaderboardRow> Board(const std::vector<GameOutline>& games, std::int64_t minGames = 0) {
  LeaderboardAccumulator accumulator;
  std::int32_t number = 0;
  for (const GameOutline& g : games) accumulator.Add(testing::FiguresOfOutline(g, ++number));
  std::vector<LeaderboardRow> rows = accumulator.Rows();
  RankRows(rows, minGames);
  return rows;
}

const LeaderboardRow* RowOf(const std::vector<LeaderboardRow>& rows, const std::string& name) {
  for (const LeaderboardRow& row : rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

struct RowFigures {
  std::int64_t games, kills, deaths, suicides, captures;
  std::optional<std::int64_t> kd;
  std::optional<int> weapon;
  bool operator==(const RowFigures&) const = default;
};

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
  EXPECT_EQ(names, (std::vector<std::string>{"C", "A", "B", "D", "a"}));
  EXPECT_EQ(ranks, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(rows[1].rating, rows[2].rating);
  EXPECT_EQ(rows[1].mu, rows[2].mu);
  // A player alone keeps the prior.
  EXPECT_EQ(rows[3].mu, 25.0);
  EXPECT_EQ(rows[3].sigma, 25.0 / 3.0);
  EXPECT_NEAR(rows[3].rating, 0.0, 1e-12);
}

// Equal up to the last bits of a double, or a little more: the names decide.
TEST(Leaderboard, RatingsWithinRoundingNoiseGoByName) {
  const auto row = [](const char* name, double rating) {
    LeaderboardRow r;
    r.name = name;
    r.rating = rating;
    return r;
  };
  const double x = 3.123456789;
  std::vector<LeaderboardRow> rows = {
      row("Cy", x), row("Al", std::nextafter(x, 0.0)), row("Bo", x + 4e-10),
      row("Zed", x + 1.0), row("Ann", x - 5e-10), row("Dee", x - 1e-6)};
  RankRows(rows);
  std::vector<std::string> names;
  for (const LeaderboardRow& r : rows) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Zed", "Al", "Ann", "Bo", "Cy", "Dee"}));
  EXPECT_EQ(rows.back().rank, 6);
}

TEST(Leaderboard, MinGamesDropsRowsBeforeTheyAreNumbered) {
  const std::vector<LeaderboardRow> rows =
      Board({{{"A", "B"}, {{"A", "B", kRailgun, 1}}, {}, {}},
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
    number = 0;
    for (const GameOutline& g : games) insights.Add(testing::FiguresOfOutline(g, ++number));
    const Insights expected = std::move(insights).Finish();
    const std::int64_t id = board.IdOf(name);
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
    if (a.bestGame && b.bestGame) {
      EXPECT_EQ(a.bestGame->game, b.bestGame->game) << name;
    }
    EXPECT_EQ(a.nemesis.has_value(), b.nemesis.has_value()) << name;
    if (a.nemesis && b.nemesis) {
      EXPECT_EQ(a.nemesis->name, b.nemesis->name) << name;
    }
    EXPECT_EQ(a.favouriteVictim.has_value(), b.favouriteVictim.has_value()) << name;
  }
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
  EXPECT_DOUBLE_EQ(detail.series.back().rating, board.Rows()[0].rating);
}

}  // namespace
}  // namespace fragtally
