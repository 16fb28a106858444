#pragma once
// Small games for the archive tests, and an encoder of reference bytes written
// straight from the file layout, independent of the archive's own code.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parse/roster.h"

namespace fragtally::testing {

// Little-endian bytes of a 32-bit counter.
inline std::string Le32(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(bits >> (8 * i));
  return out;
}

inline std::string TallyBytes(const KillTally& tally) {
  std::string out;
  for (const std::int32_t counter : tally) out += Le32(counter);
  return out;
}

inline std::string NameBytes(std::string_view name) {
  std::string out(name);
  out.resize(64, '\0');
  return out;
}

// A completed game of the given players (names in any order) whose counters
// all differ, derived from seed, so that a counter stored in the wrong place
// shows.
inline GameRoster MakeGame(const std::vector<std::string>& names, std::int32_t seed) {
  GameRoster game;
  for (const auto& name : names) AddPlayer(game.root, name);
  CompleteRoster(game.root);
  std::int32_t p = 0;
  WalkInOrder(game.root, [&](PlayerRecord& player) {
    const std::int32_t base = seed * 100000 + p * 1000;
    for (std::size_t s = 0; s < player.kills.size(); ++s) {
      const auto slot = static_cast<std::int32_t>(s);
      player.kills[s] = base + 1 + slot;
      player.suicides[s] = base + 50 + slot;
    }
    std::int32_t v = 0;
    WalkInOrder(player.victims, [&](VictimRecord& victim) {
      victim.count = base + 100 + v * 20;
      for (std::size_t s = 0; s < victim.byWeapon.size(); ++s) {
        victim.byWeapon[s] = base + 101 + v * 20 + static_cast<std::int32_t>(s);
      }
      ++v;
    });
    ++p;
  });
  return game;
}

inline std::int32_t PlayerCount(const GameRoster& game) {
  std::int32_t n = 0;
  WalkInOrder(game.root, [&](const PlayerRecord&) { ++n; });
  return n;
}

// The game block for a game, straight from the layout: n, then per player in
// name order its name field, kills, suicides and one victim block per player.
inline std::string ReferenceBlock(const GameRoster& game) {
  std::string out = Le32(PlayerCount(game));
  WalkInOrder(game.root, [&](const PlayerRecord& player) {
    out += NameBytes(FieldName(player.name));
    out += TallyBytes(player.kills);
    out += TallyBytes(player.suicides);
    WalkInOrder(player.victims, [&](const VictimRecord& victim) {
      out += Le32(victim.count);
      out += TallyBytes(victim.byWeapon);
    });
  });
  return out;
}

// A whole archive of these games.
inline std::string ReferenceArchive(const std::vector<const GameRoster*>& games) {
  std::string out = Le32(static_cast<std::int32_t>(games.size()));
  for (const GameRoster* game : games) out += ReferenceBlock(*game);
  return out;
}

// What a game read back from the archive must hold: everything but the
// victim names, which the file does not store.
struct PlayerView {
  std::string name;
  KillTally kills{};
  SuicideTally suicides{};
  std::vector<std::int32_t> victim_counts;
  std::vector<KillTally> victim_weapons;
  bool operator==(const PlayerView&) const = default;
};

inline std::vector<PlayerView> View(const GameRoster& game) {
  std::vector<PlayerView> players;
  WalkInOrder(game.root, [&](const PlayerRecord& player) {
    PlayerView view{std::string(FieldName(player.name)), player.kills, player.suicides, {}, {}};
    WalkInOrder(player.victims, [&](const VictimRecord& victim) {
      view.victim_counts.push_back(victim.count);
      view.victim_weapons.push_back(victim.byWeapon);
    });
    players.push_back(std::move(view));
  });
  return players;
}

}  // namespace fragtally::testing
