// The leaderboard over games with facts: team games rated by the paper's
// team update (values worked apart from this code, in a plain script), bots
// left unrated, and players merged by key, by aliases.txt's lines and by
// names without colour codes.

#include "stats/player_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stats/insight_games.h"
#include "stats/leaderboard.h"
#include "support/tally_slots.h"

namespace fragtally {
namespace {

using testing::GameOutline;

using testing::slots::kRailgun;
using testing::slots::kFell;

// An outline together with what is known about the game. An empty optional means the fact was not
// recorded, which is different from a score of 0.
struct FactGame {
  GameOutline outline;
  std::optional<std::int32_t> gametype;
  std::optional<std::int32_t> red;
  std::optional<std::int32_t> blue;
  std::map<std::string, PlayerFacts> players;  // by name; others unknown
};

// The initialisers are positional: team, bot flag, key, then two fields that stay unset here like
// the key.
const PlayerFacts kRed{Team::kRed, false, {}, {}, {}};
const PlayerFacts kBlue{Team::kBlue, false, {}, {}, {}};
const PlayerFacts kRedBot{Team::kRed, true, {}, {}, {}};
const PlayerFacts kSpectator{Team::kSpectator, false, {}, {}, {}};
const PlayerFacts kFreeBot{Team::kFree, true, {}, {}, {}};

PlayerFacts Keyed(const std::string& key) { return PlayerFacts{Team::kFree, false, key, {}, {}}; }

struct Board {
  std::vector<LeaderboardRow> rows;
  // ADD_FAILURE records the error but does not leave the function, and a reference has to be
  // returned, so a missing name falls back to the first row. This needs a board with at least one
  // row. Where several rows share a name, the best ranked is returned.
  const LeaderboardRow& Row(const std::string& name) const {
    for (const LeaderboardRow& row : rows) {
      if (row.name == name) return row;
    }
    ADD_FAILURE() << "no row " << name;
    return rows.front();
  }
  bool Has(const std::string& name) const {
    for (const LeaderboardRow& row : rows) {
      if (row.name == name) return true;
    }
    return false;
  }
};

// Runs the games through twice: first the merge sees all of them and settles who is who, then the
// accumulator adds them under the merged identities. The figures and facts are kept in between so
// that both passes read the same data.
Board BoardOf(const std::vector<FactGame>& games, const std::vector<AliasLine>& aliases = {},
              bool plainNames = false) {
  std::vector<std::pair<GameFigures, GameFacts>> stored;
  for (const FactGame& g : games) {
    // The game is stored at the end of the loop body, so the size plus one numbers the games from
    // 1.
    GameFigures figures =
        testing::FiguresOfOutline(g.outline, static_cast<std::int32_t>(stored.size()) + 1);
    GameFacts facts;
    facts.gametype = g.gametype;
    facts.redScore = g.red;
    facts.blueScore = g.blue;
    // Facts are matched to figures by position, so once any player has facts, every player gets an
    // entry, a default one if nothing is known. With no facts at all the list stays empty.
    if (!g.players.empty()) {
      for (const PlayerFigures& player : figures.players) {
        const auto found = g.players.find(player.name);
        facts.players.push_back(found == g.players.end() ? PlayerFacts{} : found->second);
      }
    }
    stored.emplace_back(std::move(figures), std::move(facts));
  }
  PlayerMerge merge(aliases, plainNames);
  // All games must be seen before Finish(): whether a name belongs to one key or to two can depend
  // on a later game, and that decides where its keyless entries go.
  for (const auto& [figures, facts] : stored) merge.See(figures, facts);
  merge.Finish();
  // The accumulator is handed a pointer to the merge, so the merge is declared first and outlives
  // it.
  LeaderboardAccumulator accumulator(false, {}, &merge);
  for (const auto& [figures, facts] : stored) accumulator.Add(figures, facts);
  Board board{accumulator.Rows()};
  RankRows(board.rows);
  return board;
}

// Only the names listed in expected are checked, so a case may leave out players whose values
// follow by symmetry.
struct RatedCase {
  const char* name;
  std::vector<FactGame> games;
  std::map<std::string, std::pair<double, double>> expected;  // μ, σ
};

TEST(LeaderboardTeams, TeamGamesFollowThePapersTeamUpdate) {
  const double prior = 25.0 / 3.0;
  // In the first case a team's variance is the sum of its members', so c² = 4 · 69.451 + 2 ·
  // 17.361 ≈ 312.5 and c ≈ 17.68. Equal teams have an even chance, and each winner gains 69.451 /
  // 17.68 · 0.5 ≈ 1.964. C's 9 kills do not matter, because the team score decides. In the third
  // case A alone faces a summed μ of 50, has a chance of about 0.17 and so gains more, about 3.71.
  // A draw between equal teams leaves μ alone but still narrows σ.
  const std::vector<RatedCase> cases = {
      {"red wins on the team score; the bot and the spectator are not rated",
       {{{{"A", "B", "C", "D", "Bot", "S"}, {{"C", "A", kRailgun, 9}}, {}, {}},
         4,
         10,
         5,
         {{"A", kRed},
          {"B", kRed},
          {"C", kBlue},
          {"D", kBlue},
          {"Bot", kRedBot},
          {"S", kSpectator}}}},
       {{"A", {26.9642946218031, 8.17796260438999}},
        {"B", {26.9642946218031, 8.17796260438999}},
        {"C", {23.0357053781969, 8.17796260438999}},
        {"D", {23.0357053781969, 8.17796260438999}},
        {"Bot", {25.0, prior}},
        {"S", {25.0, prior}}}},
      {"equal team scores are a draw",
       {{{{"A", "B", "C", "D"}, {{"A", "C", kRailgun, 5}}, {}, {}},
         3,
         2,
         2,
         {{"A", kRed}, {"B", kBlue}, {"C", kRed}, {"D", kBlue}}}},
       {{"A", {25.0, 8.17796260438999}}, {"D", {25.0, 8.17796260438999}}}},
      {"no team score: kills − suicides of each team, its bot's too",
       {{{{"A", "Bot", "C", "D"},
          {{"Bot", "C", kRailgun, 3}, {"C", "A", kRailgun, 1}},
          {{"A", kFell, 1}},
          {}},
         5,
         {},
         {},
         {{"A", kRed}, {"Bot", kRedBot}, {"C", kBlue}, {"D", kBlue}}}},
       // Red 3 − 1 = 2 beats blue 1: A alone against two.
       {{"A", {28.7084919761971, 8.24453589100682}},
        {"C", {21.2915080238029, 8.20729816856977}},
        {"D", {21.2915080238029, 8.20729816856977}}}},
      {"a team game with nobody to rate on one side changes nothing",
       {{{{"A", "Bot", "C"}, {{"A", "C", kRailgun, 3}}, {}, {}},
         3,
         8,
         1,
         {{"Bot", kRedBot}, {"A", kBlue}, {"C", kBlue}}}},
       {{"A", {25.0, prior}}, {"C", {25.0, prior}}}},
      {"a free-for-all rates its humans; a bot and one human are not a game",
       {{{{"A", "B", "Bot"}, {{"A", "B", kRailgun, 2}, {"Bot", "A", kRailgun, 9}}, {}, {}},
         0,
         {},
         {},
         {{"Bot", kFreeBot}}},
        {{{"A", "Bot"}, {{"A", "Bot", kRailgun, 4}}, {}, {}}, 0, {}, {}, {{"Bot", kFreeBot}}}},
       {{"A", {27.635389493140497, 8.065901413543681}},
        {"B", {22.364610506859503, 8.065901413543681}},
        {"Bot", {25.0, prior}}}},
  };
  for (const RatedCase& c : cases) {
    const Board board = BoardOf(c.games);
    for (const auto& [name, expected] : c.expected) {
      // The expected values carry about 15 significant digits, so this tolerance allows for
      // rounding in the last places and nothing more.
      EXPECT_NEAR(board.Row(name).mu, expected.first, 1e-11) << c.name << ": " << name;
      EXPECT_NEAR(board.Row(name).sigma, expected.second, 1e-11) << c.name << ": " << name;
    }
  }
}

TEST(LeaderboardTeams, BotsAreMarkedAndTeamKillsSummed) {
  // A is on red in one game and on blue in the next; its team kills add up across both, 2 + 1 = 3.
  PlayerFacts a = kRed;
  a.teamKills = 2;
  PlayerFacts a2 = kBlue;
  a2.teamKills = 1;
  const Board board = BoardOf({
      {{{"A", "Bot"}, {}, {}, {}}, 4, 1, 0, {{"A", a}, {"Bot", kRedBot}}},
      {{{"A", "U"}, {}, {}, {}}, 4, 1, 0, {{"A", a2}}},
  });
  EXPECT_EQ(board.Row("A").teamKills, 3);
  EXPECT_EQ(board.Row("A").bot, false);
  EXPECT_EQ(board.Row("Bot").bot, true);
  // A count that was never given stays empty instead of becoming 0.
  EXPECT_EQ(board.Row("Bot").teamKills, std::nullopt);
  EXPECT_EQ(board.Row("U").bot, std::nullopt);  // never told
}

// A row as "name games key names…", for comparing boards as sorted lists.
std::vector<std::string> Summary(const Board& board) {
  std::vector<std::string> out;
  for (const LeaderboardRow& row : board.rows) {
    std::string line = row.name + " " + std::to_string(row.games) + " " + row.key.value_or("-");
    // Names are compared in the order the row holds them, which is byte order: "A ^1A" comes out
    // that way although ^1A was met first and used more.
    for (const std::string& name : row.names) line += " " + name;
    out.push_back(line);
  }
  // Sorting takes ratings out of the comparison, so expected rows must be written in byte order:
  // capitals, then "^", then small letters.
  std::sort(out.begin(), out.end());
  return out;
}

// One free-for-all in which the name beats X by one kill. X plays in every game and never has a
// key, so its row counts all the games of a case.
FactGame Played(const std::string& name, std::optional<std::string> key = {}) {
  FactGame game{{{name, "X"}, {{name, "X", kRailgun, 1}}, {}, {}}, 0, {}, {}, {}};
  if (key) game.players[name] = Keyed(*key);
  return game;
}

struct MergeCase {
  const char* name;
  std::vector<FactGame> games;
  std::vector<AliasLine> aliases;
  bool plainNames;
  std::vector<std::string> rows;  // sorted
};

TEST(PlayerMerge, JoinsByKeyAliasesAndPlainNames) {
  // In the second case Old and New are used twice each, and New is shown because game 4 is the
  // latest. Old's keyless game 3 still counts for k1, the only key Old was seen with, which makes
  // 4 games. In the third case Pl was seen with k1 and k2, so its keyless game gets a row of its
  // own. In the last case the alias C matches ^2C once colour codes are removed, and ^1A is shown
  // over A by two uses to one.
  const std::vector<MergeCase> cases = {
      {"a key joins its names; the most used is shown",
       {Played("Old", "k1"), Played("New", "k1"), Played("New", "k1")},
       {},
       false,
       {"New 3 k1 New Old", "X 3 - X"}},
      {"equally used names: the latest game's; a keyless entry of the name joins its key",
       {Played("Old", "k1"), Played("New", "k1"), Played("Old"), Played("New", "k1")},
       {},
       false,
       {"New 4 k1 New Old", "X 4 - X"}},
      {"a name of two keys cannot tell whose its keyless entries are",
       {Played("Pl", "k1"), Played("Pl", "k2"), Played("Pl")},
       {},
       false,
       {"Pl 1 - Pl", "Pl 1 k1 Pl", "Pl 1 k2 Pl", "X 3 - X"}},
      {"an aliases line joins names and shows its first",
       {Played("b1"), Played("b2"), Played("c")},
       {{"Boss", {"b1", "b2"}}},
       false,
       {"Boss 2 - b1 b2", "X 3 - X", "c 1 - c"}},
      {"an aliases line joins the keys of its names; the later key of equals",
       {Played("b1", "k1"), Played("b2", "k2")},
       {{"Boss", {"b1", "b2"}}},
       false,
       {"Boss 2 k2 b1 b2", "X 2 - X"}},
      {"names differing in colour codes stay apart unless asked",
       {Played("^1A"), Played("A"), Played("^1A")},
       {},
       false,
       {"A 1 - A", "X 3 - X", "^1A 2 - ^1A"}},
      {"plain names join them, and aliases are read plain too",
       {Played("^1A"), Played("A"), Played("^1A"), Played("^2C")},
       {{"Champ", {"C"}}},
       true,
       {"Champ 1 - ^2C", "X 4 - X", "^1A 3 - A ^1A"}},
  };
  for (const MergeCase& c : cases) {
    EXPECT_EQ(Summary(BoardOf(c.games, c.aliases, c.plainNames)), c.rows) << c.name;
  }
}

TEST(PlayerMerge, IdOfFindsTheMergedPlayerByAnyOfItsNames) {
  PlayerMerge merge({{"Boss", {"b1", "b2"}}});
  const GameFigures one = testing::FiguresOfOutline({{"b1"}, {}, {}, {}}, 1);
  const GameFigures two = testing::FiguresOfOutline({{"b2"}, {}, {}, {}}, 2);
  // Empty facts are enough here, since alias lines join players by name alone.
  merge.See(one, {});
  merge.See(two, {});
  merge.Finish();
  LeaderboardAccumulator accumulator(false, {}, &merge);
  accumulator.Add(one);
  accumulator.Add(two);
  ASSERT_EQ(accumulator.players(), 1U);
  // b2 first appears in the second game, yet it resolves to the id that b1 opened in the first.
  EXPECT_EQ(accumulator.IdOf("b2"), 0);
  // The shown name comes from the alias line; no game contains it.
  EXPECT_EQ(accumulator.NameOf(0), "Boss");
}

}  // namespace
}  // namespace fragtally
