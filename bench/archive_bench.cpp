// The archive at several sizes, so that the growth with the number of games
// shows: counting the games, reading the first, middle and newest game, and
// rebuilding the totals, each from a cold process (no kept index) and, for
// reading games, as a window browsing an unchanged archive does.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_data.h"
#include "files/archive.h"
#include "files/store.h"
#include "files/archive_reader.h"
#include "files/totals.h"

namespace {

using fragtally::bench::ArchiveDirectory;
using fragtally::bench::InDirectory;

enum Which : std::int64_t { kFirst = 0, kMiddle = 1, kNewest = 2 };

std::int32_t GameNumber(std::int64_t which, std::int32_t count) {
  switch (which) {
    case kFirst: return 1;
    case kMiddle: return (count + 1) / 2;
    default: return count;
  }
}

void BM_GameCount(benchmark::State& state) {
  const InDirectory in(ArchiveDirectory(state.range(0)));
  // Each call opens the store afresh, as a new process would.
  for (auto _ : state) {
    benchmark::DoNotOptimize(fragtally::GameCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// As a new process: the walk that finds the game is part of the cost.
void BM_ReadGameCold(benchmark::State& state) {
  const InDirectory in(ArchiveDirectory(state.range(0)));
  const std::int32_t n = GameNumber(state.range(1), fragtally::GameCount());
  for (auto _ : state) {
    fragtally::GameRoster game;
    if (!fragtally::ReadGame(n, game)) state.SkipWithError("ReadGame failed");
  }
}

// As the window browsing: the archive was walked before.
void BM_ReadGameKept(benchmark::State& state) {
  const InDirectory in(ArchiveDirectory(state.range(0)));
  fragtally::Result<fragtally::Store> store = fragtally::Store::Open(".");
  if (!store.ok()) state.SkipWithError("cannot open the store");
  const std::int32_t n = GameNumber(state.range(1), store->GameCount());
  for (auto _ : state) {
    fragtally::GameRoster game;
    if (!store->ReadGame(n, game)) state.SkipWithError("ReadGame failed");
  }
}

void BM_RebuildTotals(benchmark::State& state) {
  const InDirectory in(ArchiveDirectory(state.range(0)));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    if (!fragtally::RebuildTotals(fragtally::bench::kPlayer).ok()) {
      state.SkipWithError("RebuildTotals failed");
    }
    bytes += static_cast<std::int64_t>(std::filesystem::file_size(fragtally::kGamesFile));
  }
  state.SetBytesProcessed(bytes);
}

constexpr std::int64_t kSizes[] = {1000, 10000, 100000};

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("games")->Unit(benchmark::kMillisecond);
  for (const std::int64_t games : kSizes) b->Arg(games);
}

void SizesAndGames(benchmark::internal::Benchmark* b) {
  b->ArgNames({"games", "first0_middle1_newest2"})->Unit(benchmark::kMicrosecond);
  for (const std::int64_t games : kSizes) {
    for (const std::int64_t which : {kFirst, kMiddle, kNewest}) b->Args({games, which});
  }
}

BENCHMARK(BM_GameCount)->Apply(Sizes);
BENCHMARK(BM_ReadGameCold)->Apply(SizesAndGames);
BENCHMARK(BM_ReadGameKept)->Apply(SizesAndGames);
BENCHMARK(BM_RebuildTotals)->Apply(Sizes);

}  // namespace
