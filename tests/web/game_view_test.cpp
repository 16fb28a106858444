// A game as the web report sees it: places and their ordinals, the winner
// of team and free-for-all games, each player's result, spectators apart.

#include "web/game_view.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "stats/insight_games.h"
#include "support/tally_slots.h"

namespace fragtally::web {
namespace {

using testing::GameOutline;

using namespace testing::slots;

// The numbers 11, 12 and 13 take "th" although they end in 1, 2 and 3. The last two digits decide,
// not the size: 111 is "111th" while 101 is "101st".
TEST(Ordinal, TakesTheTeensApart) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},     {11, "11th"},   {12, "12th"},
      {13, "13th"}, {21, "21st"}, {22, "22nd"}, {101, "101st"}, {111, "111th"}, {113, "113th"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(Ordinal(n), text) << n;
}

// A, B and C: A kills B twice, C once; B kills C once.
GameFigures Figures() {
  // This gives A 3 kills, B 1 and C none, without suicides, so ranking by kills less suicides
  // leaves no tie: A, B, C.
  return testing::FiguresOfOutline(
      {{"A", "B", "C"},
       {{"A", "B", kRailgun, 2}, {"A", "C", kRailgun, 1}, {"B", "C", kRailgun, 1}},
       {},
       {}},
      7);
}

GameView ViewWith(const GameFacts& facts) {
  // The ids follow the order of the names in Figures(). A lookup of another name throws from at()
  // and fails the test.
  const std::map<std::string, std::int64_t> ids = {{"A", 0}, {"B", 1}, {"C", 2}};
  return GameViewOf(Figures(), facts, [&](const std::string& name) { return ids.at(name); });
}

// The score stays empty unless given, so that a team game can be set up without scores of its
// players.
PlayerFacts On(std::optional<Team> team, std::optional<std::int32_t> score = {}) {
  PlayerFacts p;
  p.team = team;
  p.score = score;
  return p;
}

std::vector<std::string> Results(const GameView& view) {
  // Results are placed by seat id, not by rank, so the strings read A, B, C however the seats are
  // sorted. This needs the ids to run from 0 without a gap.
  std::vector<std::string> results(view.seats.size());
  for (const Seat& seat : view.seats) {
    results[static_cast<std::size_t>(seat.id)] = ResultText(PlayerGameOf(view, seat, 7));
  }
  return results;
}

TEST(GameView, WithoutFactsKillsMinusSuicidesRankAndTheTopPlayerWins) {
  const GameView view = ViewWith({});
  ASSERT_EQ(view.seats.size(), 3u);
  EXPECT_FALSE(view.gameScores);
  EXPECT_EQ(view.seats[0].row.name, "A");
  ASSERT_TRUE(view.winner.has_value());
  EXPECT_EQ(view.seats[*view.winner].row.name, "A");
  EXPECT_EQ(Results(view), (std::vector<std::string>{"1st of 3", "2nd of 3", "3rd of 3"}));
}

TEST(GameView, TheGamesOwnScoresRankAndATieAtTheTopIsADraw) {
  GameFacts facts;
  // Facts are matched to players by position: 3 is A's score, the two 5s are B's and C's. A has
  // the most kills, so its third place shows that the scores outrank them.
  facts.players = {On(Team::kFree, 3), On(Team::kFree, 5), On(Team::kFree, 5)};
  const GameView view = ViewWith(facts);
  EXPECT_TRUE(view.gameScores);
  EXPECT_EQ(view.seats[0].score, 5);
  EXPECT_FALSE(view.winner.has_value());
  // Equal scores share a place and the next one is skipped: two firsts, then a third.
  EXPECT_EQ(Results(view), (std::vector<std::string>{"3rd of 3", "1st of 3", "1st of 3"}));
}

TEST(GameView, ASpectatorNeitherPlacesNorCounts) {
  GameFacts facts;
  // C's 9 would be the top score, yet as a spectator it takes no place and the others are counted
  // "of 2".
  facts.players = {On(Team::kFree, 1), On(Team::kFree, 0), On(Team::kSpectator, 9)};
  const GameView view = ViewWith(facts);
  EXPECT_EQ(view.Playing(), 2u);
  EXPECT_EQ(view.seats[*view.winner].row.name, "A");
  EXPECT_EQ(Results(view), (std::vector<std::string>{"1st of 2", "2nd of 2", "spectator"}));
}

TEST(GameView, TeamScoresDecideATeamGame) {
  GameFacts facts;
  // A and C are red, B is blue. A has the most kills and still loses, since 5 to 2 for blue
  // decides.
  facts.players = {On(Team::kRed), On(Team::kBlue), On(Team::kRed)};
  facts.redScore = 2;
  facts.blueScore = 5;
  GameView view = ViewWith(facts);
  EXPECT_EQ(view.winningTeam, Team::kBlue);
  EXPECT_EQ(Results(view), (std::vector<std::string>{"lost", "won", "lost"}));
  facts.redScore = 5;
  view = ViewWith(facts);
  EXPECT_FALSE(view.winningTeam.has_value());
  EXPECT_EQ(Results(view), (std::vector<std::string>{"draw", "draw", "draw"}));
  // Teams without their scores: nobody is said to have won.
  facts.redScore.reset();
  facts.blueScore.reset();
  view = ViewWith(facts);
  EXPECT_FALSE(view.winner.has_value());
  EXPECT_EQ(Results(view), (std::vector<std::string>{"unknown", "unknown", "unknown"}));
}

TEST(GametypeWithoutTeams, IsAKnownTypeBelowTheTeamGames) {
  EXPECT_TRUE(GametypeWithoutTeams(1));
  EXPECT_FALSE(GametypeWithoutTeams(3));
  // An unknown gametype is not taken for one without teams.
  EXPECT_FALSE(GametypeWithoutTeams(std::nullopt));
}

}  // namespace
}  // namespace fragtally::web
