#pragma once
// Games for the view tests, built as ReadGame hands them over: players
// chained through `right` in ascending name order, each with one unnamed
// victim entry per player. Every figure is derived from the player's and the
// victim's position, so that a figure in the wrong cell shows.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/game_figures.h"
#include "parse/roster.h"
#include "views/statistics_views.h"

namespace fragtally::testing {

// Player i (from 0) has kills slot s = 100 i + s + 1 and suicides slot s =
// 100 i + 20 + s; its victim entry v counts 10 i + v + 1 kills, slot s of them
// by weapon being 1000 i + 100 v + s + 1 (slot 11 zero).
inline std::int32_t KillFigure(int i, int s) { return 100 * i + s + 1; }
inline std::int32_t SuicideFigure(int i, int s) { return 100 * i + 20 + s; }
inline std::int32_t VictimCount(int i, int v) { return 10 * i + v + 1; }
inline std::int32_t WeaponFigure(int i, int v, int s) { return 1000 * i + 100 * v + s + 1; }

inline void BuildGame(const std::vector<std::string>& names, GameRoster& roster) {
  PlayerRecord** playerLink = &roster.root;
  const int n = static_cast<int>(names.size());
  for (int i = 0; i < n; ++i) {
    auto* p = new PlayerRecord;
    SetFieldName(p->name, names[static_cast<std::size_t>(i)]);
    for (int s = 0; s < kTallySlots; ++s) {
      p->kills[static_cast<std::size_t>(s)] = KillFigure(i, s);
      p->suicides[static_cast<std::size_t>(s)] = SuicideFigure(i, s);
    }
    VictimRecord** victimLink = &p->victims;
    for (int v = 0; v < n; ++v) {
      auto* victim = new VictimRecord;
      victim->count = VictimCount(i, v);
      for (int s = 0; s < kTallySlots - 1; ++s) {
        victim->byWeapon[static_cast<std::size_t>(s)] = WeaponFigure(i, v, s);
      }
      *victimLink = victim;
      victimLink = &victim->right;
    }
    *playerLink = p;
    playerLink = &p->right;
  }
}

// An archive in memory: game numbers to the names of their players, and
// lifetime totals.
struct FakeStore {
  std::map<std::int32_t, std::vector<std::string>> games;
  KillTally totalKills{};
  SuicideTally totalSuicides{};
  // The facts of games by number; none for the others.
  std::map<std::int32_t, GameFacts> facts;
  int readGameCalls = 0;

  ViewSources Sources() {
    return ViewSources{
        [this](std::int32_t n) -> std::optional<GameFigures> {
          ++readGameCalls;
          const auto it = games.find(n);
          if (it == games.end()) return std::nullopt;
          GameRoster roster;
          BuildGame(it->second, roster);
          return FiguresOf(roster.root, n);
        },
        [this] {
          return TotalsFigures{totalKills, totalSuicides};
        },
        [this](const GameFigures& game) {
          const auto it = facts.find(game.number);
          return it == facts.end() ? GameFacts{} : it->second;
        },
    };
  }
};

}  // namespace fragtally::testing
