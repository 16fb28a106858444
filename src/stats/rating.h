#pragma once
// The rating is Weng and Lin's Bayesian approximation ("A Bayesian
// Approximation Method for Online Ranking", JMLR 12, 2011), Plackett-Luce
// model: each player a μ and a σ, updated game by game.

#include <cstddef>
#include <cstdint>
#include <span>

namespace fragtally {

struct RatingParameters {
  double mu0 = 25.0;
  double sigma0 = 25.0 / 3.0;
  double beta = 25.0 / 6.0;
  double kappa = 0.0001;
  double tau = 25.0 / 300.0;
};

struct Rating {
  double mu = 25.0;
  double sigma = 25.0 / 3.0;

  // The conservative figure players are ranked by: μ − 3σ.
  double Conservative() const { return mu - 3.0 * sigma; }
};

// One game's update: ratings[i] belongs to the player whose score is
// scores[i]; a higher score ranks higher, equal scores tie. Fewer than two
// players: nothing changes (not even τ).
void UpdateRatings(std::span<Rating> ratings, std::span<const std::int64_t> scores,
                   const RatingParameters& parameters = {});

// One game of teams, the paper's team update: ratings[j] plays on team
// teamOf[j], and team t's score is teamScores[t] (higher ranks higher, equal
// scores tie). A team is as strong as the sum of its players' μ and as
// uncertain as the sum of their σ² (τ² added to each); its change in μ and
// its σ² factor are shared by its players in proportion to their σ². Fewer
// than two teams, a team without players or a team number out of range:
// nothing changes. Teams of one are UpdateRatings exactly.
void UpdateTeamRatings(std::span<Rating> ratings, std::span<const std::size_t> teamOf,
                       std::span<const std::int64_t> teamScores,
                       const RatingParameters& parameters = {});

// Ratings this close count as equal in the leaderboard's order.
inline constexpr double kRatingTie = 1e-9;

}  // namespace fragtally
