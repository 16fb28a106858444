#pragma once
// What fragtally-cli games prints, and the facts that show adds: each stored
// game's facts (parse/game_facts.h) beside its players' names, as aligned
// text, CSV or JSON (docs/cli-output.md).

#include <cstdint>
#include <string>
#include <vector>

#include "cli/report.h"
#include "common/utc_text.h"
#include "parse/game_facts.h"

namespace fragtally::cli {

// One game as listed: its number, its players' names in the archive's order,
// and its facts (players empty when nothing is known of them).
struct ListedGame {
  std::int32_t game = 0;
  std::vector<std::string> names;
  GameFacts facts;
};

std::string GamesReport(const std::vector<ListedGame>& games, Format format);

// The game's facts as the lines show adds to its text (nothing when the game
// has none), and show's JSON document with the key "facts" added: the
// game's object as games gives it, without "game".
std::string FactsText(const ListedGame& game);
std::string WithFactsJson(const std::string& showJson, const ListedGame& game);

}  // namespace fragtally::cli
