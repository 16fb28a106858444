#include "stats/rating.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace fragtally {

void UpdateTeamRatings(std::span<Rating> ratings, std::span<const std::size_t> teamOf,
                       std::span<const std::int64_t> teamScores,
                       const RatingParameters& parameters) {
  const std::size_t k = teamScores.size();
  if (k < 2 || teamOf.size() != ratings.size()) return;
  std::vector<std::size_t> members(k, 0);
  for (const std::size_t t : teamOf) {
    if (t >= k) return;
    ++members[t];
  }
  if (std::find(members.begin(), members.end(), std::size_t{0}) != members.end()) return;
  const double beta2 = parameters.beta * parameters.beta;
  const double tau2 = parameters.tau * parameters.tau;
  // Each player's σ² with τ² added, and each team's sums of μ and σ².
  std::vector<double> own(ratings.size());
  std::vector<double> teamMu(k, 0.0);
  std::vector<double> variance(k, 0.0);
  for (std::size_t j = 0; j < ratings.size(); ++j) {
    own[j] = ratings[j].sigma * ratings[j].sigma + tau2;
    teamMu[teamOf[j]] += ratings[j].mu;
    variance[teamOf[j]] += own[j];
  }
  double sum = 0;
  double highest = teamMu[0];
  for (std::size_t i = 0; i < k; ++i) {
    sum += variance[i] + beta2;
    highest = std::max(highest, teamMu[i]);
  }
  const double c = std::sqrt(sum);
  // exp(μ/c) only ever appears in ratios, so it is taken relative to the
  // highest μ: the same values, and no overflow for any rating.
  std::vector<double> strength(k);
  for (std::size_t i = 0; i < k; ++i) strength[i] = std::exp((teamMu[i] - highest) / c);
  // C_q: the strengths of every team ranked level with q or below;
  // A_q: how many teams share q's rank.
  std::vector<double> below(k, 0.0);
  std::vector<double> level(k, 0.0);
  for (std::size_t q = 0; q < k; ++q) {
    for (std::size_t s = 0; s < k; ++s) {
      if (teamScores[s] <= teamScores[q]) below[q] += strength[s];
      if (teamScores[s] == teamScores[q]) level[q] += 1.0;
    }
  }
  std::vector<double> omegas(k);
  std::vector<double> deltas(k);
  for (std::size_t i = 0; i < k; ++i) {
    double omega = 0;
    double delta = 0;
    for (std::size_t q = 0; q < k; ++q) {
      if (teamScores[q] < teamScores[i]) continue;  // only q ranked level with i or above
      const double p = strength[i] / below[q];
      omega += ((q == i ? 1.0 : 0.0) - p) / level[q];
      delta += p * (1.0 - p) / level[q];
    }
    const double gamma = std::sqrt(variance[i]) / c;
    omegas[i] = omega * (variance[i] / c);
    deltas[i] = delta * (gamma * variance[i] / (c * c));
  }
  // A team's change is shared by its players in proportion to their σ².
  for (std::size_t j = 0; j < ratings.size(); ++j) {
    const std::size_t t = teamOf[j];
    const double share = own[j] / variance[t];
    ratings[j].mu += share * omegas[t];
    ratings[j].sigma = std::sqrt(own[j] * std::max(1.0 - share * deltas[t], parameters.kappa));
  }
}

void UpdateRatings(std::span<Rating> ratings, std::span<const std::int64_t> scores,
                   const RatingParameters& parameters) {
  if (scores.size() != ratings.size()) return;
  std::vector<std::size_t> teamOf(ratings.size());
  for (std::size_t i = 0; i < teamOf.size(); ++i) teamOf[i] = i;
  UpdateTeamRatings(ratings, teamOf, scores, parameters);
}

}  // namespace fragtally
