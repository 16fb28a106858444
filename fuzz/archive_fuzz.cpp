// CheckDataFiles, GameCount, ReadGame, RebuildTotals and ReadTotals on an
// arbitrary games.dat.

#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "files/archive.h"
#include "files/archive_check.h"
#include "files/totals.h"
#include "fuzz_dir.h"
#include "parse/roster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fragtally;
  fuzz::EnterScratchDirectory();
  fuzz::WriteFile(kGamesFile, data, size);
  ::unlink(kTotalsFile);

  // The check reads any file, and agrees with the readers on the whole games.
  Result<Store> store = Store::Open(".");
  if (!store.ok()) __builtin_trap();
  const Result<ArchiveCheck> check = CheckDataFiles(*store);
  if (!check.ok() || check->totalsFileExists) __builtin_trap();
  if (check->whole() && check->storedCount != check->wholeGames) __builtin_trap();
  if (check->problems.size() > ArchiveCheck::kMaxListedProblems) __builtin_trap();

  const std::int32_t count = GameCount();
  if (count < 0 || count != check->wholeGames) __builtin_trap();
  for (std::int32_t n = 0; n <= count + 1 && n < 64; ++n) {
    GameRoster roster;
    const bool read = ReadGame(n, roster);
    // GameCount and ReadGame agree on which games can be shown.
    if (read != (n >= 1 && n <= count)) __builtin_trap();
    std::int32_t players = 0;
    WalkInOrder(roster.root, [&](PlayerRecord& p) {
      ++players;
      if (p.left != nullptr) __builtin_trap();
    });
    WalkInOrder(roster.root, [&](PlayerRecord& p) {
      std::int32_t victims = 0;
      WalkInOrder(p.victims, [&](VictimRecord&) { ++victims; });
      if (victims != players) __builtin_trap();
    });
  }
  (void)RebuildTotals("Player");
  KillTally kills{};
  SuicideTally deaths{};
  ReadTotals(kills, deaths);
  return 0;
}
