#pragma once
// A game as the web report's pages show it: its scoreboard rows joined to
// what its facts say of each player, the score that ranks them, the winner,
// and how the game ended for each of its players. Display-free but for the
// few words a page prints for a fact.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/game_figures.h"
#include "parse/game_facts.h"
#include "stats/leaderboard.h"

namespace fragtally::web {

// A player's team in a game as one byte: the game's four (Team), or this.
inline constexpr std::uint8_t kTeamUnknown = 4;
std::uint8_t TeamCode(const std::optional<Team>& team);
// "free", "red", "blue", "spectator" or "unknown".
std::string_view TeamCodeName(std::uint8_t code);

// Whether the game type has no teams (free for all, tournament, single player).
bool GametypeWithoutTeams(const std::optional<std::int32_t>& gametype);

// "1st", "2nd", "3rd", "4th", "11th", "21st".
std::string Ordinal(std::int64_t n);

// One scoreboard row with what the game's facts say of its player.
struct Seat {
  ScoreboardRow row;
  std::int64_t id = -1;    // the player's id in the leaderboard
  PlayerFacts facts;       // unknown when the game's facts know nothing of its players
  std::int64_t score = 0;  // the game's own score when known, else kills - suicides
};

struct GameView {
  GameFacts facts;
  std::vector<Seat> seats;            // by score, highest first, then the scoreboard's order
  bool gameScores = false;            // every seat's score is the game's own
  std::int32_t map = -1;              // the map's number from 0; -1 unknown (set by the report)
  bool teamGame = false;              // both team scores are known
  bool teams = false;                 // a player is known to have played for red or blue
  std::optional<Team> winningTeam;    // none: a draw, or no team game
  std::optional<std::size_t> winner;  // the seat alone at the top of a game without teams

  // The seats of those who played (spectators left out).
  std::size_t Playing() const;
  // The seat's place among those who played: 1 + those with more score.
  std::int64_t PlaceOf(const Seat& seat) const;
};

// The game's view; idOf gives a name's id.
GameView GameViewOf(const GameFigures& game, GameFacts facts,
                    const std::function<std::int64_t(const std::string&)>& idOf);

// How a game ended for one of its players, kept per game played.
struct PlayerGame {
  std::int32_t game = 0;
  std::int32_t map = -1;
  std::int64_t score = 0;
  std::uint8_t team = kTeamUnknown;
  std::int8_t outcome = 0;  // team game: 1 won, 0 draw, -1 lost
  bool teamGame = false;
  bool teams = false;  // the game had teams
  std::int32_t place = 0;
  std::int32_t of = 0;
};

PlayerGame PlayerGameOf(const GameView& view, const Seat& seat, std::int32_t number);

// "won", "lost" or "draw" for a player of red or blue in a game with both
// team scores; "unknown" for one without them (or anyone of a game with
// teams); "spectator"; else the place among those who played, "2nd of 5".
std::string ResultText(const PlayerGame& game);

}  // namespace fragtally::web
