// The game roster's own operations on its name trees: find or insert by
// name, the crediting of one classified line (HandleObituaryLine) and the
// completion of a game (CompleteRoster). The log scan and the server log's
// reader credit through RosterBuilder (parse/roster_builder.h), which gives
// the same records; these are the plain definition it is checked against.

#include <cstring>
#include <vector>

#include "parse/obituary.h"
#include "parse/roster.h"

namespace fragtally {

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
      CreditKillStored(root, index, ClippedName(name), ClippedName(victim));
      FindOrInsertStored(root, ClippedName(victim));
      break;
    case kDeathMatch: CreditDeathStored(root, index, ClippedName(name)); break;
    default: break;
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

}  // namespace fragtally
