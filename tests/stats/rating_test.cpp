// The Weng-Lin Plackett-Luce update on cases worked by hand, the team update,
// and its stability over a long archive against a plain long-double reference.
#include "stats/rating.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace fragtally {
namespace {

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
      {"two, first wins",
       {3, 1},
       {27.635389493140497, 22.364610506859503},
       {8.065901413543681, 8.065901413543681}},
      {"two, second wins",
       {-1, 0},
       {22.364610506859503, 27.635389493140497},
       {8.065901413543681, 8.065901413543681}},
      {"two tied", {4, 4}, {25.0, 25.0}, {8.065901413543681, 8.065901413543681}},
      {"three in order",
       {9, 5, 0},
       {27.869048680749426, 25.717262170187357, 21.413689149063217},
       {8.205243377397995, 8.058224222802378, 8.058224222802378}},
      {"three, two tied on top",
       {5, 5, 1},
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
      {"two against two, red wins",
       {prior, prior, prior, prior},
       {0, 0, 1, 1},
       {10, 5},
       {26.9642946218031, 26.9642946218031, 23.0357053781969, 23.0357053781969},
       {8.17796260438999, 8.17796260438999, 8.17796260438999, 8.17796260438999}},
      {"two against two, a draw",
       {prior, prior, prior, prior},
       {0, 1, 0, 1},
       {3, 3},
       {25.0, 25.0, 25.0, 25.0},
       {8.17796260438999, 8.17796260438999, 8.17796260438999, 8.17796260438999}},
      {"one against two, the one wins",
       {prior, prior, prior},
       {0, 1, 1},
       {2, 1},
       {28.7084919761971, 21.2915080238029, 21.2915080238029},
       {8.24453589100682, 8.20729816856977, 8.20729816856977}},
      {"uneven players, blue wins",
       {{30.0, 4.0}, {20.0, 8.0}, {25.0, 6.0}},
       {0, 0, 1},
       {0, 4},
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

}  // namespace
}  // namespace fragtally
