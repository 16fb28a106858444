// RosterBuilder: a game's roster credited through hash tables of names.

#include "parse/roster_builder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <numeric>
#include <utility>

#include "parse/roster_credit.h"

namespace fragtally {

namespace {

using roster_names::Load64;

// The first (up to) eight bytes of a name as a number whose order is that of
// the bytes, unsigned, with the name's end below every byte: a name holds no
// NUL, so a shorter one that begins another is the lower.
std::uint64_t OrderKey(std::string_view name) {
  if (name.size() >= 8) {
    std::uint64_t word = Load64(name.data());
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
  }
  std::uint64_t key = 0;
  for (std::size_t at = 0; at < name.size(); ++at) {
    key |= std::uint64_t{static_cast<unsigned char>(name[at])} << (56 - 8 * at);
  }
  return key;
}

constexpr std::size_t kFirstTableSize = 64;
constexpr std::size_t kKeptTableSize = 4096;
// The pairs' side: a game of up to this many players (nearly every one) never
// grows the pairs' table, and one of more leaves no larger one behind.
constexpr std::size_t kFirstSide = 32;

}  // namespace

RosterBuilder::RosterBuilder()
    : names_(kFirstTableSize),
      nameMask_(kFirstTableSize - 1),
      pairs_(kFirstSide * kFirstSide, Pair{}),
      side_(kFirstSide) {}

RosterBuilder::~RosterBuilder() { Release(); }

RosterBuilder::Found RosterBuilder::AddPlayer(std::string_view name, std::uint64_t hash,
                                              std::uint64_t head, std::uint64_t tail,
                                              std::size_t slot) {
  const auto id = static_cast<PlayerId>(players_.size());
  if (id == side_) GrowPairs();
  auto record = std::make_unique<PlayerRecord>();
  if (!name.empty()) std::memcpy(record->name, name.data(), name.size());
  const auto length = static_cast<std::uint32_t>(name.size());
  players_.push_back({record.get(), hash, head, tail, length, OrderKey(name)});
  PlayerRecord* const added = record.release();  // players_ owns it now
  names_[slot] = {head, tail, length, id, added};
  usedNames_.push_back(static_cast<std::uint32_t>(slot));
  // At most half full, so that a search ends soon at a free slot.
  if (2 * players_.size() > names_.size()) GrowNames();
  return {added, id};
}

void RosterBuilder::GrowNames() {
  names_.assign(2 * names_.size(), NameSlot{});
  usedNames_.clear();
  const std::size_t mask = nameMask_ = names_.size() - 1;
  for (PlayerId id = 0; id < players_.size(); ++id) {
    const Player& player = players_[id];
    std::size_t slot = player.hash & mask;
    while (names_[slot].record != nullptr) slot = (slot + 1) & mask;
    names_[slot] = {player.head, player.tail, player.length, id, player.record};
    usedNames_.push_back(static_cast<std::uint32_t>(slot));
  }
}

void RosterBuilder::GrowPairs() {
  const std::size_t side = 2 * side_;
  std::vector<Pair> grown(side * side, Pair{});
  for (std::size_t k = 0; k < players_.size(); ++k) {
    std::copy_n(pairs_.begin() + static_cast<std::ptrdiff_t>(k * side_), players_.size(),
                grown.begin() + static_cast<std::ptrdiff_t>(k * side));
  }
  pairs_.swap(grown);
  side_ = side;
}

void RosterBuilder::Credit(std::string_view line) {
  if (!line.empty()) CreditLine(line);
}

GameRoster RosterBuilder::Finish(std::int32_t& players) {
  GameRoster roster;
  players = static_cast<std::int32_t>(players_.size());
  std::vector<PlayerId> order(players_.size());
  std::iota(order.begin(), order.end(), PlayerId{0});
  const auto nameOf = [&](PlayerId id) {
    return std::string_view(players_[id].record->name, players_[id].length);
  };
  std::sort(order.begin(), order.end(), [&](PlayerId a, PlayerId b) {
    const std::uint64_t keyA = players_[a].orderKey;
    const std::uint64_t keyB = players_[b].orderKey;
    if (keyA != keyB) return keyA < keyB;
    return CompareNames(nameOf(a), nameOf(b)) < 0;
  });
  std::vector<PlayerRecord*> sorted(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) sorted[k] = players_[order[k]].record;
  // From here on the roster owns the players, and each victim record from
  // when it is linked, so that an allocation that fails frees nothing twice.
  PlayerRecord** tail = &roster.root;
  for (PlayerRecord* const player : sorted) {
    *tail = player;
    tail = &player->right;
  }
  const std::size_t count = order.size();
  players_.clear();
  // The pairs are cleared however this ends, so that the next game starts
  // from none.
  struct ClearOnExit {
    RosterBuilder& builder;
    std::size_t players;
    ~ClearOnExit() { builder.ClearPairs(players); }
  } clear{*this, count};
  for (std::size_t k = 0; k < count; ++k) {
    VictimRecord** victims = &sorted[k]->victims;
    const Pair* const row = pairs_.data() + order[k] * side_;
    for (std::size_t v = 0; v < count; ++v) {
      const Pair& pair = row[order[v]];
      auto* const victim = new VictimRecord(sorted[v]->name, pair.count, pair.byWeapon);
      *victims = victim;
      victims = &victim->right;
    }
  }
  return roster;
}

void RosterBuilder::ClearPairs(std::size_t players) {
  // A game of very many names leaves no large tables behind; the others are
  // cleared where they were used.
  if (side_ > kFirstSide) {
    pairs_.assign(kFirstSide * kFirstSide, Pair{});
    side_ = kFirstSide;
  } else {
    for (std::size_t k = 0; k < players; ++k) {
      std::fill_n(pairs_.begin() + static_cast<std::ptrdiff_t>(k * side_), players, Pair{});
    }
  }
  if (names_.size() > kKeptTableSize) {
    names_.assign(kFirstTableSize, NameSlot{});
    nameMask_ = kFirstTableSize - 1;
  } else {
    for (const std::uint32_t slot : usedNames_) names_[slot] = NameSlot{};
  }
  usedNames_.clear();
}

void RosterBuilder::Release() {
  for (const Player& player : players_) delete player.record;
  ClearPairs(players_.size());
  players_.clear();
}

}  // namespace fragtally
