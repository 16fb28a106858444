#pragma once
// A player's lifetime kills and deaths summed from the games themselves, as
// totals.dat sums them: every record of the exact name (a name may stand
// more than once in a game), each counter with 32-bit wrap-around as the
// stored 32-bit counters add up; only a damaged archive gets that far, and it
// must not make the sum undefined.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/game_figures.h"
#include "parse/roster.h"

namespace fragtally {

inline void AddLifetimeFigures(const GameFigures& game, std::string_view name, KillTally& kills,
                               SuicideTally& deaths) {
  const auto add = [](std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
  };
  for (const PlayerFigures& p : game.players) {
    if (p.name != name) continue;
    for (std::size_t s = 0; s < kills.size(); ++s) {
      kills[s] = add(kills[s], p.kills[s]);
      deaths[s] = add(deaths[s], p.suicides[s]);
    }
  }
}

}  // namespace fragtally
