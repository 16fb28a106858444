// The merge's and the leaderboard's saved state: an accumulator loaded from
// the state of the first games and fed the rest ends where one fed every game
// ends; a merge the new games change is found; damaged bytes are refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/insight_games.h"
#include "stats/leaderboard.h"
#include "stats/player_merge.h"
#include "stats/state_bytes.h"
#include "support/tally_slots.h"

namespace fragtally {
namespace {

using testing::GameOutline;

using testing::slots::kRailgun;
using testing::slots::kRockets;

struct Game {
  GameFigures figures;
  GameFacts facts;
};

// A's entries carry a key; B plays under two names joined by aliases; team
// games, a bot, a lone warm-up.
std::vector<Game> Games() {
  std::vector<Game> games;
  for (int i = 0; i < 40; ++i) {
    const std::string b = i % 2 ? "^1B" : "B";
    GameOutline outline{
        {"A", b, "C", "Bot"},
        {{"A", b, kRailgun, 1 + i % 3}, {b, "C", kRockets, 1 + i % 2}, {"Bot", "A", kRailgun, 1}},
        {},
        {"A"}};
    if (i % 11 == 10) outline = {{"A"}, {}, {}, {}};
    Game g{testing::FiguresOfOutline(outline, i + 1), {}};
    if (i % 3 == 0) {
      g.facts.gametype = 4;
      g.facts.redScore = i % 4;
      g.facts.blueScore = 2;
    }
    for (const PlayerFigures& p : g.figures.players) {
      PlayerFacts f;
      if (p.name == "A") f.key = "key-a";
      if (p.name == "Bot") f.bot = true;
      if (g.facts.gametype) f.team = p.name == "A" || p.name == "C" ? Team::kRed : Team::kBlue;
      g.facts.players.push_back(f);
    }
    games.push_back(g);
  }
  return games;
}

const std::vector<AliasLine> kAliases = {{"B", {"^1B"}}};

void ExpectSameBoards(const LeaderboardAccumulator& x, const LeaderboardAccumulator& y) {
  ASSERT_EQ(x.players(), y.players());
  for (std::size_t id = 0; id < x.players(); ++id) {
    const LeaderboardRow a = x.RowOf(id);
    const LeaderboardRow b = y.RowOf(id);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.games, b.games);
    EXPECT_EQ(a.kills, b.kills);
    EXPECT_EQ(a.deaths, b.deaths);
    EXPECT_EQ(a.mu, b.mu) << a.name;  // the same bits: the same sums in the same order
    EXPECT_EQ(a.sigma, b.sigma) << a.name;
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(a.key, b.key);
    EXPECT_EQ(a.bot, b.bot);
    const PlayerDetail d = x.DetailOf(id);
    const PlayerDetail e = y.DetailOf(id);
    EXPECT_EQ(d.opponents, e.opponents);
    EXPECT_EQ(d.lastGame, e.lastGame);
    ASSERT_EQ(d.series.size(), e.series.size());
    for (std::size_t i = 0; i < d.series.size(); ++i) {
      EXPECT_EQ(d.series[i].lastGame, e.series[i].lastGame);
      EXPECT_EQ(d.series[i].rating, e.series[i].rating);
    }
  }
}

TEST(AccumulatorState, GoingOnFromTheStateEndsWhereOneWalkEnds) {
  const std::vector<Game> games = Games();
  PlayerMerge wholeMerge(kAliases);
  for (const Game& g : games) wholeMerge.See(g.figures, g.facts);
  wholeMerge.Finish();
  LeaderboardAccumulator whole(true, {}, &wholeMerge);
  for (const Game& g : games) whole.Add(g.figures, g.facts);

  for (const std::size_t cut :
       {std::size_t{1}, std::size_t{10}, std::size_t{39}, std::size_t{40}}) {
    PlayerMerge firstMerge(kAliases);
    for (std::size_t i = 0; i < cut; ++i) firstMerge.See(games[i].figures, games[i].facts);
    firstMerge.Finish();
    LeaderboardAccumulator first(true, {}, &firstMerge);
    for (std::size_t i = 0; i < cut; ++i) first.Add(games[i].figures, games[i].facts);
    StateWriter out;
    firstMerge.SaveState(out);
    first.SaveState(out);

    PlayerMerge merge(kAliases);
    LeaderboardAccumulator board(true, {}, &merge);
    StateReader in(out.bytes());
    ASSERT_TRUE(merge.LoadState(in));
    for (std::size_t i = cut; i < games.size(); ++i) merge.See(games[i].figures, games[i].facts);
    merge.Finish();
    ASSERT_TRUE(board.LoadState(in));
    EXPECT_TRUE(in.done());
    EXPECT_TRUE(board.MatchesMerge());
    for (std::size_t i = cut; i < games.size(); ++i) board.Add(games[i].figures, games[i].facts);
    ExpectSameBoards(whole, board);
  }
}

TEST(AccumulatorState, NewGamesThatJoinOrPartPlayersAreFound) {
  std::vector<Game> games = Games();
  games.resize(5);
  const auto stateAfter = [&](PlayerMerge& merge, LeaderboardAccumulator& board) {
    for (const Game& g : games) merge.See(g.figures, g.facts);
    merge.Finish();
    for (const Game& g : games) board.Add(g.figures, g.facts);
    StateWriter out;
    merge.SaveState(out);
    board.SaveState(out);
    return out.bytes();
  };
  PlayerMerge saved(kAliases);
  LeaderboardAccumulator savedBoard(true, {}, &saved);
  const std::string state = stateAfter(saved, savedBoard);

  struct Case {
    const char* what;
    std::string name;
    std::optional<std::string> key;
    bool stillMatches;
  };
  // C, so far without a key, is seen with A's key: C joins A. A's key under
  // a new name: a new name of A, who is still A. A's name with a second key:
  // A's entries without a key part from the key's player.
  const std::vector<Case> cases = {
      {"a name joined to a key", "C", "key-a", false},
      {"a new name with the key", "A2", "key-a", true},
      {"a second key of a name", "A", "key-z", false},
  };
  for (const Case& c : cases) {
    PlayerMerge merge(kAliases);
    LeaderboardAccumulator board(true, {}, &merge);
    StateReader in(state);
    ASSERT_TRUE(merge.LoadState(in)) << c.what;
    const std::size_t several = merge.NamesOfSeveralKeys();
    Game g{testing::FiguresOfOutline({{c.name, "B"}, {{c.name, "B", kRailgun, 1}}, {}, {}}, 6), {}};
    for (const PlayerFigures& p : g.figures.players) {
      PlayerFacts f;
      if (p.name == c.name) f.key = c.key;
      g.facts.players.push_back(f);
    }
    merge.See(g.figures, g.facts);
    merge.Finish();
    ASSERT_TRUE(board.LoadState(in)) << c.what;
    const bool matches = board.MatchesMerge() && merge.NamesOfSeveralKeys() == several;
    EXPECT_EQ(matches, c.stillMatches) << c.what;
  }
}

TEST(AccumulatorState, DamagedBytesAreRefused) {
  const std::vector<Game> games = Games();
  PlayerMerge merge(kAliases);
  for (const Game& g : games) merge.See(g.figures, g.facts);
  merge.Finish();
  LeaderboardAccumulator board(true, {}, &merge);
  for (const Game& g : games) board.Add(g.figures, g.facts);
  StateWriter out;
  merge.SaveState(out);
  board.SaveState(out);
  const std::string bytes = out.bytes();
  // Cut short anywhere: never loads whole.
  for (std::size_t n = 0; n < bytes.size(); n += 7) {
    PlayerMerge m(kAliases);
    LeaderboardAccumulator b(true, {}, &m);
    StateReader in(std::string_view(bytes).substr(0, n));
    EXPECT_FALSE(m.LoadState(in) && b.LoadState(in) && in.done()) << n;
  }
  // Made with other aliases or without detail: refused.
  {
    PlayerMerge m;
    StateReader in(bytes);
    EXPECT_FALSE(m.LoadState(in));
  }
  {
    PlayerMerge m(kAliases);
    LeaderboardAccumulator b(false, {}, &m);
    StateReader in(bytes);
    ASSERT_TRUE(m.LoadState(in));
    EXPECT_FALSE(b.LoadState(in));
  }
}

TEST(StateBytes, NumbersAndTextsReadBackAsWritten) {
  StateWriter out;
  const std::vector<std::int64_t> numbers = {0, 1, -1, 63, -64, 64, 1 << 20, INT64_MAX, INT64_MIN};
  for (const std::int64_t n : numbers) out.I64(n);
  out.U64(UINT64_MAX);
  out.F64(-0.1);
  out.Text(std::string("a\0b", 3));
  out.Optional(std::optional<std::int64_t>());
  StateReader in(out.bytes());
  for (const std::int64_t n : numbers) EXPECT_EQ(in.I64(), n);
  EXPECT_EQ(in.U64(), UINT64_MAX);
  EXPECT_EQ(in.F64(), -0.1);
  EXPECT_EQ(in.Text(), std::string("a\0b", 3));
  EXPECT_FALSE(in.Optional<std::int64_t>().has_value());
  EXPECT_TRUE(in.done());
  EXPECT_EQ(in.U64(), 0u);  // past the end
  EXPECT_FALSE(in.ok());
  // A number of more than ten groups, a text longer than what follows.
  const std::string groups(11, '\xff');
  StateReader endless(groups);
  endless.U64();
  EXPECT_FALSE(endless.ok());
  StateWriter shortText;
  shortText.U64(5);
  const std::string cut = shortText.bytes() + "abc";
  StateReader text(cut);
  EXPECT_EQ(text.Text(), "");
  EXPECT_FALSE(text.ok());
}

}  // namespace
}  // namespace fragtally
