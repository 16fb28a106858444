// CheckDataFiles, GameCount, ReadGame, the walk over every game,
// RebuildTotals and ReadTotals on an arbitrary games.dat.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "files/archive.h"
#include "files/archive_check.h"
#include "files/game_figures.h"
#include "files/store.h"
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
  // The walk hands over the same whole games, with the figures ReadGame's
  // store reads; what it hands over stays whole when kept.
  std::vector<GameFigures> kept;
  std::int32_t walked = 0;
  const Status walk = store->ForEachGame([&](const GameFigures& game) {
    if (game.number != ++walked) __builtin_trap();
    if (kept.size() < 64) kept.push_back(game);
    return true;
  });
  if (!walk.ok() || walked != count) __builtin_trap();
  for (const GameFigures& game : kept) {
    const std::optional<GameFigures> read = store->ReadGameFigures(game.number);
    if (!read || !(*read == game)) __builtin_trap();
  }
  (void)RebuildTotals("Player");
  KillTally kills{};
  SuicideTally deaths{};
  ReadTotals(kills, deaths);
  return 0;
}
