#pragma once
// A game's facts (parse/game_facts.h) in words, for whatever shows one game:
// the game type's name and the one line that says where and how the game
// was played. Display-free; texts are bytes, names as stored.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "parse/game_facts.h"

namespace fragtally {

// The name of a g_gametype as the game's menus give it, for the window, the
// companion and the web report: 0 "Free For All", 1 "Tournament", 2 "Single
// Player", 3 "Team Deathmatch", 4 "Capture the Flag", and Team Arena's 5
// "One Flag CTF", 6 "Overload", 7 "Harvester"; a mod's other numbers "type
// N"; "unknown" without one.
std::string GametypeName(const std::optional<std::int32_t>& gametype);

// The facts of one game as one line: "q3ctf1 · Capture the Flag · red 8 :
// blue 5 · Code Miner Server · Capturelimit hit.", the map or "map unknown",
// the game type or "game type unknown", then the team score, the server's
// name and how the game ended where the facts know them. A game without any
// facts (stored before they were kept) reads "Map and game type unknown".
// The server's name may hold colour codes: hostnameFrom and hostnameLength
// say which bytes of text are that name (length 0 when it is not there).
struct GameFactsLine {
  std::string text;
  std::size_t hostnameFrom = 0;
  std::size_t hostnameLength = 0;
};
GameFactsLine FactsLineOf(const GameFacts& facts);

// The separator between the line's facts: " · " (a middle dot, UTF-8).
inline constexpr const char* kFactsSeparator = " \xC2\xB7 ";

}  // namespace fragtally
