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
// that are found by name through hash tables (one of the players' names, one
// of killer and victim pairs) instead of walking name trees. Players are
// linked into name order once, when the game ends. The same game, record for
// record, as the trees give.
class RosterBuilder {
 public:
  RosterBuilder();
  RosterBuilder(const RosterBuilder&) = delete;
  RosterBuilder& operator=(const RosterBuilder&) = delete;
  ~RosterBuilder();

  // HandleObituaryLine for a line that holds no NUL (as the log reader's
  // text gives it): its last character is dropped, the rest classified.
  void Credit(std::string_view line);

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
  };
  struct Pair {             // one killer's record of one victim
    std::uint64_t key = 0;  // killer id and victim id; 0: the slot is free
    VictimRecord* record = nullptr;
  };

  // The id of the player of this name (as StoredName gives it), inserted
  // when new.
  PlayerId FindOrAddPlayer(std::string_view name);
  VictimRecord* FindOrAddVictim(PlayerId killer, PlayerId victim);
  // The insertions, out of line: a game meets each name and pair once, and
  // the lookups that find them are inlined where the lines are credited.
  [[gnu::noinline]] PlayerId AddPlayer(std::string_view name, std::uint64_t hash,
                                       std::uint64_t head, std::uint64_t tail, std::size_t slot);
  [[gnu::noinline]] VictimRecord* AddVictim(std::uint64_t key, PlayerId victim, std::size_t slot);
  void GrowNames();
  void GrowPairs();
  void ClearTables();
  // Frees the records of a game that was not finished.
  void Release();

  std::vector<Player> players_;
  std::vector<PlayerId> names_;  // id + 1 per slot, 0 where free
  std::vector<Pair> pairs_;
  std::size_t pairCount_ = 0;
  // The slots of names_ and pairs_ in use, to clear when a game ends.
  std::vector<std::uint32_t> usedNames_;
  std::vector<std::uint32_t> usedPairs_;
};

}  // namespace fragtally
