#include "parse/roster.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <utility>

#include "parse/obituary.h"

namespace fragtally {

GameRoster& GameRoster::operator=(GameRoster&& other) noexcept {
  if (this != &other) {
    FreeRoster(root);
    root = other.root;
    other.root = nullptr;
  }
  return *this;
}

GameRoster::~GameRoster() { FreeRoster(root); }

namespace {

// Released records of one size, chained through their first bytes. Sanitizer
// builds allocate every record afresh, so that a use after release is caught.
class RecordCache {
 public:
  static constexpr std::size_t kMaxKept = 4096;

  RecordCache() = default;
  RecordCache(const RecordCache&) = delete;
  RecordCache& operator=(const RecordCache&) = delete;
  ~RecordCache() {
    closed_ = true;  // records released later are freed at once
    while (head_ != nullptr) {
      Node* const next = head_->next;
      ::operator delete(head_);
      head_ = next;
    }
  }

  void* Take(std::size_t size) {
    if (kRecycle && !closed_ && head_ != nullptr) {
      Node* const node = head_;
      head_ = node->next;
      --kept_;
      return node;
    }
    return ::operator new(size);
  }

  void Give(void* record) noexcept {
    if (!kRecycle || closed_ || kept_ >= kMaxKept) {
      ::operator delete(record);
      return;
    }
    head_ = new (record) Node{head_};
    ++kept_;
  }

 private:
  struct Node {
    Node* next;
  };
#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool kRecycle = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  static constexpr bool kRecycle = false;
#else
  static constexpr bool kRecycle = true;
#endif
#else
  static constexpr bool kRecycle = true;
#endif
  Node* head_ = nullptr;
  std::size_t kept_ = 0;
  bool closed_ = false;
};

thread_local RecordCache victimCache;
thread_local RecordCache playerCache;

}  // namespace

void* VictimRecord::operator new(std::size_t size) { return victimCache.Take(size); }
void VictimRecord::operator delete(void* record, std::size_t) noexcept {
  victimCache.Give(record);
}
void* PlayerRecord::operator new(std::size_t size) { return playerCache.Take(size); }
void PlayerRecord::operator delete(void* record, std::size_t) noexcept {
  playerCache.Give(record);
}

std::string_view FieldName(const char (&field)[kNameField]) {
  const void* nul = std::memchr(field, '\0', kMaxNameLength);
  const std::size_t length =
      nul == nullptr ? kMaxNameLength : static_cast<std::size_t>(static_cast<const char*>(nul) - field);
  return {field, length};
}

std::string_view StoredName(std::string_view name) {
  const auto nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  return name.substr(0, std::min(name.size(), kMaxNameLength));
}

void SetFieldName(char (&field)[kNameField], std::string_view name) {
  const std::string_view stored = StoredName(name);
  std::memset(field, 0, kNameField);
  // An empty view may carry no pointer at all, which memcpy must not see.
  if (!stored.empty()) std::memcpy(field, stored.data(), stored.size());
}

int CompareNames(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  if (common > 0) {
    const int c = std::memcmp(a.data(), b.data(), common);  // memcmp compares as unsigned char
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void ClearTallies(KillTally& kills, SuicideTally& suicides) {
  kills.fill(0);
  suicides.fill(0);
}

void ClearKillTally(KillTally& kills) { kills.fill(0); }

namespace {

// CompareNames(FieldName(field), wanted) for a wanted name as StoredName
// gives it (no NUL, at most 63 bytes), without first measuring the field.
// Where the field's name is shorter, its NUL meets a non-NUL byte of wanted
// and makes it the smaller, as strcmp has it.
int CompareField(const char (&field)[kNameField], std::string_view wanted) {
  if (!wanted.empty()) {
    const int c = std::memcmp(field, wanted.data(), wanted.size());
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return wanted.size() < kMaxNameLength && field[wanted.size()] != '\0' ? 1 : 0;
}

// A name already cut at its first NUL (or known to hold none), cut to what a
// name field holds: what StoredName gives, without searching for a NUL.
std::string_view Clipped(std::string_view name) {
  return name.substr(0, std::min(name.size(), kMaxNameLength));
}

// Find-or-insert for a name as StoredName gives it.
template <typename Record>
Record* FindOrInsertStored(Record*& root, std::string_view wanted) {
  Record** link = &root;
  while (*link != nullptr) {
    const int c = CompareField((*link)->name, wanted);
    if (c > 0) {
      link = &(*link)->left;
    } else if (c < 0) {
      link = &(*link)->right;
    } else {
      return *link;
    }
  }
  *link = new Record;
  std::memset((*link)->name, 0, kNameField);
  if (!wanted.empty()) std::memcpy((*link)->name, wanted.data(), wanted.size());
  return *link;
}

template <typename Record>
Record* FindOrInsert(Record*& root, std::string_view name) {
  return FindOrInsertStored(root, StoredName(name));
}

void CreditVictimStored(VictimRecord*& root, std::string_view name, std::int32_t index) {
  if (index < 0 || index >= kFirstCaptureEntry) return;
  VictimRecord* const record = FindOrInsertStored(root, name);
  record->count += 1;
  record->byWeapon[static_cast<std::size_t>(kKillerSlot[static_cast<std::size_t>(index)])] += 1;
}

void CreditKillStored(PlayerRecord*& root, std::int32_t index, std::string_view killer,
                      std::string_view victim) {
  if (index < 0 || index >= kKillerEntries) return;
  PlayerRecord* const player = FindOrInsertStored(root, killer);
  player->kills[static_cast<std::size_t>(kKillerSlot[static_cast<std::size_t>(index)])] += 1;
  if (index < kFirstCaptureEntry) CreditVictimStored(player->victims, victim, index);
}

void CreditDeathStored(PlayerRecord*& root, std::int32_t index, std::string_view name) {
  if (index < 0 || index >= kDeathEntries) return;
  PlayerRecord* const player = FindOrInsertStored(root, name);
  player->suicides[static_cast<std::size_t>(kDeathSlot[static_cast<std::size_t>(index)])] += 1;
}

// Releases a tree or chain without recursion: a record with a left child is
// rotated right until the leftmost record is at the top, which is then freed.
template <typename Record, typename Release>
void FreeTree(Record*& root, Release&& release) {
  Record* at = root;
  while (at != nullptr) {
    if (at->left != nullptr) {
      Record* const l = at->left;
      at->left = l->right;
      l->right = at;
      at = l;
    } else {
      Record* const next = at->right;
      release(at);
      at = next;
    }
  }
  root = nullptr;
}

}  // namespace

PlayerRecord* AddPlayer(PlayerRecord*& root, std::string_view name) {
  return FindOrInsert(root, name);
}

VictimRecord* AddVictim(VictimRecord*& root, std::string_view name) {
  return FindOrInsert(root, name);
}

void CreditKill(PlayerRecord*& root, std::int32_t index, std::string_view killer,
                std::string_view victim) {
  CreditKillStored(root, index, StoredName(killer), StoredName(victim));
}

void CreditVictim(VictimRecord*& root, std::string_view name, std::int32_t index) {
  CreditVictimStored(root, StoredName(name), index);
}

void CreditDeath(PlayerRecord*& root, std::int32_t index, std::string_view name) {
  CreditDeathStored(root, index, StoredName(name));
}

void HandleObituaryLine(PlayerRecord*& root, std::string_view line) {
  const auto nul = line.find('\0');
  if (nul != std::string_view::npos) line = line.substr(0, nul);
  if (line.empty()) return;
  line.remove_suffix(1);
  std::int32_t index = 0;
  std::string_view name;
  std::string_view victim;
  // The names are pieces of a line without NUL.
  switch (ClassifyLine(line, index, name, victim)) {
    case kKillerMatch:
      CreditKillStored(root, index, Clipped(name), Clipped(victim));
      FindOrInsertStored(root, Clipped(victim));
      break;
    case kDeathMatch:
      CreditDeathStored(root, index, Clipped(name));
      break;
    default:
      break;
  }
}

std::int32_t CompleteRoster(PlayerRecord* root) {
  std::vector<PlayerRecord*> players;
  WalkInOrder(root, [&](PlayerRecord& p) { players.push_back(&p); });

  // Every player's victims become the full list of players in name order.
  // Entries already present are kept as they are; the others are new and zero.
  // The result is built as a chain, which walks in the same order as any tree.
  std::vector<VictimRecord*> existing;
  for (PlayerRecord* player : players) {
    existing.clear();
    WalkInOrder(player->victims, [&](VictimRecord& v) { existing.push_back(&v); });
    VictimRecord* head = nullptr;
    VictimRecord** tail = &head;
    std::size_t e = 0;
    auto append = [&](VictimRecord* v) {
      v->left = nullptr;
      v->right = nullptr;
      *tail = v;
      tail = &v->right;
    };
    for (PlayerRecord* other : players) {
      const std::string_view wanted = FieldName(other->name);
      // A victim that is no player (possible only through direct crediting)
      // keeps its place in name order.
      while (e < existing.size() && CompareNames(FieldName(existing[e]->name), wanted) < 0) {
        append(existing[e++]);
      }
      if (e < existing.size() && CompareNames(FieldName(existing[e]->name), wanted) == 0) {
        append(existing[e++]);
      } else {
        auto* fresh = new VictimRecord;
        SetFieldName(fresh->name, wanted);
        append(fresh);
      }
    }
    while (e < existing.size()) append(existing[e++]);
    player->victims = head;
  }
  return static_cast<std::int32_t>(players.size());
}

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
  const auto byte = [&](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(p[at])}; };
  return byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);
}

// A hash of a name's bytes.
std::uint64_t NameHash(std::string_view name) {
  const char* const p = name.data();
  const std::size_t n = name.size();
  std::uint64_t hash = n * 0x9E3779B97F4A7C15ull;
  for (std::size_t at = 0; at + 8 < n; at += 8) {
    hash = (hash ^ Load64(p + at)) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 29;
  }
  hash = (hash ^ LastWord(p, n)) * 0x94D049BB133111EBull;
  return hash ^ (hash >> 32);
}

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

}  // namespace

RosterBuilder::RosterBuilder() : names_(kFirstTableSize, 0), pairs_(kFirstTableSize) {}

RosterBuilder::~RosterBuilder() { Release(); }

inline RosterBuilder::PlayerId RosterBuilder::FindOrAddPlayer(std::string_view name) {
  const std::uint64_t hash = NameHash(name);
  const std::size_t mask = names_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const PlayerId held = names_[slot];
    if (held == 0) return AddPlayer(name, hash, slot);
    const Player& player = players_[held - 1];
    if (player.hash == hash && player.length == name.size() && SameName(player.record->name, name)) {
      return held - 1;
    }
  }
}

RosterBuilder::PlayerId RosterBuilder::AddPlayer(std::string_view name, std::uint64_t hash,
                                                 std::size_t slot) {
  const auto id = static_cast<PlayerId>(players_.size());
  auto record = std::make_unique<PlayerRecord>();
  if (!name.empty()) std::memcpy(record->name, name.data(), name.size());
  players_.push_back({record.get(), hash, static_cast<std::uint32_t>(name.size())});
  record.release();  // players_ owns it now
  names_[slot] = id + 1;
  // At most half full, so that a search ends soon at a free slot.
  if (2 * players_.size() > names_.size()) GrowNames();
  return id;
}

void RosterBuilder::GrowNames() {
  names_.assign(2 * names_.size(), 0);
  const std::size_t mask = names_.size() - 1;
  for (PlayerId id = 0; id < players_.size(); ++id) {
    std::size_t slot = players_[id].hash & mask;
    while (names_[slot] != 0) slot = (slot + 1) & mask;
    names_[slot] = id + 1;
  }
}

namespace {

std::uint64_t PairKey(std::uint32_t killer, std::uint32_t victim) {
  return (std::uint64_t{killer} + 1) << 32 | victim;
}

std::size_t PairSlot(std::uint64_t key, std::size_t mask) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

inline VictimRecord* RosterBuilder::FindOrAddVictim(PlayerId killer, PlayerId victim) {
  const std::uint64_t key = PairKey(killer, victim);
  const std::size_t mask = pairs_.size() - 1;
  for (std::size_t slot = PairSlot(key, mask);; slot = (slot + 1) & mask) {
    const Pair& pair = pairs_[slot];
    if (pair.key == key) return pair.record;
    if (pair.key == 0) return AddVictim(key, victim, slot);
  }
}

VictimRecord* RosterBuilder::AddVictim(std::uint64_t key, PlayerId victim, std::size_t slot) {
  auto* const record = new VictimRecord;
  std::memcpy(record->name, players_[victim].record->name, kNameField);
  pairs_[slot] = {key, record};
  if (2 * ++pairCount_ > pairs_.size()) GrowPairs();
  return record;
}

void RosterBuilder::GrowPairs() {
  std::vector<Pair> old(2 * pairs_.size());
  old.swap(pairs_);
  const std::size_t mask = pairs_.size() - 1;
  for (const Pair& pair : old) {
    if (pair.key == 0) continue;
    std::size_t slot = PairSlot(pair.key, mask);
    while (pairs_[slot].key != 0) slot = (slot + 1) & mask;
    pairs_[slot] = pair;
  }
}

void RosterBuilder::Credit(std::string_view line) {
  if (line.empty()) return;
  line.remove_suffix(1);
  std::int32_t index = 0;
  std::string_view name;
  std::string_view victim;
  switch (ClassifyLine(line, index, name, victim)) {
    case kKillerMatch: {
      const auto slot = static_cast<std::size_t>(kKillerSlot[static_cast<std::size_t>(index)]);
      const PlayerId killer = FindOrAddPlayer(Clipped(name));
      players_[killer].record->kills[slot] += 1;
      const PlayerId dead = FindOrAddPlayer(Clipped(victim));
      if (index < kFirstCaptureEntry) {
        VictimRecord* const record = FindOrAddVictim(killer, dead);
        record->count += 1;
        record->byWeapon[slot] += 1;
      }
      break;
    }
    case kDeathMatch: {
      const auto slot = static_cast<std::size_t>(kDeathSlot[static_cast<std::size_t>(index)]);
      players_[FindOrAddPlayer(Clipped(name))].record->suicides[slot] += 1;
      break;
    }
    default:
      break;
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
  std::sort(order.begin(), order.end(),
            [&](PlayerId a, PlayerId b) { return CompareNames(nameOf(a), nameOf(b)) < 0; });
  std::vector<PlayerRecord*> sorted(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) sorted[k] = players_[order[k]].record;
  // From here on the roster owns the players, and each victim record from
  // when it is linked, so that an allocation that fails frees nothing twice.
  PlayerRecord** tail = &roster.root;
  for (PlayerRecord* const player : sorted) {
    *tail = player;
    tail = &player->right;
  }
  players_.clear();
  const std::size_t mask = pairs_.size() - 1;
  for (std::size_t k = 0; k < order.size(); ++k) {
    VictimRecord** victims = &sorted[k]->victims;
    for (std::size_t v = 0; v < order.size(); ++v) {
      VictimRecord* victim = nullptr;
      const std::uint64_t key = PairKey(order[k], order[v]);
      for (std::size_t slot = PairSlot(key, mask); pairs_[slot].key != 0;
           slot = (slot + 1) & mask) {
        if (pairs_[slot].key == key) {
          victim = std::exchange(pairs_[slot].record, nullptr);
          break;
        }
      }
      if (victim == nullptr) {
        victim = new VictimRecord;
        std::memcpy(victim->name, sorted[v]->name, kNameField);
      }
      *victims = victim;
      victims = &victim->right;
    }
  }
  ClearTables();
  return roster;
}

void RosterBuilder::ClearTables() {
  // A game of very many names leaves no large tables to clear after every
  // later game.
  if (names_.size() > kKeptTableSize) names_.assign(kFirstTableSize, 0);
  if (pairs_.size() > kKeptTableSize) pairs_.assign(kFirstTableSize, Pair{});
  std::fill(names_.begin(), names_.end(), PlayerId{0});
  std::fill(pairs_.begin(), pairs_.end(), Pair{});
  pairCount_ = 0;
}

void RosterBuilder::Release() {
  for (const Pair& pair : pairs_) delete pair.record;
  for (const Player& player : players_) delete player.record;
  players_.clear();
  ClearTables();
}

void FreeVictims(VictimRecord*& root) {
  FreeTree(root, [](VictimRecord* v) { delete v; });
}

void FreeRoster(PlayerRecord*& root) {
  FreeTree(root, [](PlayerRecord* p) {
    FreeVictims(p->victims);
    delete p;
  });
}

}  // namespace fragtally
