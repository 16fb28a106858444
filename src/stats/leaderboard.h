#pragma once
// The leaderboard over the whole archive: one row per player name (its exact
// bytes) with the player's sums, K/D, favourite weapon and a rating.
// Display-free: fragtally-cli's leaderboard (text, CSV, JSON), the window's
// Players page and the web report format these rows.
//
// The figures follow the insights' rules (stats/insights.h) for every player
// at once: kills over the 11 weapons, captures apart; deaths are every
// player's kills of the player plus the player's suicides; when a name
// appears more than once in a game, its first entry is the player and the
// others only count as killers.
//
// The players are rated (stats/rating.h) in archive order. Before a game τ
// is added to each of its rated players' σ (σ² + τ²). Bots (a game's facts say so) are never rated; a
// player whose bot flag is unknown counts as human.
//   - A team game (facts' g_gametype 3 and above) is two teams: the players
//     on red and on blue at the game's end (the others are not rated in it),
//     ranked by the team score, or by each team's sum of kills − suicides
//     (its bots' too) when the game has no team score; equal scores are a
//     draw. Rated when each team has a player to rate.
//   - Any other game (a client's log, a game without facts) makes every
//     player a team of one, ranked by kills − suicides, equal scores tying.
//     Rated when it has two players to rate.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/status.h"
#include "files/game_figures.h"
#include "files/store.h"
#include "parse/game_facts.h"
#include "stats/insights.h"
#include "stats/player_merge.h"
#include "stats/rating.h"
#include "stats/state_bytes.h"

namespace fragtally {

// One row of the leaderboard.
struct LeaderboardRow {
  std::int64_t rank = 0;  // position in the ordered rows, from 1
  std::string name;
  std::int64_t games = 0;
  std::int64_t kills = 0;
  std::int64_t deaths = 0;
  std::int64_t suicides = 0;
  std::int64_t captures = 0;
  std::optional<std::int64_t> kd;      // hundredths, as KdHundredths
  std::optional<int> favouriteWeapon;  // KillTally slot 0 to 10; none without kills
  double mu = 0;
  double sigma = 0;
  double rating = 0;                      // mu − 3 sigma
  std::optional<std::int64_t> teamKills;  // the sum of the games that tell them
  std::optional<bool> bot;                // a bot in any game; none when never told
  std::vector<std::string> names;         // the exact names merged into the row
  std::optional<std::string> key;         // the player's key (stats/player_merge.h)
};

// Orders rows by rating (descending), then by the name's bytes, and numbers
// them from 1, keeping only players of at least minGames games. Neighbours
// whose ratings differ by at most kRatingTie (a run of them, taken from the
// highest) are equal and go by the names' bytes.
void RankRows(std::vector<LeaderboardRow>& rows, std::int64_t minGames = 0);

// What the web report's player pages show beyond the row. Series hold at most
// kSeriesPoints points: consecutive games are merged as the player's games
// grow, so memory stays flat however long the archive is.
inline constexpr std::size_t kSeriesPoints = 240;

struct SeriesPoint {
  std::int32_t firstGame = 0;  // archive numbers of the first and last game merged
  std::int32_t lastGame = 0;
  std::int32_t games = 0;
  std::int64_t kills = 0;
  std::int64_t deaths = 0;
  double rating = 0;  // the conservative rating after the last game
};

struct PlayerDetail {
  std::array<std::int64_t, kInsightWeapons> killsByWeapon{};
  std::vector<Opponent> opponents;  // by kills + deaths, largest first, then name bytes
  std::vector<SeriesPoint> series;
  Profile profile;  // as InsightsAccumulator gives it
  std::int32_t lastGame = 0;
};

// Fed the archive's games in order, one at a time; keeps a fixed amount per
// player (and per pair of players met, with detail), nothing per game.
class LeaderboardAccumulator {
 public:
  // merge (observed, outliving the accumulator, finished) joins entries into
  // players; without one a player is a name's exact bytes.
  explicit LeaderboardAccumulator(bool detail = false, RatingParameters parameters = {},
                                  PlayerMerge* merge = nullptr);

  // facts: the game's facts (files/facts_file.h); empty ones rate it as a
  // game without teams and bots.
  void Add(const GameFigures& game, const GameFacts& facts = {});

  // The player's id: players are numbered from 0 in the order they first
  // appear in the archive, so an id never changes as the archive grows
  // (with a merge, while the merge stays the same). -1 for a name not seen.
  std::int64_t IdOf(const std::string& name) const;
  std::size_t players() const { return players_.size(); }
  const std::string& NameOf(std::size_t id) const { return players_[id].name; }

  // Every player's row, in id order (unranked).
  std::vector<LeaderboardRow> Rows() const;
  // One player's row (unranked).
  LeaderboardRow RowOf(std::size_t id) const;
  const std::array<std::int64_t, kInsightWeapons>& KillsByWeaponOf(std::size_t id) const {
    return players_[id].weapons;
  }
  // One player's detail (empty without detail).
  PlayerDetail DetailOf(std::size_t id) const;

  // What the games added so far have left, to go on from in another run
  // (an accumulator made with the same detail, parameters and merge, the
  // merge loaded and finished again: see MatchesMerge).
  void SaveState(StateWriter& out) const;
  [[nodiscard]] bool LoadState(StateReader& in);
  // Whether each player is still a player of the merge, shown by the name
  // it had when first met: a merge that joined or renamed players since
  // makes these ids and rows stale.
  bool MatchesMerge() const;

 private:
  struct Player {
    std::string name;
    std::int64_t games = 0;
    std::int64_t kills = 0;
    std::int64_t deaths = 0;
    std::int64_t suicides = 0;
    std::int64_t captures = 0;
    std::array<std::int64_t, kInsightWeapons> weapons{};
    Rating rating;
    std::optional<Profile::Game> bestGame;
    std::int32_t lastGame = 0;
    std::vector<SeriesPoint> series;
    std::int32_t seriesBucket = 1;
    std::optional<std::int64_t> teamKills;
    std::optional<bool> bot;
    std::optional<std::size_t> merged;  // the merge's player
  };
  struct Pair {
    std::int64_t games = 0;
    std::int64_t kills = 0;   // the first's kills of the second
    std::int64_t deaths = 0;  // the second's kills of the first
  };

  std::uint32_t Id(const std::string& name, const std::optional<std::string>& key);
  // Rates the game's entries_ (facts empty or one per player).
  void Rate(const GameFigures& game, const GameFacts& facts);

  bool detail_;
  RatingParameters parameters_;
  PlayerMerge* merge_;
  std::unordered_map<std::size_t, std::uint32_t> mergedIds_;
  std::vector<Player> players_;
  std::unordered_map<std::string, std::uint32_t> ids_;
  // (player << 32 | opponent) -> what happened between them.
  std::unordered_map<std::uint64_t, Pair> pairs_;
  std::vector<std::vector<std::uint32_t>> opponentsOf_;
  // Reused per game.
  std::vector<std::size_t> entries_;
  std::vector<std::uint32_t> gameIds_;
  std::vector<Rating> gameRatings_;
  std::vector<std::int64_t> gameScores_;
  std::vector<std::int64_t> entryScores_;
  std::vector<std::size_t> gameTeams_;
  std::vector<std::size_t> rated_;
};

// Fills accumulator (made over merge) from the store's games: MergeStore
// (aliases.txt, then a first walk), then a second walk adds the games, only the games of gametype
// when one is given (a game whose type is unknown is then left out). Both
// walks stop early, with success, once cancelled (when given) says so.
Status WalkLeaderboard(Store& store, PlayerMerge& merge, LeaderboardAccumulator& accumulator,
                       std::optional<std::int32_t> gametype = std::nullopt,
                       const std::function<bool()>& cancelled = {});

// One player's line of a game's scoreboard, by the same rules as the
// leaderboard (a repeated name's later entries are left out).
struct ScoreboardRow {
  std::size_t entry = 0;  // the player's index in the game's players
  std::string name;
  std::int64_t score = 0;  // kills − suicides, what the rating ranks the game by
  std::int64_t kills = 0;
  std::int64_t deaths = 0;
  std::int64_t suicides = 0;
  std::int64_t captures = 0;
  std::optional<std::int64_t> kd;
  std::array<std::int64_t, kInsightWeapons> killsByWeapon{};
};

// The game's scoreboard: by score (highest first), then by name bytes.
std::vector<ScoreboardRow> ScoreboardOf(const GameFigures& game);

}  // namespace fragtally
