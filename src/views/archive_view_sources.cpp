// Kept apart from the views so that a program or test that hands in its own
// sources does not need the statistics store.

#include "files/archive.h"
#include "files/game_figures.h"
#include "files/store.h"
#include "files/totals.h"
#include "views/statistics_views.h"

namespace fragtally {

ViewSources ArchiveViewSources() {
  return ViewSources{
      [](std::int32_t n) -> std::optional<GameFigures> {
        GameRoster roster;
        if (!ReadGame(n, roster)) return std::nullopt;
        GameFigures game = FiguresOf(roster.root, n);
        FreeRoster(roster);
        return game;
      },
      [] {
        TotalsFigures totals;
        ReadTotals(totals.kills, totals.deaths);
        return totals;
      },
      {},
  };
}

ViewSources ArchiveViewSources(Store& store) {
  return ViewSources{
      [&store](std::int32_t n) { return store.ReadGameFigures(n); },
      [&store] { return store.ReadTotals(); },
      [&store](const GameFigures& game) {
        Result<GameFacts> facts = store.ReadGameFacts(game);
        return facts.ok() ? std::move(*facts) : GameFacts{};
      },
  };
}

}  // namespace fragtally
