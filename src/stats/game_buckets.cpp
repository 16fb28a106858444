/*
 * Reduces a player's games to a bounded number of chart points and maps positions on the chart's
 * axis back to them. BucketGames asks BucketSize how many games share a point, then builds the
 * buckets; BucketAt finds the bucket for an axis position and NearestGameOf the game within it.
 * Both lookups are binary searches, so games and buckets must be in ascending order of game
 * number.
 */
#include "stats/game_buckets.h"

#include <algorithm>
#include <cmath>

namespace fragtally {

// Tries sizes in rising order and takes the first whose rounded-up bucket count fits: 1000 games
// in at most 400 points fail with 1 and 2 (1000 and 500 buckets) and fit with 5 (200). Raising a
// limit of 0 to 1 lets the loop end, as a size of at least count makes one bucket.
std::size_t BucketSize(std::size_t count, std::size_t maxPoints) {
  if (maxPoints == 0) maxPoints = 1;
  std::size_t size = 1;
  for (std::size_t decade = 1;; decade *= 10) {
    for (const std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
      size = step * decade;
      if ((count + size - 1) / size <= maxPoints) return size;
    }
  }
}

ChartBuckets BucketGames(std::span<const PlayerGame> games, std::size_t from, std::size_t to,
                         std::size_t maxPoints) {
  ChartBuckets chart;
  to = std::min(to, games.size());
  if (from >= to) return chart;
  chart.size = BucketSize(to - from, maxPoints);
  if (chart.size == 1) {
    // The moving K/D of the window before from is part of the first point's.
    const std::size_t lookBack = from >= kMovingKdGames ? from - (kMovingKdGames - 1) : 0;
    // The values start at lookBack, not at from, hence the index i - lookBack below. Near the
    // start of the games lookBack is 0 and the first windows are shorter.
    const std::vector<std::optional<std::int64_t>> moving =
        MovingKd(games.subspan(lookBack, to - lookBack));
    chart.buckets.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
      const PlayerGame& g = games[i];
      chart.buckets.push_back(GameBucket{i, 1, g.game, g.game, static_cast<double>(g.game),
                                         static_cast<double>(g.kills),
                                         static_cast<double>(g.deaths), moving[i - lookBack]});
    }
    return chart;
  }
  chart.buckets.reserve((to - from + chart.size - 1) / chart.size);
  for (std::size_t first = from; first < to; first += chart.size) {
    const std::size_t last = std::min(first + chart.size, to) - 1;
    std::int64_t kills = 0;
    std::int64_t deaths = 0;
    for (std::size_t i = first; i <= last; ++i) {
      kills += games[i].kills;
      deaths += games[i].deaths;
    }
    // The bucket's real number of games, so a short last bucket keeps a true mean: 1003 games in
    // fives end with one of 3.
    const auto n = static_cast<double>(last - first + 1);
    chart.buckets.push_back(GameBucket{
        first, last - first + 1, games[first].game, games[last].game,
        (static_cast<double>(games[first].game) + static_cast<double>(games[last].game)) / 2,
        static_cast<double>(kills) / n, static_cast<double>(deaths) / n,
        KdHundredths(kills, deaths)});
  }
  return chart;
}

// The bucket must hold at least one game and come from this same span, as its first is used as an
// index. Between games 10 and 14, an x of 12 is a tie and gives 10.
std::size_t NearestGameOf(std::span<const PlayerGame> games, const GameBucket& bucket, double x) {
  const auto begin = games.begin() + static_cast<std::ptrdiff_t>(bucket.first);
  const auto end = begin + static_cast<std::ptrdiff_t>(bucket.count);
  const auto after =
      std::lower_bound(begin, end, x, [](const PlayerGame& g, double v) { return g.game < v; });
  auto nearest = after;
  if (after == end) {
    nearest = std::prev(end);
  } else if (after != begin) {
    const auto before = std::prev(after);
    if (x - before->game <= after->game - x) nearest = before;
  }
  return static_cast<std::size_t>(nearest - games.begin());
}

// Searches by last game, so the hit is the first bucket not wholly before x. With buckets 1 to 5
// and 9 to 12, an x of 6 is 1 from the first and 3 from the second, giving the first. The pointer
// refers into chart and lasts only as long as its buckets do.
const GameBucket* BucketAt(const ChartBuckets& chart, double x) {
  const std::vector<GameBucket>& b = chart.buckets;
  if (b.empty()) return nullptr;
  const auto after = std::lower_bound(b.begin(), b.end(), x,
                                      [](const GameBucket& g, double v) { return g.lastGame < v; });
  if (after == b.end()) return &b.back();
  if (after == b.begin() || x >= after->firstGame) return &*after;
  const auto before = std::prev(after);
  return x - before->lastGame <= after->firstGame - x ? &*before : &*after;
}

// A span of 90 with 8 ticks needs at least 11.25, so 10 fails and 20 is returned. The negated test
// also catches a NaN span.
double RoundTickInterval(double span, int maxTicks, double minimum) {
  if (!(span > 0) || maxTicks < 1) return std::max(minimum, 1.0);
  const double rough = span / maxTicks;
  // Each decade from its own exponent: multiplying 0.1 by 10 need not give 1.
  for (int exponent = static_cast<int>(std::floor(std::log10(rough)));; ++exponent) {
    const double decade = std::pow(10.0, exponent);
    for (const double step : {1.0, 2.0, 5.0}) {
      const double interval = step * decade;
      if (interval >= rough && interval >= minimum) return interval;
    }
  }
}

}  // namespace fragtally
