#pragma once
// A read-only inspection of a store's games.dat and totals.dat:
// whether the archive is whole, and if not, where and how it is damaged, in
// words a player can act on. It never creates, writes or locks a file, so it
// is safe to run after a crash, beside a running program, or on a copy.

#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"
#include "files/facts_file.h"
#include "files/store.h"

namespace fragtally {

struct ArchiveCheck {
  bool gamesFileExists = false;
  std::uint64_t gamesFileSize = 0;
  std::int32_t storedCount = 0;  // the game count at offset 0
  std::int32_t wholeGames = 0;   // games that can be shown
  // Whole game blocks from the first: wholeGames, or where the count is
  // negative (it claims nothing), every whole block behind it.
  std::int32_t wholeBlocks = 0;
  std::uint64_t trailingBytes = 0;  // bytes past the last whole game
  // The first whole game whose contents are damaged (names, kills against
  // victim blocks); 0 when none is.
  std::int32_t firstDamagedGame = 0;
  // The archive's whole blocks (wholeBlocks of them) as their facts are
  // checked against them; empty when the archive keeps no facts.
  std::vector<GameOfFacts> games;
  bool factsFileExists = false;
  // Problems of facts.idx and facts.dat: its header, or counted games whose
  // facts are damaged (repair empties those and keeps the games).
  bool factsDamaged = false;
  bool totalsFileExists = false;
  std::uint64_t totalsFileSize = 0;

  // What makes the archive not whole. Only the first kMaxListedProblems are
  // described; problemCount counts them all.
  static constexpr std::size_t kMaxListedProblems = 50;
  std::int64_t problemCount = 0;
  std::vector<std::string> problems;
  // What is worth knowing but harmless.
  std::vector<std::string> notes;

  bool whole() const { return problemCount == 0; }
};

// Inspects the data files. An error only when a file exists but cannot be
// read; missing files are the ordinary empty state and noted as such.
Result<ArchiveCheck> CheckDataFiles(Store& store);

}  // namespace fragtally
