#pragma once
// A dedicated server's games.log in the tests' own words: one game in which
// a player falls once. One player only, so that its block in games.dat is
// 216 bytes and its player's name tells the game.

#include <string>

namespace fragtally::testing {

// How the game's lines end.
enum class GameEnd {
  kOpen,          // still played: no end yet
  kShutdown,      // ShutdownGame
  kShutdownRule,  // ShutdownGame and the rule of dashes the server writes after it
};

inline std::string FallingGame(const std::string& name, GameEnd end = GameEnd::kShutdownRule) {
  std::string game = "  0:00 InitGame: \\sv_hostname\\test\\mapname\\q3dm17\n"
                     "  0:01 ClientUserinfoChanged: 0 n\\" +
                     name +
                     "\\t\\0\\model\\sarge\n"
                     "  0:30 Kill: 1022 0 19: <world> killed " +
                     name + " by MOD_FALLING\n";
  if (end != GameEnd::kOpen) game += "  1:00 ShutdownGame:\n";
  if (end == GameEnd::kShutdownRule) game += "  1:00 ------------------------------------\n";
  return game;
}

}  // namespace fragtally::testing
