// Kept apart from the views so that a program or test that hands in its own
// sources does not need the statistics store.

#include "files/archive.h"
#include "files/totals.h"
#include "views/statistics_views.h"

namespace fragtally {

ViewSources ArchiveViewSources() {
  return ViewSources{
      [](std::int32_t n, GameRoster& roster) { return ReadGame(n, roster); },
      [](KillTally& kills, SuicideTally& deaths) { ReadTotals(kills, deaths); },
  };
}

}  // namespace fragtally
