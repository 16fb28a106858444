/*
 * Checks the one-line description of a game and the naming of its game type. The line is put
 * together from whatever facts are present, and it also reports where the server's name stands, so
 * a caller can treat that part of the text separately.
 */
#include "views/game_facts_text.h"

#include <gtest/gtest.h>

#include <string>

namespace fragtally {
namespace {

TEST(GameFactsText, GametypesAreNamedAndModsNumbered) {
  const struct {
    std::optional<std::int32_t> gametype;
    const char* name;
    bool teams;
  } cases[] = {
      {0, "Free For All", false},
      {1, "Tournament", false},
      {2, "Single Player", false},
      {3, "Team Deathmatch", true},
      {4, "Capture the Flag", true},
      {5, "One Flag CTF", true},
      {7, "Harvester", true},
      {8, "type 8", true},
      {12, "type 12", true},
      {-1, "type -1", false},
      {std::nullopt, "unknown", false},
  };
  // In this table the numbers from 3 up count as team games, the unnamed 8 and 12 included, while
  // a negative or absent type does not.
  for (const auto& c : cases) {
    EXPECT_EQ(GametypeName(c.gametype), c.name);
    EXPECT_EQ(IsTeamGametype(c.gametype), c.teams) << c.name;
  }
}

// The line says what the facts know, in one order, and where the server's
// name stands in it.
TEST(GameFactsText, TheLineSaysWhatIsKnown) {
  GameFacts ctf;
  ctf.source = GameSource::kServerLog;
  ctf.map = "q3ctf1";
  ctf.gametype = 4;
  ctf.hostname = "^1Code^7 Miner";
  ctf.exit = "Capturelimit hit.";
  ctf.redScore = 8;
  ctf.blueScore = 0;
  GameFacts ffa;
  ffa.source = GameSource::kServerLog;
  ffa.map = "q3dm17";
  ffa.gametype = 0;
  // This game has a source and a log but neither map nor type. It gets two separate "unknown"
  // parts, unlike the empty facts, which give one phrase, and its log's name stays out of the
  // line.
  GameFacts client;
  client.source = GameSource::kClientLog;
  client.log = "qconsole.log";
  GameFacts typeOnly;
  typeOnly.gametype = 9;
  const struct {
    const char* what;
    GameFacts facts;
    const char* line;
  } cases[] = {
      {"team game", ctf,
       "q3ctf1 \xC2\xB7 Capture the Flag \xC2\xB7 red 8 : blue 0 \xC2\xB7 ^1Code^7 Miner "
       "\xC2\xB7 Capturelimit hit."},
      {"free for all", ffa, "q3dm17 \xC2\xB7 Free For All"},
      {"client log", client, "map unknown \xC2\xB7 game type unknown"},
      {"mod's type", typeOnly, "map unknown \xC2\xB7 type 9"},
      {"no facts", GameFacts{}, "Map and game type unknown"},
  };
  for (const auto& c : cases) {
    const GameFactsLine line = FactsLineOf(c.facts);
    EXPECT_EQ(line.text, c.line) << c.what;
    // Position and length count bytes, and each middle dot takes two. In the team game the name
    // starts at byte 48 and is 14 long, colour codes included. Without a name the length must be
    // 0, and the position must still lie within the text, since substr throws beyond its end.
    EXPECT_EQ(line.text.substr(line.hostnameFrom, line.hostnameLength), c.facts.hostname) << c.what;
  }
}

}  // namespace
}  // namespace fragtally
