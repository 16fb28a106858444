#pragma once
// The figures of the store as typed values: one stored game, and one
// player's lifetime totals. Everything that shows or reports figures (the
// window's grids, fragtally-cli's outputs, the insights) formats them from
// here; nothing turns text back into numbers.

#include <cstdint>
#include <string>
#include <vector>

#include "parse/roster.h"

namespace fragtally {

// What one player did to one other player (or to itself) in a game.
struct VictimFigures {
  std::int32_t count = 0;   // kills of that player
  KillTally byWeapon = {};  // the same kills by weapon (slot 11, captures, stays 0)

  bool operator==(const VictimFigures&) const = default;
};

// One player of a stored game.
struct PlayerFigures {
  std::string name;            // the name's bytes, at most 63, as stored
  KillTally kills = {};        // kills by weapon; slot kCaptureSlot counts flag captures
  SuicideTally suicides = {};  // deaths no other player caused, storage order
  // victims[i]: this player's kills of the game's player i (players' order,
  // this player included).
  std::vector<VictimFigures> victims;

  bool operator==(const PlayerFigures&) const = default;
};

// One stored game: its number in the archive (from 1) and its players in
// name order, as the archive holds them.
struct GameFigures {
  std::int32_t number = 0;
  std::vector<PlayerFigures> players;

  bool operator==(const GameFigures&) const = default;
};

// One player's lifetime sums, as totals.dat holds them.
struct TotalsFigures {
  KillTally kills = {};
  SuicideTally deaths = {};

  bool operator==(const TotalsFigures&) const = default;
};

// The figures of a roster (a tree or a chain), players in name order.
GameFigures FiguresOf(const PlayerRecord* roster, std::int32_t number);

}  // namespace fragtally
