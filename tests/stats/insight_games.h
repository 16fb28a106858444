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

struct KillOutline {
  std::string killer;
  std::string victim;
  int slot = 7;  // Railgun
  std::int32_t times = 1;
};

struct DeathOutline {
  std::string player;
  int slot = 4;  // Fell
  std::int32_t times = 1;
};

struct GameOutline {
  std::vector<std::string> players;  // any order
  std::vector<KillOutline> kills;
  std::vector<DeathOutline> suicides;
  std::vector<std::string> captures;  // one capture per entry
};

inline GameFigures FiguresOfOutline(const GameOutline& outline, std::int32_t number) {
  std::vector<std::string> names = outline.players;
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
  for (const KillOutline& kill : outline.kills) {
    PlayerFigures& killer = game.players[at(kill.killer)];
    const auto slot = static_cast<std::size_t>(kill.slot);
    killer.kills[slot] += kill.times;
    VictimFigures& victim = killer.victims[at(kill.victim)];
    victim.count += kill.times;
    victim.byWeapon[slot] += kill.times;
  }
  for (const DeathOutline& death : outline.suicides) {
    game.players[at(death.player)].suicides[static_cast<std::size_t>(death.slot)] += death.times;
  }
  for (const std::string& name : outline.captures) game.players[at(name)].kills[kCaptureSlot] += 1;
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
inline void StoreOutlines(const std::vector<GameOutline>& outlines) {
  for (const GameOutline& outline : outlines) {
    const GameFigures figures = FiguresOfOutline(outline, 0);
    const GameRoster roster = RosterOf(figures);
    ASSERT_TRUE(AppendGame(roster.root, static_cast<std::int32_t>(figures.players.size())).ok());
  }
}

}  // namespace fragtally::testing
