// RosterBuilder: a game's roster credited through hash tables of names.

#include "parse/roster_builder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <numeric>
#include <utility>

#include "parse/classify_line.h"
#include "parse/obituary.h"

namespace fragtally {

namespace {

std::uint64_t Load64(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

std::uint32_t Load32(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, 4);
  return word;
}

// The last (up to) eight bytes of a name, as a word that, with the name's
// words before them, tells names of one length apart: for fewer than eight
// bytes two overlapping loads of four, or of single bytes, cover them all.
// Only bytes of the name are read.
std::uint64_t LastWord(const char* p, std::size_t n) {
  if (n >= 8) return Load64(p + n - 8);
  if (n >= 4) return std::uint64_t{Load32(p)} << 32 | Load32(p + n - 4);
  if (n == 0) return 0;
  const auto byte = [&](std::size_t at) {
    return std::uint64_t{static_cast<unsigned char>(p[at])};
  };
  return byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);
}

// The first and last (up to) eight bytes of a name as words, which with its
// length tell apart every two names of up to 16 bytes (most are), and a hash
// of all its bytes, for the longer ones.
struct NameWords {
  std::uint64_t head;
  std::uint64_t tail;
  std::uint64_t hash;
};

NameWords WordsOf(std::string_view name) {
  const char* const p = name.data();
  const std::size_t n = name.size();
  NameWords words;
  if (n > 8) {
    words.head = Load64(p);
    words.tail = Load64(p + n - 8);
  } else {
    words.head = LastWord(p, n);
    words.tail = 0;
  }
  std::uint64_t hash = (words.head ^ n) * 0x9E3779B97F4A7C15ull;
  // The words between head and tail, for a name of more than 16 bytes.
  for (std::size_t at = 8; at + 8 < n; at += 8) {
    hash = (hash ^ Load64(p + at)) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 29;
  }
  hash = (hash ^ words.tail) * 0x94D049BB133111EBull;
  words.hash = hash ^ (hash >> 32);
  return words;
}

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

// Head and tail cover every byte of a name of up to this many; a longer one
// whose words and hash agree is compared whole.
constexpr std::size_t kWordsTellApart = 16;

// Whether a name field holds name, whose length is that of the field's name.
bool SameName(const char (&field)[kNameField], std::string_view name) {
  const std::size_t n = name.size();
  for (std::size_t at = 0; at + 8 < n; at += 8) {
    if (Load64(field + at) != Load64(name.data() + at)) return false;
  }
  return LastWord(field, n) == LastWord(name.data(), n);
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

inline RosterBuilder::Found RosterBuilder::FindOrAddPlayer(std::string_view name) {
  const NameWords words = WordsOf(name);
  const std::size_t mask = nameMask_;
  for (std::size_t slot = words.hash & mask;; slot = (slot + 1) & mask) {
    const NameSlot& held = names_[slot];
    if (held.record == nullptr) return AddPlayer(name, words.hash, words.head, words.tail, slot);
    if (held.head == words.head && held.tail == words.tail && held.length == name.size() &&
        (name.size() <= kWordsTellApart || SameName(held.record->name, name))) {
      return {held.record, held.id};
    }
  }
}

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
  if (line.empty()) return;
  line.remove_suffix(1);
  const classify::Classified c = classify::Classify(line);
  const std::int32_t index = c.index;
  switch (c.result) {
    case kKillerMatch: {
      const auto slot = static_cast<std::size_t>(kKillerSlot[static_cast<std::size_t>(index)]);
      const Found killer = FindOrAddPlayer(ClippedName(c.name));
      killer.record->kills[slot] += 1;
      const PlayerId dead = FindOrAddPlayer(ClippedName(c.victim)).id;
      if (index < kFirstCaptureEntry) {
        Pair& pair = pairs_[killer.id * side_ + dead];
        pair.count += 1;
        pair.byWeapon[slot] += 1;
      }
      break;
    }
    case kDeathMatch: {
      const auto slot = static_cast<std::size_t>(kDeathSlot[static_cast<std::size_t>(index)]);
      FindOrAddPlayer(ClippedName(c.name)).record->suicides[slot] += 1;
      break;
    }
    default: break;
  }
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
