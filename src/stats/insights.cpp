/*
 * Turns a stream of per-game figures into one player's totals, game rows and opponents.
 * InsightsAccumulator takes the games one by one through Add, which gets each game's sums from
 * SumsOfEntry, and Finish then names and sorts the opponents and completes the profile. During the
 * walk opponents are known by the order they were first met; Finish renumbers the games'
 * references to the sorted order, on which the lookups in Insights depend. Ratios are integers in
 * hundredths, so 250 means 2.50.
 */
#include "stats/insights.h"

#include <algorithm>
#include <utility>

namespace fragtally {
namespace {

// Room for the rows of this many games is taken at once: address space only,
// whose pages are touched as the rows come, so that a long walk does not copy
// its rows (and fault in twice their pages) each time they outgrow it.
constexpr std::size_t kReservedGames = std::size_t{1} << 16;

}  // namespace

// Gives no value for 0 deaths, however many kills there are. The sign is set aside first, so that
// halves round away from zero on both sides.
std::optional<std::int64_t> KdHundredths(std::int64_t kills, std::int64_t deaths) {
  if (deaths == 0) return std::nullopt;
  const bool negative = (kills < 0) != (deaths < 0);
  // Magnitudes as unsigned, so that the lowest int64 has one too. Sums of
  // 32-bit counters over any archive stay far below 2^57, where 100 times the
  // remainder would no longer fit.
  const auto magnitude = [](std::int64_t v) {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  };
  const std::uint64_t k = magnitude(kills);
  const std::uint64_t d = magnitude(deaths);
  // Below 2^24 the largest numerator is under 201 * 2^24, about 3.37 billion, which still fits in
  // 32 unsigned bits. With 7 kills and 3 deaths it is (1400 + 3) / 6 = 233.
  if (k < (1U << 24) && d < (1U << 24)) {
    // A game's figures: round(100k / d) = floor((200k + d) / 2d), one 32-bit
    // division, as every row of a long progress takes one.
    const auto value = static_cast<std::int64_t>(
        (static_cast<std::uint32_t>(k) * 200U + static_cast<std::uint32_t>(d)) /
        (static_cast<std::uint32_t>(d) * 2U));
    return negative ? -value : value;
  }
  // Splitting off the whole part keeps kills from being multiplied by 100 before the division. For
  // 20,000,000 over 3 the whole part is 6,666,666 and the remainder 2 gives 200 / 3 = 66 with 2
  // left over, which rounds up to 666,666,667.
  const std::uint64_t whole = k / d;
  const std::uint64_t scaled = (k % d) * 100;
  std::uint64_t hundredths = whole * 100 + scaled / d;
  // Half or more of a hundredth left over rounds away from zero.
  if ((scaled % d) * 2 >= d) ++hundredths;
  const auto value = static_cast<std::int64_t>(hundredths);
  return negative ? -value : value;
}

// The entry must be a valid index into the game's players. Kills come from the player's own row,
// but deaths are gathered across the rows: the suicides plus what each row counts against this
// entry, so 2 suicides and counts of 3 and 4 make 9.
EntrySums SumsOfEntry(const GameFigures& game, std::size_t entry) {
  const PlayerFigures& me = game.players[entry];
  EntrySums sums;
  for (int s = 0; s < kInsightWeapons; ++s) {
    const std::int64_t kills = me.kills[static_cast<std::size_t>(s)];
    sums.killsByWeapon[static_cast<std::size_t>(s)] = kills;
    sums.kills += kills;
  }
  sums.captures = me.kills[kCaptureSlot];
  for (const std::int32_t deaths : me.suicides) sums.suicides += deaths;
  sums.deaths = sums.suicides;
  // A game's figures may hold fewer victim entries than players.
  for (const PlayerFigures& other : game.players) {
    if (entry < other.victims.size()) sums.deaths += other.victims[entry].count;
  }
  return sums;
}

// The strict comparison keeps the lower slot on a tie: kills of 4, 9 and 9 give slot 1. A slot
// without positive kills is never chosen, so the result can be empty.
std::optional<int> FavouriteWeapon(std::span<const std::int64_t, kInsightWeapons> killsByWeapon) {
  std::optional<int> favourite;
  for (int s = 0; s < kInsightWeapons; ++s) {
    const std::int64_t kills = killsByWeapon[static_cast<std::size_t>(s)];
    if (kills > 0 && (!favourite || kills > killsByWeapon[static_cast<std::size_t>(*favourite)])) {
      favourite = s;
    }
  }
  return favourite;
}

// Puts the opponent with the most kills and deaths together first. Equal entries compare false
// both ways, as std::sort requires.
bool OpponentBefore(const Opponent& x, const Opponent& y) {
  const std::int64_t xs = x.kills + x.deaths;
  const std::int64_t ys = y.kills + y.deaths;
  if (xs != ys) return xs > ys;
  return CompareNames(x.name, y.name) < 0;
}

// Expects the totals in profile to be summed already and opponents to be in their final order.
// Only a strictly larger count replaces a choice, so among equals the one listed first wins.
void CompleteProfile(Profile& profile, std::span<const std::int64_t, kInsightWeapons> killsByWeapon,
                     std::span<const Opponent> opponents) {
  profile.kd = KdHundredths(profile.kills, profile.deaths);
  if (const std::optional<int> slot = FavouriteWeapon(killsByWeapon)) {
    profile.favouriteWeapon =
        Profile::Weapon{*slot, killsByWeapon[static_cast<std::size_t>(*slot)]};
  }
  for (const Opponent& opponent : opponents) {
    if (opponent.deaths > 0 && (!profile.nemesis || opponent.deaths > profile.nemesis->count)) {
      profile.nemesis = Profile::Player{opponent.name, opponent.deaths};
    }
    if (opponent.kills > 0 &&
        (!profile.favouriteVictim || opponent.kills > profile.favouriteVictim->count)) {
      profile.favouriteVictim = Profile::Player{opponent.name, opponent.kills};
    }
  }
}

// All games share one flat array, in which each row marks its own stretch by start and length. The
// span points into this object and must not outlive it.
std::span<const std::uint32_t> Insights::OpponentsOf(const PlayerGame& game) const {
  return std::span<const std::uint32_t>(gameOpponents_)
      .subspan(game.firstOpponent, game.opponentCount);
}

// An opponent's position in the sorted list is the id the games refer to, so the name is looked up
// once and the rows are searched by number. An unknown name gives an empty result, as do
// references that were not collected.
std::vector<PlayerGame> Insights::GamesWith(std::string_view name) const {
  std::vector<PlayerGame> shared;
  const auto found = std::find_if(opponents_.begin(), opponents_.end(),
                                  [&](const Opponent& o) { return o.name == name; });
  if (found == opponents_.end()) return shared;
  const auto id = static_cast<std::uint32_t>(found - opponents_.begin());
  for (const PlayerGame& game : games_) {
    const std::span<const std::uint32_t> met = OpponentsOf(game);
    if (std::find(met.begin(), met.end(), id) != met.end()) shared.push_back(game);
  }
  return shared;
}

InsightsAccumulator::InsightsAccumulator(std::string player, InsightsDetail detail)
    : detail_(detail) {
  result_.player_ = std::move(player);
  // References need both the rows that mark their stretches and the opponents they point to;
  // without either they are not collected.
  detail_.gameOpponents = detail_.gameOpponents && detail_.games && detail_.opponents;
  // Id 0: the player's own name, which is nobody's opponent.
  opponentIds_.IdOf(result_.player_);
  if (detail_.games) result_.games_.reserve(kReservedGames);
}

void InsightsAccumulator::Add(const GameFigures& game) {
  const std::vector<PlayerFigures>& players = game.players;
  const std::string& player = result_.player_;
  const auto me = std::find_if(players.begin(), players.end(),
                               [&](const PlayerFigures& p) { return SameName(p.name, player); });
  // Nothing has been changed yet, so a game without the player leaves no trace in the totals.
  if (me == players.end()) return;
  const auto p = static_cast<std::size_t>(me - players.begin());

  const EntrySums sums = SumsOfEntry(game, p);
  PlayerGame row;
  row.game = game.number;
  row.players = static_cast<std::int32_t>(players.size());
  row.kills = sums.kills;
  row.deaths = sums.deaths;
  row.suicides = sums.suicides;
  row.captures = sums.captures;
  for (std::size_t s = 0; s < sums.killsByWeapon.size(); ++s) {
    result_.killsByWeapon_[s] += sums.killsByWeapon[s];
  }
  // Taken before the loop below appends anything, so it marks where this game's stretch begins;
  // opponentCount grows with each reference added.
  row.firstOpponent = static_cast<std::uint32_t>(result_.gameOpponents_.size());
  if (detail_.opponents) {
    // The count of victim entry v, or 0 where a game's figures hold fewer
    // entries than players.
    const auto killsOf = [](const PlayerFigures& killer, std::size_t v) -> std::int64_t {
      return v < killer.victims.size() ? killer.victims[v].count : 0;
    };
    std::vector<Opponent>& opponents = result_.opponents_;
    for (std::size_t k = 0; k < players.size(); ++k) {
      if (k == p) continue;
      const PlayerFigures& other = players[k];
      const std::uint32_t nameId = opponentIds_.IdOf(other.name);
      if (nameId == 0) continue;  // the player's name again
      const std::uint32_t id = nameId - 1;
      // Ids follow the order in which names first appear, so a new name's id is exactly the next
      // free position. With three opponents known, a new name gets name id 4 and id 3, and one
      // entry is appended for it.
      if (id == opponents.size()) opponents.emplace_back();  // named by Finish
      Opponent& opponent = opponents[id];
      opponent.games += 1;
      opponent.kills += killsOf(*me, k);
      opponent.deaths += killsOf(other, p);
      if (detail_.gameOpponents) {
        result_.gameOpponents_.push_back(id);
        ++row.opponentCount;
      }
    }
  }

  Profile& profile = result_.profile_;
  profile.games += 1;
  profile.kills += row.kills;
  profile.deaths += row.deaths;
  profile.suicides += row.suicides;
  profile.captures += row.captures;
  // A later game with equally many kills does not replace the earlier one, and without a game with
  // kills there is no best game.
  if (row.kills > 0 && (!profile.bestGame || row.kills > profile.bestGame->kills)) {
    profile.bestGame = Profile::Game{row.game, row.kills};
  }
  if (detail_.games) result_.games_.push_back(row);
}

// Callable only on an rvalue, since it moves the results out and leaves the accumulator spent.
Insights InsightsAccumulator::Finish() && {
  Insights insights = std::move(result_);
  // The names must be in place before the sort, which falls back on them for ties. The offset of 1
  // skips the player's own name.
  for (std::size_t i = 0; i < insights.opponents_.size(); ++i) {
    insights.opponents_[i].name = opponentIds_.NameOf(static_cast<std::uint32_t>(i + 1));
  }
  opponentIds_ = NameIds();

  // Order the opponents and renumber the games' references to them.
  std::vector<std::uint32_t> order(insights.opponents_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  const std::vector<Opponent>& met = insights.opponents_;
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return OpponentBefore(met[a], met[b]); });
  // The inverse of order, leading from an old id to its new position: an order of 2, 0, 1 gives
  // newId 1, 2, 0. Sorting numbers instead of the opponents themselves keeps the old ids known for
  // this step.
  std::vector<std::uint32_t> newId(order.size());
  std::vector<Opponent> sorted;
  sorted.reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    newId[order[i]] = static_cast<std::uint32_t>(i);
    sorted.push_back(std::move(insights.opponents_[order[i]]));
  }
  insights.opponents_ = std::move(sorted);
  for (std::uint32_t& id : insights.gameOpponents_) id = newId[id];

  // Has to follow the sort, because ties for nemesis and favourite victim go to the opponent
  // listed first.
  CompleteProfile(insights.profile_, insights.killsByWeapon_, insights.opponents_);
  return insights;
}

// Keeps running sums, adding each game and dropping the one that leaves the window, so the cost
// per game does not depend on the window. With a window of 2, kills of 1, 3, 5 and one death each
// give 100, 200, 400. The first values cover fewer games, and a window of 0 drops none, giving the
// ratio since the first game.
std::vector<std::optional<std::int64_t>> MovingKd(std::span<const PlayerGame> games,
                                                  std::size_t window) {
  std::vector<std::optional<std::int64_t>> values;
  values.reserve(games.size());
  std::int64_t kills = 0;
  std::int64_t deaths = 0;
  for (std::size_t i = 0; i < games.size(); ++i) {
    kills += games[i].kills;
    deaths += games[i].deaths;
    if (window > 0 && i >= window) {
      kills -= games[i - window].kills;
      deaths -= games[i - window].deaths;
    }
    values.push_back(KdHundredths(kills, deaths));
  }
  return values;
}

}  // namespace fragtally
