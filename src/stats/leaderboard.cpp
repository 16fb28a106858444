/*
 * Accumulates sums, ratings and per-opponent counts game by game, then turns them into rows,
 * details and rankings. Add resolves each entry to a player id through Id, sums it, and calls Rate
 * once all the scores of the game are in; the scratch vectors entries_, gameIds_ and entryScores_
 * share one index and tie these steps together. Ids index players_ and, with detail, opponentsOf_,
 * so both grow in step. Games must come in archive order, since ratings, best games and series
 * build on what came before. SaveState and LoadState mirror each other field by field, so a change
 * to one needs the same change in the other.
 */
#include "stats/leaderboard.h"

#include <algorithm>
#include <utility>

#include "parse/roster.h"

namespace fragtally {

// Sorts twice because a tolerance inside the comparator would not be transitive, and std::sort
// needs a strict weak ordering. The first pass orders by exact rating; the second reorders by name
// within each run of near-equal neighbours.
void RankRows(std::vector<LeaderboardRow>& rows, std::int64_t minGames) {
  std::erase_if(rows, [&](const LeaderboardRow& row) { return row.games < minGames; });
  std::sort(rows.begin(), rows.end(), [](const LeaderboardRow& a, const LeaderboardRow& b) {
    if (a.rating != b.rating) return a.rating > b.rating;
    return CompareNames(a.name, b.name) < 0;
  });
  // Ratings that differ only by rounding noise are equal: each run of
  // neighbours at most kRatingTie apart goes by the names' bytes.
  const auto byName = [](const LeaderboardRow& a, const LeaderboardRow& b) {
    return CompareNames(a.name, b.name) < 0;
  };
  // Each rating is compared with the one just before it, not with the first of the run, so a run
  // can span more than kRatingTie. Were the tolerance 1, ratings 10, 9 and 8 would form one run
  // and 6 would start the next.
  for (std::size_t first = 0; first < rows.size();) {
    std::size_t end = first + 1;
    while (end < rows.size() && rows[end - 1].rating - rows[end].rating <= kRatingTie) ++end;
    if (end - first > 1)
      std::sort(rows.begin() + static_cast<std::ptrdiff_t>(first),
                rows.begin() + static_cast<std::ptrdiff_t>(end), byName);
    first = end;
  }
  // Ranks are plain positions: players whose ratings tie still get different numbers.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].rank = static_cast<std::int64_t>(i) + 1;
}

LeaderboardAccumulator::LeaderboardAccumulator(bool detail, RatingParameters parameters,
                                               PlayerMerge* merge)
    : detail_(detail), parameters_(parameters), merge_(merge) {}

// Finds or creates the player for an entry. With a merge the merged player decides, so several
// names can lead to one id; without one the exact name does.
std::uint32_t LeaderboardAccumulator::Id(const std::string& name,
                                         const std::optional<std::string>& key) {
  std::optional<std::size_t> merged;
  if (merge_ != nullptr) {
    merged = merge_->PlayerOf(name, key);
    const auto found = mergedIds_.find(*merged);
    if (found != mergedIds_.end()) {
      // Records this further name too, so that IdOf finds the player under it. A name already
      // recorded keeps its first id, even if another key now leads it to a different player.
      ids_.try_emplace(name, found->second);
      return found->second;
    }
  } else {
    const auto found = ids_.find(name);
    if (found != ids_.end()) return found->second;
  }
  // The id is the index the new player is about to take, so it has to be read before emplace_back.
  const auto id = static_cast<std::uint32_t>(players_.size());
  Player& player = players_.emplace_back();
  player.name = merged ? merge_->ShownName(*merged) : name;
  player.merged = merged;
  player.rating = Rating{parameters_.mu0, parameters_.sigma0};
  if (detail_) opponentsOf_.emplace_back();
  ids_.try_emplace(name, id);
  if (merged) mergedIds_.emplace(*merged, id);
  return id;
}

std::int64_t LeaderboardAccumulator::IdOf(const std::string& name) const {
  const auto found = ids_.find(name);
  return found == ids_.end() ? -1 : static_cast<std::int64_t>(found->second);
}

// Entry sums come first, then the rating, then the rating of each series' last point: Rate needs
// the scores of the whole game, and the point shows the rating after it.
void LeaderboardAccumulator::Add(const GameFigures& game, const GameFacts& facts) {
  const std::vector<PlayerFigures>& players = game.players;
  // Facts are matched to players by position, so they count only when there is one for each entry.
  // Otherwise the game is added without keys, team kills or bot flags.
  const bool known = facts.players.size() == players.size();
  // The count of victim entry v, or 0 where a game's figures hold fewer
  // entries than players.
  const auto killsOf = [](const PlayerFigures& killer, std::size_t v) -> std::int64_t {
    return v < killer.victims.size() ? killer.victims[v].count : 0;
  };
  // A player's first entry in the game is the player; later ones only
  // count as killers.
  entries_.clear();
  gameIds_.clear();
  // Repeats are recognised by id, not by name: two different names that the merge joins are also
  // one player here, and the first entry wins. Id still runs for the skipped entry, which records
  // its name.
  for (std::size_t i = 0; i < players.size(); ++i) {
    const std::uint32_t id =
        Id(players[i].name, known ? facts.players[i].key : std::optional<std::string>());
    if (std::find(gameIds_.begin(), gameIds_.end(), id) != gameIds_.end()) continue;
    entries_.push_back(i);
    gameIds_.push_back(id);
  }

  entryScores_.clear();
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    const std::size_t p = entries_[e];
    const PlayerFigures& me = players[p];
    Player& player = players_[gameIds_[e]];
    const EntrySums sums = SumsOfEntry(game, p);
    const std::int64_t kills = sums.kills;
    const std::int64_t suicides = sums.suicides;
    const std::int64_t deaths = sums.deaths;
    for (std::size_t s = 0; s < sums.killsByWeapon.size(); ++s) {
      player.weapons[s] += sums.killsByWeapon[s];
    }
    player.games += 1;
    player.kills += kills;
    player.deaths += deaths;
    player.suicides += suicides;
    player.captures += sums.captures;
    player.lastGame = game.number;
    // The strict comparison keeps the oldest game on a tie, and a game without kills is not taken
    // as best.
    if (kills > 0 && (!player.bestGame || kills > player.bestGame->kills)) {
      player.bestGame = Profile::Game{game.number, kills};
    }
    entryScores_.push_back(kills - suicides);
    if (known) {
      const PlayerFacts& told = facts.players[p];
      // The sum stays none until some game tells a value, which keeps "unknown" apart from 0. The
      // bot flag works the same way and, once true, stays true.
      if (told.teamKills) player.teamKills = player.teamKills.value_or(0) + *told.teamKills;
      if (told.bot) player.bot = player.bot.value_or(false) || *told.bot;
    }

    if (!detail_) continue;
    for (std::size_t o = 0; o < entries_.size(); ++o) {
      if (o == e) continue;
      // The cast comes before the shift, as shifting a 32-bit value by 32 is undefined. Player 2
      // and opponent 5 give 2 * 4294967296 + 5 = 8589934597. The reverse pair has its own key,
      // filled when the outer loop reaches the other player.
      const std::uint64_t key = (static_cast<std::uint64_t>(gameIds_[e]) << 32) | gameIds_[o];
      auto [pair, inserted] = pairs_.try_emplace(key);
      // Listing an opponent only when the pair is new keeps the list free of duplicates and
      // guarantees a pair for each listed id, which DetailOf relies on.
      if (inserted) opponentsOf_[gameIds_[e]].push_back(gameIds_[o]);
      pair->second.games += 1;
      pair->second.kills += killsOf(me, entries_[o]);
      pair->second.deaths += killsOf(players[entries_[o]], p);
    }
    // The point of this game, merged into the last one while that holds
    // fewer games than the series' bucket.
    std::vector<SeriesPoint>& series = player.series;
    // With a bucket of 4, a last point of 3 games takes this game in, while one of 4 games is full
    // and a new point opens.
    if (series.empty() || series.back().games >= player.seriesBucket) {
      series.push_back(SeriesPoint{game.number, game.number, 0, 0, 0, 0});
    }
    SeriesPoint& point = series.back();
    point.lastGame = game.number;
    point.games += 1;
    point.kills += kills;
    point.deaths += deaths;
    // Halves the series by joining neighbours. At first, 241 points of one game become 120 points
    // of two and a last one of one; the bucket becomes 2, so game 242 joins that last point. The
    // reference point is dangling once series is replaced.
    if (series.size() > kSeriesPoints) {
      std::vector<SeriesPoint> merged;
      merged.reserve(kSeriesPoints / 2 + 1);
      for (std::size_t i = 0; i < series.size(); i += 2) {
        SeriesPoint m = series[i];
        if (i + 1 < series.size()) {
          const SeriesPoint& n = series[i + 1];
          m.lastGame = n.lastGame;
          m.games += n.games;
          m.kills += n.kills;
          m.deaths += n.deaths;
          // A joined point shows the rating after its later game. The newest point has no partner,
          // as 241 is odd, and its rating is set only after Rate.
          m.rating = n.rating;
        }
        merged.push_back(m);
      }
      series = std::move(merged);
      player.seriesBucket *= 2;
    }
  }

  // If Rate leaves the game unrated, the points below simply carry the player's unchanged rating.
  Rate(game, facts);
  if (detail_) {
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      Player& player = players_[gameIds_[e]];
      player.series.back().rating = player.rating.Conservative();
    }
  }
}

// Gathers the rated entries and their teams and scores, then updates their ratings in one go.
// rated_ holds positions in entries_, not player ids, and runs parallel to gameTeams_ and
// gameRatings_; gameScores_ has one value per team.
void LeaderboardAccumulator::Rate(const GameFigures& game, const GameFacts& facts) {
  const bool known = facts.players.size() == game.players.size();
  const auto bot = [&](std::size_t p) { return known && facts.players[p].bot.value_or(false); };
  const bool teams = IsTeamGametype(facts.gametype);
  rated_.clear();
  gameRatings_.clear();
  gameTeams_.clear();
  gameScores_.clear();
  if (teams) {
    // Red is team 0, blue team 1; each team's kills − suicides stand in for
    // a team score the log does not give.
    std::int64_t sums[2] = {0, 0};
    std::size_t rated[2] = {0, 0};
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      const std::size_t p = entries_[e];
      // Without facts for each player nobody gets a team, both counts stay 0 and the team game is
      // left unrated.
      if (!known || !facts.players[p].team) continue;
      const Team team = *facts.players[p].team;
      if (team != Team::kRed && team != Team::kBlue) continue;
      const std::size_t t = team == Team::kRed ? 0 : 1;
      // Added before the bot check, so bots still contribute to their team's result: a human with
      // 5 and a bot with 7 give the team 12 and one rated player.
      sums[t] += entryScores_[e];
      if (bot(p)) continue;
      ++rated[t];
      rated_.push_back(e);
      gameTeams_.push_back(t);
    }
    if (rated[0] == 0 || rated[1] == 0) return;
    // Both scores are needed; if just one is told, both teams fall back to their sums, so that
    // unlike figures are not compared.
    if (facts.redScore && facts.blueScore) {
      gameScores_ = {*facts.redScore, *facts.blueScore};
    } else {
      gameScores_ = {sums[0], sums[1]};
    }
  } else {
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      if (bot(entries_[e])) continue;
      rated_.push_back(e);
      // The team number is the size before its score is pushed, so it points at that very score:
      // three rated players become teams 0, 1 and 2.
      gameTeams_.push_back(gameScores_.size());
      gameScores_.push_back(entryScores_[e]);
    }
    if (rated_.size() < 2) return;
  }
  // Works on copies taken before the update, so every player is rated against the others' ratings
  // from before this game.
  for (const std::size_t e : rated_) gameRatings_.push_back(players_[gameIds_[e]].rating);
  UpdateTeamRatings(gameRatings_, gameTeams_, gameScores_, parameters_);
  for (std::size_t r = 0; r < rated_.size(); ++r)
    players_[gameIds_[rated_[r]]].rating = gameRatings_[r];
}

std::vector<LeaderboardRow> LeaderboardAccumulator::Rows() const {
  std::vector<LeaderboardRow> rows;
  rows.reserve(players_.size());
  for (std::size_t id = 0; id < players_.size(); ++id) rows.push_back(RowOf(id));
  return rows;
}

// Builds the row from the sums on each call; its rank stays 0 until RankRows numbers it.
LeaderboardRow LeaderboardAccumulator::RowOf(std::size_t id) const {
  const Player& p = players_[id];
  LeaderboardRow row;
  row.name = p.name;
  row.games = p.games;
  row.kills = p.kills;
  row.deaths = p.deaths;
  row.suicides = p.suicides;
  row.captures = p.captures;
  // Taken from the totals, not averaged over games: 1 / 2 and 9 / 3 make 10 / 5, so 200, where the
  // mean of the two would be 175.
  row.kd = KdHundredths(p.kills, p.deaths);
  row.favouriteWeapon = FavouriteWeapon(p.weapons);
  row.mu = p.rating.mu;
  row.sigma = p.rating.sigma;
  row.rating = p.rating.Conservative();
  row.teamKills = p.teamKills;
  row.bot = p.bot;
  if (p.merged) {
    row.names = merge_->NamesOf(*p.merged);
    row.key = merge_->KeyOf(*p.merged);
  } else {
    row.names = {p.name};
  }
  return row;
}

PlayerDetail LeaderboardAccumulator::DetailOf(std::size_t id) const {
  PlayerDetail detail;
  const Player& p = players_[id];
  detail.killsByWeapon = p.weapons;
  detail.series = p.series;
  detail.lastGame = p.lastGame;
  if (detail_) {
    for (const std::uint32_t other : opponentsOf_[id]) {
      // at() throws on a missing pair. Add creates pair and list entry together, and LoadState
      // refuses a list entry without its pair.
      const Pair& pair = pairs_.at((static_cast<std::uint64_t>(id) << 32) | other);
      detail.opponents.push_back(
          Opponent{players_[other].name, pair.games, pair.kills, pair.deaths});
    }
  }
  // Must precede CompleteProfile, which settles ties for nemesis and favourite victim by this
  // order.
  std::sort(detail.opponents.begin(), detail.opponents.end(), OpponentBefore);
  Profile& profile = detail.profile;
  profile.games = p.games;
  profile.kills = p.kills;
  profile.deaths = p.deaths;
  profile.suicides = p.suicides;
  profile.captures = p.captures;
  profile.bestGame = p.bestGame;
  CompleteProfile(profile, p.weapons, detail.opponents);
  return detail;
}

// Writes fields without names, so their order is the format. mergedIds_ is left out because
// LoadState can rebuild it; the rating parameters are not written either, so the caller has to
// supply the same ones.
void LeaderboardAccumulator::SaveState(StateWriter& out) const {
  out.Bool(detail_);
  out.Bool(merge_ != nullptr);
  out.U64(players_.size());
  for (const Player& p : players_) {
    out.Text(p.name);
    out.I64(p.games);
    out.I64(p.kills);
    out.I64(p.deaths);
    out.I64(p.suicides);
    out.I64(p.captures);
    for (const std::int64_t k : p.weapons) out.I64(k);
    out.F64(p.rating.mu);
    out.F64(p.rating.sigma);
    out.Bool(p.bestGame.has_value());
    if (p.bestGame) {
      out.I64(p.bestGame->game);
      out.I64(p.bestGame->kills);
    }
    out.I64(p.lastGame);
    out.U64(p.series.size());
    for (const SeriesPoint& point : p.series) {
      out.I64(point.firstGame);
      out.I64(point.lastGame);
      out.I64(point.games);
      out.I64(point.kills);
      out.I64(point.deaths);
      out.F64(point.rating);
    }
    out.I64(p.seriesBucket);
    out.Optional(p.teamKills);
    out.Optional(p.bot);
    out.Optional(p.merged);
  }
  out.U64(ids_.size());
  for (const auto& [name, id] : ids_) {
    out.Text(name);
    out.U64(id);
  }
  out.U64(pairs_.size());
  for (const auto& [key, pair] : pairs_) {
    out.U64(key);
    out.I64(pair.games);
    out.I64(pair.kills);
    out.I64(pair.deaths);
  }
  // No count of lists is written: there is one per player with detail and none without, which the
  // detail flag at the start tells the reader.
  for (const std::vector<std::uint32_t>& opponents : opponentsOf_) {
    out.U64(opponents.size());
    for (const std::uint32_t o : opponents) out.U64(o);
  }
}

// Reads into locals and replaces the members only at the end, so a failed load leaves the
// accumulator as it was, though the reader has moved on.
bool LeaderboardAccumulator::LoadState(StateReader& in) {
  if (in.Bool() != detail_ || in.Bool() != (merge_ != nullptr)) return false;
  std::vector<Player> players(in.Count(40));
  for (Player& p : players) {
    p.name = in.Text();
    p.games = in.I64();
    p.kills = in.I64();
    p.deaths = in.I64();
    p.suicides = in.I64();
    p.captures = in.I64();
    for (std::int64_t& k : p.weapons) k = in.I64();
    p.rating.mu = in.F64();
    p.rating.sigma = in.F64();
    if (in.Bool()) {
      Profile::Game best;
      best.game = static_cast<std::int32_t>(in.I64());
      best.kills = in.I64();
      p.bestGame = best;
    }
    p.lastGame = static_cast<std::int32_t>(in.I64());
    p.series.resize(in.Count(13));
    for (SeriesPoint& point : p.series) {
      point.firstGame = static_cast<std::int32_t>(in.I64());
      point.lastGame = static_cast<std::int32_t>(in.I64());
      point.games = static_cast<std::int32_t>(in.I64());
      point.kills = in.I64();
      point.deaths = in.I64();
      point.rating = in.F64();
    }
    p.seriesBucket = static_cast<std::int32_t>(in.I64());
    p.teamKills = in.Optional<std::int64_t>();
    p.bot = in.Optional<bool>();
    p.merged = in.Optional<std::size_t>();
    // A bucket below 1 would open a point for each game, and doubling 0 would never enlarge it.
    // Players must carry a merge player exactly when there is a merge, as Id and RowOf depend on
    // it.
    if (!in.ok() || p.seriesBucket < 1 || p.merged.has_value() != (merge_ != nullptr)) return false;
  }
  std::unordered_map<std::string, std::uint32_t> ids;
  const std::size_t names = in.Count(2);
  for (std::size_t i = 0; i < names && in.ok(); ++i) {
    std::string name = in.Text();
    ids.emplace(std::move(name), static_cast<std::uint32_t>(in.Index(players.size())));
  }
  std::unordered_map<std::uint64_t, Pair> pairs;
  const std::size_t pairCount = in.Count(4);
  for (std::size_t i = 0; i < pairCount && in.ok(); ++i) {
    const std::uint64_t key = in.U64();
    Pair& pair = pairs[key];
    pair.games = in.I64();
    pair.kills = in.I64();
    pair.deaths = in.I64();
  }
  std::vector<std::vector<std::uint32_t>> opponentsOf(detail_ ? players.size() : 0);
  for (std::size_t id = 0; id < opponentsOf.size() && in.ok(); ++id) {
    opponentsOf[id].resize(in.Count(1));
    for (std::uint32_t& o : opponentsOf[id]) {
      o = static_cast<std::uint32_t>(in.Index(players.size()));
      // Catches a listed opponent without a pair here, before DetailOf would throw on it.
      if (in.ok() && !pairs.contains((static_cast<std::uint64_t>(id) << 32) | o)) in.Fail();
    }
  }
  if (!in.ok()) return false;
  players_ = std::move(players);
  ids_ = std::move(ids);
  pairs_ = std::move(pairs);
  opponentsOf_ = std::move(opponentsOf);
  // Without this rebuild, Id would not recognise the loaded players of a merge and would number
  // them anew at their next game.
  mergedIds_.clear();
  for (std::size_t id = 0; id < players_.size(); ++id) {
    if (players_[id].merged)
      mergedIds_.emplace(*players_[id].merged, static_cast<std::uint32_t>(id));
  }
  return true;
}

// LoadState does not make this check, so the caller has to after loading. IsPlayer is tested
// first, so the shown name is asked only for a player the merge still has.
bool LeaderboardAccumulator::MatchesMerge() const {
  if (merge_ == nullptr) return true;
  for (const Player& p : players_) {
    if (!p.merged || !merge_->IsPlayer(*p.merged) || merge_->ShownName(*p.merged) != p.name)
      return false;
  }
  return true;
}

Status WalkLeaderboard(Store& store, PlayerMerge& merge, LeaderboardAccumulator& accumulator,
                       std::optional<std::int32_t> gametype,
                       const std::function<bool()>& cancelled) {
  // The merge has to be complete before the first Add, because Id fixes a player's id at once and
  // never joins two ids later.
  if (Status merged = MergeStore(store, merge, cancelled); !merged.ok()) return merged;
  return store.ForEachGameWithFacts([&](const GameFigures& game, const GameFacts& facts) {
    if (!gametype || facts.gametype == gametype) accumulator.Add(game, facts);
    // Asked after the game is added, so a cancelled walk still includes the game at hand.
    return !cancelled || !cancelled();
  });
}

// Works from a single game without a merge, so repeats are found by exact name and two names of
// one merged player keep separate lines.
std::vector<ScoreboardRow> ScoreboardOf(const GameFigures& game) {
  const std::vector<PlayerFigures>& players = game.players;
  std::vector<ScoreboardRow> rows;
  for (std::size_t i = 0; i < players.size(); ++i) {
    const bool repeated = std::any_of(rows.begin(), rows.end(), [&](const ScoreboardRow& r) {
      return r.name == players[i].name;
    });
    if (repeated) continue;
    ScoreboardRow& row = rows.emplace_back();
    // Keeps the index in game.players, which the sort below would otherwise lose.
    row.entry = i;
    row.name = players[i].name;
    const EntrySums sums = SumsOfEntry(game, i);
    row.killsByWeapon = sums.killsByWeapon;
    row.kills = sums.kills;
    row.deaths = sums.deaths;
    row.suicides = sums.suicides;
    row.captures = sums.captures;
    row.score = row.kills - row.suicides;
    row.kd = KdHundredths(row.kills, row.deaths);
  }
  // Names are unique among the rows, so score and name together settle the order completely.
  std::stable_sort(rows.begin(), rows.end(), [](const ScoreboardRow& a, const ScoreboardRow& b) {
    if (a.score != b.score) return a.score > b.score;
    return CompareNames(a.name, b.name) < 0;
  });
  return rows;
}

}  // namespace fragtally
