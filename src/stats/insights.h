#pragma once
// Insights over the whole archive for one player: the player's figures game
// by game, the players met and what happened between them, and a lifetime
// profile. Display-free: the window's Progress page and fragtally-cli's
// progress, opponents and profile commands format what this computes.
//
// For the player P (names compared as exact bytes) and each game in which P
// plays:
//   kills    = P's kills over the 11 weapons (captures not included);
//   captures = P's captures;
//   suicides = P's 12 deaths that no other player caused;
//   deaths   = every player's kills of P (P's own included) plus suicides,
// so a kill line naming P twice counts as one kill and one death of P.
//
// The archive is fed one game at a time and never held: per game only a small
// row and the ids of its opponents are kept.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/game_figures.h"
#include "parse/roster.h"
#include "stats/name_ids.h"

namespace fragtally {

// The kill slots that count as kills: every weapon, captures excluded.
inline constexpr int kInsightWeapons = kCaptureSlot;
// The moving K/D takes the last this many games of the player.
inline constexpr std::size_t kMovingKdGames = 10;

// kills / deaths in hundredths, rounded from the exact fraction with halves
// away from zero (107 / 40 gives 268, 1 / 8 gives 13); none when deaths is 0.
std::optional<std::int64_t> KdHundredths(std::int64_t kills, std::int64_t deaths);
// One entry's sums in one game by the rules above: the entry at index entry
// of game.players is P. The insights, the leaderboard and the scoreboards
// all sum a game this way.
struct EntrySums {
  std::array<std::int64_t, kInsightWeapons> killsByWeapon{};
  std::int64_t kills = 0;
  std::int64_t deaths = 0;
  std::int64_t suicides = 0;
  std::int64_t captures = 0;
};
EntrySums SumsOfEntry(const GameFigures& game, std::size_t entry);

// The weapon with most kills, the first in slot order on a tie; none without
// kills.
std::optional<int> FavouriteWeapon(std::span<const std::int64_t, kInsightWeapons> killsByWeapon);

// The player's figures in one game.
struct PlayerGame {
  std::int32_t game = 0;     // the game's number in the archive, from 1
  std::int32_t players = 0;  // its number of players, the player included
  std::int64_t kills = 0;
  std::int64_t deaths = 0;
  std::int64_t suicides = 0;
  std::int64_t captures = 0;
  // Where the game's opponents lie in Insights' opponent ids.
  std::uint32_t firstOpponent = 0;
  std::uint32_t opponentCount = 0;

  bool operator==(const PlayerGame&) const = default;
};

// Another player met in the player's games.
struct Opponent {
  std::string name;
  std::int64_t games = 0;   // games shared with the player
  std::int64_t kills = 0;   // the player's kills of them
  std::int64_t deaths = 0;  // their kills of the player

  bool operator==(const Opponent&) const = default;
};

// The opponents' order: by kills + deaths, largest first, then by the name's
// bytes.
bool OpponentBefore(const Opponent& x, const Opponent& y);

// The lifetime profile. Each "best" is none when its count is 0 (or below)
// everywhere.
struct Profile {
  struct Weapon {
    int slot = 0;  // KillTally slot, 0 (Grapple) to 10 (Telefrags)
    std::int64_t kills = 0;
  };
  struct Game {
    std::int32_t game = 0;
    std::int64_t kills = 0;
  };
  struct Player {
    std::string name;
    std::int64_t count = 0;  // the nemesis' kills of the player, or the player's of the victim
  };

  std::int64_t games = 0;
  std::int64_t kills = 0;
  std::int64_t deaths = 0;
  std::int64_t suicides = 0;
  std::int64_t captures = 0;
  std::optional<std::int64_t> kd;         // of the sums, in hundredths
  std::optional<Weapon> favouriteWeapon;  // most kills; the first in slot order on a tie
  std::optional<Game> bestGame;           // most kills; the oldest on a tie
  std::optional<Player> nemesis;          // most deaths; the first in opponents order on a tie
  std::optional<Player> favouriteVictim;  // most kills; the first in opponents order on a tie
};

// Completes a profile whose sums (games to captures) and best game are
// filled: its K/D, favourite weapon (FavouriteWeapon of killsByWeapon),
// nemesis and favourite victim (of opponents, in their order).
void CompleteProfile(Profile& profile, std::span<const std::int64_t, kInsightWeapons> killsByWeapon,
                     std::span<const Opponent> opponents);

// What the accumulator found.
class Insights {
 public:
  const std::string& player() const { return player_; }
  // The player's games in archive order (none when not kept).
  const std::vector<PlayerGame>& games() const { return games_; }
  // Every other player met, by kills + deaths, largest first, then by the
  // name's bytes.
  const std::vector<Opponent>& opponents() const { return opponents_; }
  // The player's kills by weapon summed over every game, KillTally slots 0 to 10.
  const std::array<std::int64_t, kInsightWeapons>& killsByWeapon() const { return killsByWeapon_; }
  const Profile& profile() const { return profile_; }

  // The opponents of one of games(), as indices into opponents(), in the
  // game's name order (none when not kept).
  std::span<const std::uint32_t> OpponentsOf(const PlayerGame& game) const;
  // The player's games shared with the opponent of that name, in archive
  // order; none for a name never met (or when the games' opponents were not kept).
  std::vector<PlayerGame> GamesWith(std::string_view name) const;

 private:
  friend class InsightsAccumulator;
  std::string player_;
  std::vector<PlayerGame> games_;
  std::vector<std::uint32_t> gameOpponents_;
  std::vector<Opponent> opponents_;
  std::array<std::int64_t, kInsightWeapons> killsByWeapon_{};
  Profile profile_;
};

// What the accumulator keeps beyond the profile's sums, best game and kills
// by weapon, which it always gathers: the per-game rows (games()) and, for
// each, its opponents (OpponentsOf, GamesWith); and the opponents themselves
// (opponents(), and the profile's nemesis and favourite victim), a name
// looked up for every other player of every game. Over 100,000 games these
// take a few megabytes, or a good part of the walk's time, that a caller
// without a use for them need not pay for.
struct InsightsDetail {
  bool games = true;
  bool gameOpponents = true;  // only with games and opponents
  bool opponents = true;
};

// Fed the archive's games in order, one at a time.
class InsightsAccumulator {
 public:
  explicit InsightsAccumulator(std::string player, InsightsDetail detail = {});

  // Takes in one game; games without the player only pass by. When a name
  // appears more than once in a game, its first entry is the player.
  void Add(const GameFigures& game);
  // The results; the accumulator is spent.
  Insights Finish() &&;

 private:
  Insights result_;
  InsightsDetail detail_;
  // The player's name (id 0), then the opponents' names: opponent i of
  // result_.opponents_, whose names are filled in by Finish, is id i + 1.
  NameIds opponentIds_;
};

// The moving K/D of games (in their order): for each game, the sum of kills
// over the sum of deaths of the last `window` games up to it (fewer at the
// start); none while that sum of deaths is 0.
std::vector<std::optional<std::int64_t>> MovingKd(std::span<const PlayerGame> games,
                                                  std::size_t window = kMovingKdGames);

}  // namespace fragtally
