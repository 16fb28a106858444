#pragma once
// Games for the insight tests, written as what happened in them: who killed
// whom with which weapon, who died by their own hand, who captured a flag.
// Turned into the typed figures of a stored game, or appended to games.dat.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "files/archive.h"
#include "files/game_figures.h"
#include "parse/roster.h"

namespace fragtally::testing {

struct KillSpec {
  std::string killer;
  std::string victim;
  int slot = 7;  // Railgun
  std::int32_t times = 1;
};

struct DeathSpec {
  std::string player;
  int slot = 4;  // Fell
  std::int32_t times = 1;
};

struct GameSpec {
  std::vector<std::string> players;  // any order
  std::vector<KillSpec> kills;
  std::vector<DeathSpec> suicides;
  std::vector<std::string> captures;  // one capture per entry
};

inline GameFigures FiguresOfSpec(const GameSpec& spec, std::int32_t number) {
  std::vector<std::string> names = spec.players;
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareNames(a, b) < 0; });
  GameFigures game;
  game.number = number;
  for (const std::string& name : names) {
    PlayerFigures& player = game.players.emplace_back();
    player.name = name;
    player.victims.resize(names.size());
  }
  const auto at = [&](const std::string& name) -> std::size_t {
    const auto found = std::find(names.begin(), names.end(), name);
    EXPECT_NE(found, names.end()) << name << " is not a player of the game";
    return static_cast<std::size_t>(found - names.begin());
  };
  for (const KillSpec& kill : spec.kills) {
    PlayerFigures& killer = game.players[at(kill.killer)];
    const auto slot = static_cast<std::size_t>(kill.slot);
    killer.kills[slot] += kill.times;
    VictimFigures& victim = killer.victims[at(kill.victim)];
    victim.count += kill.times;
    victim.byWeapon[slot] += kill.times;
  }
  for (const DeathSpec& death : spec.suicides) {
    game.players[at(death.player)].suicides[static_cast<std::size_t>(death.slot)] += death.times;
  }
  for (const std::string& name : spec.captures) game.players[at(name)].kills[kCaptureSlot] += 1;
  return game;
}

// The game as ReadGame hands it over: players chained in name order, each
// with its victim entries chained in the same order.
inline GameRoster RosterOf(const GameFigures& game) {
  GameRoster roster;
  PlayerRecord** nextPlayer = &roster.root;
  for (const PlayerFigures& figures : game.players) {
    auto* player = new PlayerRecord;
    *nextPlayer = player;
    nextPlayer = &player->right;
    SetFieldName(player->name, figures.name);
    player->kills = figures.kills;
    player->suicides = figures.suicides;
    VictimRecord** nextVictim = &player->victims;
    for (const VictimFigures& v : figures.victims) {
      auto* victim = new VictimRecord;
      *nextVictim = victim;
      nextVictim = &victim->right;
      victim->count = v.count;
      victim->byWeapon = v.byWeapon;
    }
  }
  return roster;
}

// Appends the games to games.dat in the current directory.
inline void StoreSpecs(const std::vector<GameSpec>& specs) {
  for (const GameSpec& spec : specs) {
    const GameFigures figures = FiguresOfSpec(spec, 0);
    const GameRoster roster = RosterOf(figures);
    ASSERT_TRUE(AppendGame(roster.root, static_cast<std::int32_t>(figures.players.size())).ok());
  }
}

}  // namespace fragtally::testing
