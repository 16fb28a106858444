/*
 * Puts one game's facts into a single line, appending each known fact behind a separator and
 * recording where the server's name lies. Only the map and the game type leave a placeholder when
 * unknown; the other facts are left out.
 */
#include "views/game_facts_text.h"

#include <array>
#include <string_view>

namespace fragtally {

std::string GametypeName(const std::optional<std::int32_t>& gametype) {
  if (!gametype) return "unknown";
  static constexpr std::array<std::string_view, 8> kNames = {
      "Free For All",     "Tournament",   "Single Player", "Team Deathmatch",
      "Capture the Flag", "One Flag CTF", "Overload",      "Harvester"};
  // Numbers outside 0 to 7, negative ones included, fall through to the generic form, so 9 reads
  // "type 9".
  if (*gametype >= 0 && *gametype < static_cast<std::int32_t>(kNames.size())) {
    return std::string(kNames[static_cast<std::size_t>(*gametype)]);
  }
  return "type " + std::to_string(*gametype);
}

GameFactsLine FactsLineOf(const GameFacts& facts) {
  GameFactsLine line;
  if (facts.empty()) {
    line.text = "Map and game type unknown";
    return line;
  }
  std::string& text = line.text;
  text = facts.map.empty() ? std::string("map unknown") : facts.map;
  text += kFactsSeparator;
  text += facts.gametype ? GametypeName(facts.gametype) : std::string("game type unknown");
  // One team's score alone is not shown; both must be known.
  if (facts.redScore && facts.blueScore) {
    text += kFactsSeparator;
    text +=
        "red " + std::to_string(*facts.redScore) + " : blue " + std::to_string(*facts.blueScore);
  }
  if (!facts.hostname.empty()) {
    text += kFactsSeparator;
    // The offset is taken after the separator and counts bytes, of which the separator has four.
    // After "q3ctf1", "Capture the Flag" and "red 8 : blue 5" it is 48.
    line.hostnameFrom = text.size();
    line.hostnameLength = facts.hostname.size();
    text += facts.hostname;
  }
  if (!facts.exit.empty()) {
    text += kFactsSeparator;
    text += facts.exit;
  }
  return line;
}

}  // namespace fragtally
