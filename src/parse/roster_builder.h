#pragma once
// The roster of the game being read, credited line by line through hash
// tables of names: the one way the scans turn a log line into credits.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "parse/roster.h"

namespace fragtally {

// A game's roster while a scan credits its lines (the client log's and the
// server log's alike): HandleObituaryLine and CompleteRoster over records
// that are found by name through a hash table of the players' names instead
// of walking name trees, with the kills of each killer and victim pair in a
// square table indexed by the two players' ids. Players are linked into name
// order, and their victim records made, once, when the game ends. The same
// game, record for record, as the trees give.
class RosterBuilder {
 public:
  RosterBuilder();
  RosterBuilder(const RosterBuilder&) = delete;
  RosterBuilder& operator=(const RosterBuilder&) = delete;
  ~RosterBuilder();

  // HandleObituaryLine for a line that holds no NUL (as the log reader's
  // text gives it): its last character is dropped, the rest classified.
  void Credit(std::string_view line);
  // The same for a line of at least one character (a scan's line that holds
  // a colour code), inlined where it is defined (parse/roster_credit.h).
  void CreditLine(std::string_view line);

  // The game's players in name order, chained through right, each with a
  // victim record for every player in the same order (CompleteRoster's
  // result), owned by the result; the builder is empty again afterwards.
  GameRoster Finish(std::int32_t& players);

 private:
  using PlayerId = std::uint32_t;
  struct Player {
    PlayerRecord* record;
    std::uint64_t hash;
    std::uint64_t head;  // the name's first and last words (roster_builder.cpp)
    std::uint64_t tail;
    std::uint32_t length;
    // The name's first (up to) eight bytes as a big-endian number, zeros
    // after its end: names whose keys differ are in the order of their keys.
    std::uint64_t orderKey;
  };
  struct Pair {  // one killer's kills of one victim
    std::int32_t count;
    KillTally byWeapon;
  };

  // A player's slot in the table of names: its name's words and length, its
  // id and record (nullptr where the slot is free).
  struct NameSlot {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::uint32_t length = 0;
    PlayerId id = 0;
    PlayerRecord* record = nullptr;
  };
  struct Found {
    PlayerRecord* record;
    PlayerId id;
  };

  // The player of this name (as StoredName gives it), inserted when new.
  Found FindOrAddPlayer(std::string_view name);
  // The insertion, out of line: a game meets each name once, and the lookup
  // that finds it is inlined where the lines are credited.
  [[gnu::noinline]] Found AddPlayer(std::string_view name, std::uint64_t hash, std::uint64_t head,
                                    std::uint64_t tail, std::size_t slot);
  void GrowNames();
  // Doubles the pairs' side, keeping every pair's kills.
  void GrowPairs();
  // Clears the pairs of the first `players` ids and the names' slots.
  void ClearPairs(std::size_t players);
  // Frees the records of a game that was not finished.
  void Release();

  std::vector<Player> players_;
  std::vector<NameSlot> names_;
  std::size_t nameMask_;  // names_.size() - 1
  // The pair of killer k and victim v at k * side_ + v; side_ is at least the
  // number of players.
  std::vector<Pair> pairs_;
  std::size_t side_;
  // The slots of names_ in use, to clear when a game ends.
  std::vector<std::uint32_t> usedNames_;
};

}  // namespace fragtally
