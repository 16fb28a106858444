#pragma once
// The game roster: one PlayerRecord per player of a game, each with its
// VictimRecords, as binary search trees by name while a game is parsed and as
// chains through `right` when a game is read back from the archive. Every
// consumer relies on the in-order walk only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace fragtally {

inline constexpr std::size_t kNameField = 64;                  // bytes of a name field
inline constexpr std::size_t kMaxNameLength = kNameField - 1;  // bytes of name before the NUL
inline constexpr int kTallySlots = 12;
inline constexpr int kCaptureSlot = 11;

// Kills by weapon: Grapple, Gauntlet, Machine Gun, Shotgun, Grenades, Rockets,
// Lightening, Railgun, Plasma, BFG, Telefrags; slot 11 counts flag captures.
using KillTally = std::array<std::int32_t, kTallySlots>;
// Deaths no other player caused, storage order: Grenade, Rocket, Plasma, BFG,
// Fell, Crushed, Laser, Drowned, Slime, Lava, Fog, Suicide.
using SuicideTally = std::array<std::int32_t, kTallySlots>;

// The suicide display order: display column c shows storage slot kSuicideDisplaySlot[c].
inline constexpr std::array<int, kTallySlots> kSuicideDisplaySlot = {4, 5, 10, 7, 8, 9,
                                                                     0, 1, 2,  3, 6, 11};

// Records are allocated one by one with new and released with delete. Every
// game allocates and releases a player count squared of them, so released
// records are kept (per thread, a bounded number) for the next game's new.
struct VictimRecord {
  VictimRecord() = default;
  // A record of the name in field (its whole 64 bytes) with these kills.
  VictimRecord(const char (&field)[kNameField], std::int32_t kills, const KillTally& weapons)
      : count(kills), byWeapon(weapons) {
    std::memcpy(name, field, kNameField);
  }

  char name[kNameField] = {};
  std::int32_t count = 0;
  KillTally byWeapon = {};
  VictimRecord* left = nullptr;
  VictimRecord* right = nullptr;

  static void* operator new(std::size_t size);
  static void operator delete(void* record, std::size_t size) noexcept;
};

struct PlayerRecord {
  char name[kNameField] = {};
  SuicideTally suicides = {};
  KillTally kills = {};
  VictimRecord* victims = nullptr;  // owned
  PlayerRecord* left = nullptr;     // owned
  PlayerRecord* right = nullptr;    // owned

  static void* operator new(std::size_t size);
  static void operator delete(void* record, std::size_t size) noexcept;
};

// Owns the records of one game through its root link. Released by FreeRoster,
// or when the owner goes out of scope.
struct GameRoster {
  PlayerRecord* root = nullptr;

  GameRoster() = default;
  GameRoster(const GameRoster&) = delete;
  GameRoster& operator=(const GameRoster&) = delete;
  GameRoster(GameRoster&& other) noexcept : root(other.root) { other.root = nullptr; }
  GameRoster& operator=(GameRoster&& other) noexcept;
  ~GameRoster();
};

// The name stored in a 64-byte field: the bytes up to the first NUL, at most 63.
std::string_view FieldName(const char (&field)[kNameField]);
// The bytes of name that a name field keeps: cut at a NUL and to 63 bytes.
std::string_view StoredName(std::string_view name);
// Writes name (cut as StoredName does) and zeros up to 64 bytes.
void SetFieldName(char (&field)[kNameField], std::string_view name);
// A name already cut at its first NUL (or known to hold none), cut to what a
// name field holds: what StoredName gives, without searching for a NUL.
inline std::string_view ClippedName(std::string_view name) {
  return name.substr(0, name.size() < kMaxNameLength ? name.size() : kMaxNameLength);
}
// Byte-wise unsigned comparison of two names, as strcmp orders them.
int CompareNames(std::string_view a, std::string_view b);

void ClearTallies(KillTally& kills, SuicideTally& suicides);
void ClearKillTally(KillTally& kills);

PlayerRecord* AddPlayer(PlayerRecord*& root, std::string_view name);
VictimRecord* AddVictim(VictimRecord*& root, std::string_view name);
void CreditKill(PlayerRecord*& root, std::int32_t index, std::string_view killer,
                std::string_view victim);
void CreditVictim(VictimRecord*& root, std::string_view name, std::int32_t index);
void CreditDeath(PlayerRecord*& root, std::int32_t index, std::string_view name);

// The roster's name trees (parse/roster_trees.cpp), the plain definition of a
// game's crediting. The scans credit through RosterBuilder
// (parse/roster_builder.h), which gives the same records.
//
// Credits one log line. The line's last character (the line break) is dropped
// before it is classified; as with a C string, the line ends at its first NUL.
void HandleObituaryLine(PlayerRecord*& root, std::string_view line);

// Gives every player a VictimRecord for every player, itself included;
// returns the number of players.
std::int32_t CompleteRoster(PlayerRecord* root);

void FreeRoster(PlayerRecord*& root);
inline void FreeRoster(GameRoster& roster) { FreeRoster(roster.root); }
void FreeVictims(VictimRecord*& root);

// Visits the records of a tree or chain in order (left, record, right)
// without recursion, so that a degenerate tree cannot exhaust the stack. A
// record without a left link is visited at once, so a chain is walked
// without keeping anything.
template <typename Record, typename Visit>
void WalkInOrder(Record* root, Visit&& visit) {
  std::vector<Record*> pending;
  Record* at = root;
  while (at != nullptr || !pending.empty()) {
    if (at == nullptr) {
      at = pending.back();  // its left subtree is done
      pending.pop_back();
    } else if (at->left != nullptr) {
      pending.push_back(at);
      at = at->left;
      continue;
    }
    Record* const next = at->right;
    visit(*at);
    at = next;
  }
}

}  // namespace fragtally
