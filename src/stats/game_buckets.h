#pragma once
// The points of the Progress chart. Up to a few hundred games each game is a
// point; beyond that the games are taken in buckets of a round number of
// consecutive games of the player, each drawn as one point: the mean kills
// and deaths of its games and the K/D of their sums. A chart of 100,000 games
// then reads as a trend instead of a wall of lines, and the bucket size is
// said in the legend.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stats/insights.h"

namespace fragtally {

// Above this many games the chart draws buckets.
inline constexpr std::size_t kMaxChartPoints = 400;

// Consecutive games of the player drawn as one point.
struct GameBucket {
  std::size_t first = 0;       // index of its first game in the games handed in
  std::size_t count = 0;       // its number of games, at least 1
  std::int32_t firstGame = 0;  // archive numbers of its first and last game
  std::int32_t lastGame = 0;
  double x = 0;       // where it stands on the game axis: between its first and last game
  double kills = 0;   // mean kills per game
  double deaths = 0;  // mean deaths per game
  // In hundredths: with one game per bucket the moving K/D of the last
  // kMovingKdGames games (MovingKd), else the K/D of the bucket's sums; none
  // where those deaths are 0.
  std::optional<std::int64_t> kd;
};

struct ChartBuckets {
  std::size_t size = 1;  // games per bucket (the last may hold fewer); 1: every game a point
  std::vector<GameBucket> buckets;
};

// The smallest of 1, 2, 5, 10, 20, 50, ... that makes at most maxPoints
// buckets of count games.
std::size_t BucketSize(std::size_t count, std::size_t maxPoints = kMaxChartPoints);

// The points for games[from, to) of games (in archive order). The moving K/D
// of single games looks back before from, as it does on the whole chart.
ChartBuckets BucketGames(std::span<const PlayerGame> games, std::size_t from, std::size_t to,
                         std::size_t maxPoints = kMaxChartPoints);
inline ChartBuckets BucketGames(std::span<const PlayerGame> games,
                                std::size_t maxPoints = kMaxChartPoints) {
  return BucketGames(games, 0, games.size(), maxPoints);
}

// The index in games of the game of bucket nearest to the game number x (the
// earlier one on a tie).
std::size_t NearestGameOf(std::span<const PlayerGame> games, const GameBucket& bucket, double x);

// The bucket of buckets nearest to x: the one whose games span x, else the
// nearer neighbour. None when there are no buckets.
const GameBucket* BucketAt(const ChartBuckets& buckets, double x);

// A tick interval for an axis over span units, about maxTicks ticks: 1, 2 or 5
// times a power of ten, at least minimum.
double RoundTickInterval(double span, int maxTicks, double minimum);

}  // namespace fragtally
