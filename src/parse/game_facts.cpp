/*
 * Turns a game's team and source values into words and a server's time stamp into a readable date;
 * the functions share no state.
 */
#include "parse/game_facts.h"

namespace fragtally {

std::string_view TeamName(Team team) {
  switch (team) {
    case Team::kFree: return "free";
    case Team::kRed: return "red";
    case Team::kBlue: return "blue";
    case Team::kSpectator: return "spectator";
  }
  // Reached only by a value outside the enumerators, which gets an empty name.
  return {};
}

std::string_view SourceName(GameSource source) {
  switch (source) {
    case GameSource::kClientLog: return "client";
    case GameSource::kServerLog: return "server";
    case GameSource::kUnknown: break;
  }
  return {};
}

std::string PlayedAtFromServerTime(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Without a blank, find_first_of gives npos and the whole text is the stamp.
  const std::string_view stamp = text.substr(0, text.find_first_of(" \t"));
  const bool digits =
      stamp.size() == 14 && stamp.find_first_not_of("0123456789") == std::string_view::npos;
  // Returns all of the trimmed text, not just its first field: " 9 April " becomes "9 April".
  if (!digits) return std::string(text);
  std::string out;
  out.append(stamp.substr(0, 4)).append("-").append(stamp.substr(4, 2)).append("-");
  out.append(stamp.substr(6, 2)).append(" ").append(stamp.substr(8, 2)).append(":");
  out.append(stamp.substr(10, 2)).append(":").append(stamp.substr(12, 2));
  return out;
}

}  // namespace fragtally
