/*
 * Renders listed games and their facts as text, CSV or JSON. GamesReport picks the format for a
 * whole list, while FactsText and WithFactsJson reuse the same single-game builders to add one
 * game's facts to other output. Facts may be unknown: small helpers turn absent values into empty
 * strings, which CSV keeps, the text form shows as "-" and JSON writes as null. Players are
 * matched to their facts by position, with the list of names deciding how many are shown.
 */
#include "cli/games_report.h"

#include <nlohmann/json.hpp>

#include "common/utc_text.h"

namespace fragtally::cli {
namespace {

using Json = nlohmann::ordered_json;

// Only absence gives an empty string; a stored 0 stays "0", so a score of zero is not mistaken for
// an unknown one.
template <typename T>
std::string Text(const std::optional<T>& value) {
  return value ? std::to_string(*value) : std::string();
}

std::string TeamText(const std::optional<Team>& team) {
  return team ? std::string(TeamName(*team)) : std::string();
}

// Three states: unknown gives an empty string, which differs from a known "no".
std::string BotText(const std::optional<bool>& bot) {
  if (!bot) return {};
  return *bot ? "yes" : "no";
}

std::string StoredText(const GameFacts& facts) {
  return facts.storedAt ? UtcText(*facts.storedAt) : std::string();
}

// The player's facts, or unknown ones where the game has none.
PlayerFacts PlayerAt(const ListedGame& game, std::size_t i) {
  // Returned by value, because the fallback is a temporary. Facts beyond the last name are never
  // asked for, as the callers loop over names.
  return i < game.facts.players.size() ? game.facts.players[i] : PlayerFacts{};
}

// JSON must be UTF-8, and nlohmann's dump throws on invalid bytes by default. A Latin-1 0xE9, for
// instance, has to become the two bytes C3 A9.
Json TextOrNull(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(Latin1ToUtf8(text));
}

template <typename T>
Json NumberOrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// ordered_json keeps insertion order, so the order of these assignments is the order of keys in
// the output.
Json GameJson(const ListedGame& game) {
  const GameFacts& facts = game.facts;
  Json entry = Json::object();
  entry["game"] = game.game;
  entry["map"] = TextOrNull(facts.map);
  entry["gametype"] = NumberOrNull(facts.gametype);
  entry["hostname"] = TextOrNull(facts.hostname);
  entry["exit"] = TextOrNull(facts.exit);
  entry["red_score"] = NumberOrNull(facts.redScore);
  entry["blue_score"] = NumberOrNull(facts.blueScore);
  entry["played_at"] = TextOrNull(facts.playedAt);
  entry["stored_at"] = TextOrNull(StoredText(facts));
  entry["source"] = TextOrNull(std::string(SourceName(facts.source)));
  entry["log"] = TextOrNull(facts.log);
  Json players = Json::array();
  for (std::size_t i = 0; i < game.names.size(); ++i) {
    const PlayerFacts player = PlayerAt(game, i);
    Json one = Json::object();
    // Converted directly rather than through TextOrNull, so an empty name stays "" instead of
    // becoming null.
    one["name"] = Latin1ToUtf8(game.names[i]);
    one["team"] = TextOrNull(TeamText(player.team));
    one["bot"] = player.bot ? Json(*player.bot) : Json(nullptr);
    one["key"] = player.key ? Json(Latin1ToUtf8(*player.key)) : Json(nullptr);
    one["score"] = NumberOrNull(player.score);
    one["team_kills"] = NumberOrNull(player.teamKills);
    players.push_back(std::move(one));
  }
  entry["players"] = std::move(players);
  return entry;
}

std::string GamesJson(const std::vector<ListedGame>& games) {
  // Made an array explicitly, so that no games gives "[]"; a default Json would print "null".
  Json list = Json::array();
  for (const ListedGame& game : games) list.push_back(GameJson(game));
  return list.dump(2) + "\n";
}

// Writes one row per player and repeats the game's facts in each: games with 3 and 4 players give
// 7 rows after the header. A game without names gives no row. The values must keep the header's
// order.
std::string GamesCsv(const std::vector<ListedGame>& games) {
  std::string out = CsvLine({"game", "map", "gametype", "hostname", "exit", "red_score",
                             "blue_score", "played_at", "stored_at", "source", "log", "player",
                             "team", "bot", "key", "score", "team_kills"});
  for (const ListedGame& game : games) {
    const GameFacts& facts = game.facts;
    for (std::size_t i = 0; i < game.names.size(); ++i) {
      const PlayerFacts player = PlayerAt(game, i);
      out +=
          CsvLine({std::to_string(game.game), facts.map, Text(facts.gametype), facts.hostname,
                   facts.exit, Text(facts.redScore), Text(facts.blueScore), facts.playedAt,
                   StoredText(facts), std::string(SourceName(facts.source)), facts.log,
                   game.names[i], TeamText(player.team), BotText(player.bot),
                   player.key.value_or(std::string()), Text(player.score), Text(player.teamKills)});
    }
  }
  return out;
}

std::string Or(const std::string& text, const char* unknown = "-") {
  return text.empty() ? std::string(unknown) : text;
}

// The players' table of a game: name, team, bot, key, score, team kills.
std::string PlayersText(const ListedGame& game) {
  std::vector<std::vector<std::string>> table = {
      {"  player", "team", "bot", "key", "score", "team kills"}};
  for (std::size_t i = 0; i < game.names.size(); ++i) {
    const PlayerFacts player = PlayerAt(game, i);
    table.push_back({"  " + game.names[i], Or(TeamText(player.team)), Or(BotText(player.bot)),
                     Or(player.key.value_or(std::string())), Or(Text(player.score)),
                     Or(Text(player.teamKills))});
  }
  return Aligned(table);
}

// The first line has no prefix of its own, as callers put "game 3: " or "Facts: " directly before
// it.
std::string GameLines(const ListedGame& game) {
  const GameFacts& facts = game.facts;
  std::string out;
  out += "map " + Or(facts.map) + ", game type " + Or(Text(facts.gametype)) + ", server " +
         Or(facts.hostname) + "\n";
  out += "exit " + Or(facts.exit) + ", red " + Or(Text(facts.redScore)) + ", blue " +
         Or(Text(facts.blueScore)) + "\n";
  out += "played " + Or(facts.playedAt) + ", stored " + Or(StoredText(facts)) + ", from " +
         Or(std::string(SourceName(facts.source))) + " log " + Or(facts.log) + "\n";
  return out;
}

std::string GamesText(const std::vector<ListedGame>& games) {
  std::string out;
  for (const ListedGame& game : games) {
    // Puts a blank line between games, but none before the first.
    if (!out.empty()) out += "\n";
    out += "game " + std::to_string(game.game) + ": " + GameLines(game);
    out += PlayersText(game);
  }
  return out;
}

}  // namespace

std::string FactsText(const ListedGame& game) {
  if (game.facts.empty()) return {};
  return "Facts: " + GameLines(game) + PlayersText(game);
}

// showJson must be a valid JSON object: parse throws on malformed text, and nothing here catches
// it. The game number that GameJson adds is removed, so "facts" holds only the facts.
std::string WithFactsJson(const std::string& showJson, const ListedGame& game) {
  Json document = Json::parse(showJson);
  Json facts = GameJson(game);
  facts.erase("game");
  document["facts"] = std::move(facts);
  return document.dump(2) + "\n";
}

std::string GamesReport(const std::vector<ListedGame>& games, Format format) {
  switch (format) {
    case Format::kText: return GamesText(games);
    case Format::kCsv: return GamesCsv(games);
    case Format::kJson: return GamesJson(games);
  }
  return {};
}

}  // namespace fragtally::cli
