// The Progress chart's points: every game up to a few hundred, buckets of a
// round number of games beyond, the game a click on a bucket chooses, and the
// round tick intervals.

#include "stats/game_buckets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stats/insight_games.h"

namespace fragtally {
namespace {

using testing::GameOutline;
using testing::KillOutline;

// Sets only the number, kills and deaths, the figures the tests below compare; the other fields
// keep PlayerGame's defaults.
PlayerGame Game(std::int32_t number, std::int64_t kills, std::int64_t deaths) {
  PlayerGame g;
  g.game = number;
  g.kills = kills;
  g.deaths = deaths;
  return g;
}

// Sizes run 1, 2, 5, 10, 20, 50 and so on, and a part-filled bucket counts as a whole point. 801
// games in twos would need 401 points, one above the limit of 400, so the size goes up to 5.
TEST(GameBucketsTest, BucketSizeIsTheSmallestRoundSizeThatFits) {
  struct Case {
    std::size_t games, maxPoints, size;
  };
  // No games still give size 1, so a size can be divided by. A limit of 0 points gives what a
  // limit of 1 would: 7 games need a single bucket, and 5 is too small for that.
  for (const Case& c : std::vector<Case>{{0, 400, 1},
                                         {400, 400, 1},
                                         {401, 400, 2},
                                         {800, 400, 2},
                                         {801, 400, 5},
                                         {2001, 400, 10},
                                         {49760, 400, 200},
                                         {100000, 400, 500},
                                         {7, 0, 10}}) {
    EXPECT_EQ(BucketSize(c.games, c.maxPoints), c.size) << c.games << " games, " << c.maxPoints;
  }
}

// A bucket of one game carries the moving K/D, not the game's own. Game 5 has no kills or deaths,
// yet its point is 200, from the 2 kills and 1 death up to there. The x is the game number, so the
// gaps between 3, 5 and 9 stay visible.
TEST(GameBucketsTest, FewGamesAreOnePointEachWithTheMovingKd) {
  const std::vector<PlayerGame> games{Game(3, 2, 1), Game(5, 0, 0), Game(9, 4, 3)};
  const ChartBuckets chart = BucketGames(games);
  EXPECT_EQ(chart.size, 1u);
  ASSERT_EQ(chart.buckets.size(), 3u);
  const std::vector<std::optional<std::int64_t>> moving = MovingKd(games);
  for (std::size_t i = 0; i < games.size(); ++i) {
    const GameBucket& b = chart.buckets[i];
    EXPECT_EQ(b.first, i);
    EXPECT_EQ(b.count, 1u);
    EXPECT_EQ(b.firstGame, games[i].game);
    EXPECT_EQ(b.lastGame, games[i].game);
    EXPECT_EQ(b.x, games[i].game);
    EXPECT_EQ(b.kills, static_cast<double>(games[i].kills));
    EXPECT_EQ(b.deaths, static_cast<double>(games[i].deaths));
    EXPECT_EQ(b.kd, moving[i]);
  }
}

// The range is given as indices, with the end left out: 12 to 20 makes 8 points. The window of the
// first point still reaches back to index 3, so zooming in doesn't change the curve. The bucket's
// first stays an index into the whole list.
TEST(GameBucketsTest, AZoomedRangeKeepsTheMovingKdOfTheGamesBeforeIt) {
  std::vector<PlayerGame> games;
  for (std::int32_t n = 1; n <= 30; ++n) games.push_back(Game(n, n % 4, n % 3));
  const std::vector<std::optional<std::int64_t>> moving = MovingKd(games);
  const ChartBuckets part = BucketGames(games, 12, 20);
  ASSERT_EQ(part.buckets.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(part.buckets[i].first, 12 + i);
    EXPECT_EQ(part.buckets[i].kd, moving[12 + i]) << i;
  }
  // A range that ends before it starts gives no buckets, and an end past the list is cut to it,
  // leaving indices 28 and 29.
  EXPECT_EQ(BucketGames(games, 5, 3).buckets.size(), 0u);
  EXPECT_EQ(BucketGames(games, 28, 99).buckets.size(), 2u);
}

// 100,000 games of which the player plays three in four: 75,000 points would
// be a wall; the chart gets 375 buckets of 200 games, each the means of its
// games, computed here the plain way from the games' numbers.
TEST(GameBucketsTest, ALargeArchiveIsMeansOfBucketsOfItsGames) {
  constexpr std::int32_t kGames = 100000;
  const auto kills = [](std::int32_t n) { return n % 7; };
  const auto deaths = [](std::int32_t n) { return n % 5; };
  // The first flag must be true, because games() is read below.
  InsightsAccumulator accumulator("P", InsightsDetail{true, false});
  for (std::int32_t n = 1; n <= kGames; ++n) {
    GameOutline outline;
    outline.players = {"Q", "R"};
    // Every fourth game goes in without P. It uses up a number but adds no row to P's games.
    if (n % 4 != 0) {
      outline.players.push_back("P");
      if (kills(n) > 0) outline.kills.push_back(KillOutline{"P", "Q", 7, kills(n)});
      if (deaths(n) > 0) outline.kills.push_back(KillOutline{"R", "P", 5, deaths(n)});
    }
    accumulator.Add(testing::FiguresOfOutline(outline, n));
  }
  const Insights insights = std::move(accumulator).Finish();
  ASSERT_EQ(insights.games().size(), 75000u);

  const ChartBuckets chart = BucketGames(insights.games());
  EXPECT_EQ(chart.size, 200u);
  ASSERT_EQ(chart.buckets.size(), 375u);

  // Buckets count the games P played, not the archive's numbers, so this maps an index to its
  // number: index 3 is game 5.
  std::vector<std::int32_t> played;
  for (std::int32_t n = 1; n <= kGames; ++n) {
    if (n % 4 != 0) played.push_back(n);
  }
  for (std::size_t b = 0; b < chart.buckets.size(); ++b) {
    const GameBucket& bucket = chart.buckets[b];
    std::int64_t k = 0;
    std::int64_t d = 0;
    for (std::size_t i = b * 200; i < (b + 1) * 200; ++i) {
      k += kills(played[i]);
      d += deaths(played[i]);
    }
    ASSERT_EQ(bucket.first, b * 200);
    ASSERT_EQ(bucket.count, 200u);
    ASSERT_EQ(bucket.firstGame, played[b * 200]);
    ASSERT_EQ(bucket.lastGame, played[b * 200 + 199]);
    // The middle of the first and last game numbers, where a half is kept: bucket 0 runs from game
    // 1 to game 266, so its x is 133.5.
    ASSERT_EQ(bucket.x, (played[b * 200] + played[b * 200 + 199]) / 2.0);
    ASSERT_DOUBLE_EQ(bucket.kills, static_cast<double>(k) / 200);
    ASSERT_DOUBLE_EQ(bucket.deaths, static_cast<double>(d) / 200);
    // With more than one game in a bucket the K/D comes from the bucket's own sums, not from the
    // moving window and not from a mean of the games' ratios.
    ASSERT_EQ(bucket.kd, KdHundredths(k, d)) << b;
  }
  EXPECT_EQ(chart.buckets.back().lastGame, 99999);

  // Zoomed in on 1,000 of them: buckets of 5; on 300: every game again.
  EXPECT_EQ(BucketGames(insights.games(), 1000, 2000).size, 5u);
  EXPECT_EQ(BucketGames(insights.games(), 1000, 1300).size, 1u);
}

// 11 games in at most 5 points: twos would need 6, so the size is 5 and the buckets hold 5, 5 and
// 1. The means divide by the games a bucket really holds, so the last one shows 11 kills and not
// 11 / 5.
TEST(GameBucketsTest, TheLastBucketHoldsTheGamesLeftOver) {
  std::vector<PlayerGame> games;
  for (std::int32_t n = 1; n <= 11; ++n) games.push_back(Game(n * 2, n, n == 11 ? 0 : 1));
  const ChartBuckets chart = BucketGames(games, 5);
  EXPECT_EQ(chart.size, 5u);
  ASSERT_EQ(chart.buckets.size(), 3u);
  const GameBucket& last = chart.buckets[2];
  EXPECT_EQ(last.count, 1u);
  EXPECT_EQ(last.firstGame, 22);
  EXPECT_EQ(last.kills, 11.0);
  EXPECT_EQ(last.kd, std::nullopt);        // no deaths in it
  EXPECT_EQ(chart.buckets[0].kills, 3.0);  // (1 + 2 + 3 + 4 + 5) / 5
  EXPECT_EQ(chart.buckets[0].kd, 300);
}

TEST(GameBucketsTest, AClickChoosesTheBucketsNearestGame) {
  // Games 10, 12, ..., 48 in buckets of 5: 10-18, 20-28, 30-38, 40-48.
  std::vector<PlayerGame> games;
  for (std::int32_t n = 10; n < 50; n += 2) games.push_back(Game(n, 1, 1));
  const ChartBuckets chart = BucketGames(games, 4);
  ASSERT_EQ(chart.size, 5u);
  struct Case {
    double x;
    std::int32_t bucketFirst;
    std::int32_t game;
  };
  // A click outside the chart goes to the first or last game. 19 is as far from 18 as from 20 and
  // goes to the earlier bucket, while 19.5 goes to the later one.
  for (const Case& c : std::vector<Case>{{0, 10, 10},
                                         {14.9, 10, 14},
                                         {15, 10, 14},  // a tie: the earlier
                                         {18.4, 10, 18},
                                         {19, 10, 18},  // between buckets: the nearer
                                         {19.5, 20, 20},
                                         {33.2, 30, 34},
                                         {1e9, 40, 48}}) {
    const GameBucket* bucket = BucketAt(chart, c.x);
    ASSERT_NE(bucket, nullptr);
    EXPECT_EQ(bucket->firstGame, c.bucketFirst) << c.x;
    // NearestGameOf returns an index into the list it is given, so that must be the list the
    // buckets were made from.
    EXPECT_EQ(games[NearestGameOf(games, *bucket, c.x)].game, c.game) << c.x;
  }
  // Without buckets there is nothing to choose and the result is null, which a caller has to check
  // before using it.
  EXPECT_EQ(BucketAt(ChartBuckets{}, 3), nullptr);
}

// The interval is the smallest of 1, 2 or 5 times a power of ten that covers the span in the given
// number of ticks, but not less than the minimum. 1234 over 8 ticks is 154.25 a tick, so 200; a
// span of 3 would give a fraction, and the minimum lifts it to 1.
TEST(GameBucketsTest, TickIntervalsAreRound) {
  struct Case {
    double span;
    int ticks;
    double minimum;
    double interval;
  };
  for (const Case& c : std::vector<Case>{{100000, 10, 1, 10000},
                                         {49760, 10, 1, 5000},
                                         {3, 10, 1, 1},
                                         {0.5, 10, 1, 1},
                                         {0, 10, 1, 1},
                                         {1234, 8, 1, 200},
                                         {7.5, 10, 0, 1}}) {
    EXPECT_EQ(RoundTickInterval(c.span, c.ticks, c.minimum), c.interval) << c.span;
  }
}

}  // namespace
}  // namespace fragtally
