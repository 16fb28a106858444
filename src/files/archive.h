#pragma once
// games.dat, the archive of every stored game (layout in docs/file-formats.md).
// Files are opened by bare name in the current directory.
//
// Appending is crash-safe: new game blocks are written behind the last whole
// game first, and only then is the game count at offset 0 raised. A kill at
// any moment leaves the old count, which never claims a block it does not
// hold; bytes left behind the last whole game are overwritten by the next
// append.

#include <cstdint>
#include <memory>

#include "common/status.h"
#include "parse/roster.h"

namespace fragtally {

inline constexpr const char* kGamesFile = "games.dat";
inline constexpr const char* kTotalsFile = "totals.dat";

// Creates whichever of games.dat (count 0) and totals.dat (96 zero bytes) is
// missing; existing files are not opened.
Status EnsureDataFiles();

// The number of games that can be shown: the stored count, or fewer when the
// archive is damaged (only whole games count). 0 when the archive cannot be read.
std::int32_t GameCount();

// Appends one completed game (players in name order, each with playerCount
// victim entries). A playerCount of 0 stores nothing and touches no file.
Status AppendGame(const PlayerRecord* roster, std::int32_t playerCount);

// Reads game n (from 1) as chains through `right`, victim names empty.
// False, with roster left empty, when n is 0, beyond the games that GameCount
// reports, or the archive cannot be read.
bool ReadGame(std::int32_t n, GameRoster& roster);

// Appends several games as one step: either all of them are stored or none.
// The log scan uses it so that a log's games land together.
class ArchiveAppender {
 public:
  // Creates the data files if missing and opens games.dat for appending.
  static Result<ArchiveAppender> Begin();

  ArchiveAppender(ArchiveAppender&&) noexcept;
  ArchiveAppender& operator=(ArchiveAppender&&) noexcept;
  ~ArchiveAppender();  // abandons what was not committed

  // Writes one game's block behind the games already written, not yet counted.
  // A playerCount of 0 adds nothing. Blocks are gathered and written in large
  // pieces, so a write failure may show at a later Add or at Commit; after
  // one, Commit fails until Abandon.
  Status Add(const PlayerRecord* roster, std::int32_t playerCount);
  // Games added so far and not yet committed.
  std::int32_t pending() const;
  // Games in the archive when Begin ran.
  std::int32_t committed() const;
  // Flushes the new blocks to disk, then raises the game count by pending().
  // Nothing pending: no write at all.
  Status Commit();
  // Drops the uncommitted blocks: the archive keeps exactly its committed games,
  // and goes back to its length at Begin unless a failed Commit left the game
  // count changed.
  void Abandon();

 private:
  struct State;
  explicit ArchiveAppender(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace fragtally
