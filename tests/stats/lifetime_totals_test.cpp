#include "stats/lifetime_totals.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>

#include "support/tally_slots.h"

namespace fragtally {
namespace {

namespace slots = testing::slots;

PlayerFigures Record(const char* name, std::size_t killSlot, std::int32_t kills,
                     std::size_t deathSlot, std::int32_t deaths) {
  PlayerFigures p;
  p.name = name;
  p.kills[killSlot] = kills;
  p.suicides[deathSlot] = deaths;
  return p;
}

// Every record of the exact name counts, another name (or the same name in
// other colours) none, and a counter past 2^31 wraps as the stored 32-bit
// counters do instead of overflowing.
TEST(LifetimeFigures, SumEveryRecordOfTheExactNameWithWrapAround) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  GameFigures game;
  game.players = {Record("Player", slots::kRailgun, 3, slots::kFell, 1),
                  Record("^1Player", slots::kRailgun, 100, slots::kFell, 100),
                  Record("Player", slots::kRailgun, kMax, slots::kLaser, 2),
                  Record("Other", slots::kRockets, 5, slots::kFell, 5)};
  KillTally kills{};
  SuicideTally deaths{};
  kills[slots::kCaptures] = 4;
  AddLifetimeFigures(game, "Player", kills, deaths);
  EXPECT_EQ(kills[slots::kRailgun], std::numeric_limits<std::int32_t>::min() + 2);
  EXPECT_EQ(kills[slots::kRockets], 0);
  EXPECT_EQ(kills[slots::kCaptures], 4);
  EXPECT_EQ(deaths[slots::kFell], 1);
  EXPECT_EQ(deaths[slots::kLaser], 2);

  AddLifetimeFigures(game, "Nobody", kills, deaths);
  EXPECT_EQ(deaths[slots::kFell], 1);
}

}  // namespace
}  // namespace fragtally
