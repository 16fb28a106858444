#pragma once
// What a log says about one game besides its kills: where it was played and
// how, who was on which team, bot or human, each player's key and score, and
// the kills of team mates. Every fact may be unknown: a client's console
// says little, and a log written before a fact was kept says nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fragtally {

enum class GameSource : std::uint8_t { kUnknown = 0, kClientLog = 1, kServerLog = 2 };

// The game's values of a player's `t`: 0 free, 1 red, 2 blue, 3 spectator.
enum class Team : std::uint8_t { kFree = 0, kRed = 1, kBlue = 2, kSpectator = 3 };

// "free", "red", "blue", "spectator".
std::string_view TeamName(Team team);
// "client", "server", or empty when unknown.
std::string_view SourceName(GameSource source);

struct PlayerFacts {
  std::optional<Team> team;  // at the game's end
  std::optional<bool> bot;
  std::optional<std::string> key;  // never empty when present
  std::optional<std::int32_t> score;
  std::optional<std::int32_t> teamKills;  // unknown where the log cannot tell teams
  bool operator==(const PlayerFacts&) const = default;
};

// Whether a g_gametype is played in teams (3 and above: team deathmatch,
// capture the flag and the mods' team games): team kills are counted and the
// leaderboard rates two teams only there.
inline bool IsTeamGametype(const std::optional<std::int32_t>& gametype) {
  return gametype && *gametype >= 3;
}

struct GameFacts {
  GameSource source = GameSource::kUnknown;
  std::string log;                       // the log's file name, without its folder
  std::optional<std::int64_t> storedAt;  // seconds since 1970-01-01 00:00 UTC
  std::string playedAt;                  // as the log gives it; empty when unknown
  std::string map;
  std::optional<std::int32_t> gametype;
  std::string hostname;
  std::string exit;  // the "Exit:" text; empty when none
  std::optional<std::int32_t> redScore;
  std::optional<std::int32_t> blueScore;
  // In the archive's player order (names ascending), one per player, or
  // empty when nothing is known of the players.
  std::vector<PlayerFacts> players;
  bool operator==(const GameFacts&) const = default;

  // Whether nothing at all is known (a game stored before facts were kept).
  bool empty() const { return *this == GameFacts{}; }
};

// "2003-04-09 21:16:16" from OSP's "ServerTime:" text, whose first field is
// the server's local time as YYYYMMDDHHMMSS; any other text as it stands,
// spaces at both ends trimmed.
std::string PlayedAtFromServerTime(std::string_view text);

}  // namespace fragtally
