// The insights' own work, apart from the walk of the archive that feeds them:
// a player's games taken in (with and without the opponents), and progress's
// rows written out, over the games of a generated archive decoded once into
// memory. The walk itself is timed by the whole-process figures of
// scripts/bench.sh, against dd.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "bench_data.h"
#include "cli/insights_report.h"
#include "files/store.h"
#include "stats/insights.h"

namespace {

using fragtally::GameFigures;
using fragtally::Insights;
using fragtally::InsightsAccumulator;
using fragtally::InsightsDetail;

// Few enough games (about 5 MB) to stay in the processor's cache, as the game
// the walk has just decoded is: over 10,000 games held in memory the same
// work waits on memory (0.26 ms against 0.03 ms per 1,000 games without the
// opponents), which the walk never does.
constexpr std::int64_t kGames = 1000;

// The archive's games as the walk hands them over, kept for every run.
const std::vector<GameFigures>& Games() {
  static const std::vector<GameFigures> games = [] {
    std::vector<GameFigures> all;
    const fragtally::bench::InDirectory in(fragtally::bench::ArchiveDirectory(kGames));
    fragtally::Result<fragtally::Store> store =
        fragtally::Store::Open(".", fragtally::RealFileSystem(), fragtally::IndexUse::kNone);
    if (store.ok()) {
      static_cast<void>(store->ForEachGame([&](const GameFigures& game) {
        all.push_back(game);
        return true;
      }));
    }
    return all;
  }();
  return games;
}

Insights Accumulate(InsightsDetail detail) {
  InsightsAccumulator accumulator(fragtally::bench::kPlayer, detail);
  for (const GameFigures& game : Games()) accumulator.Add(game);
  return std::move(accumulator).Finish();
}

// range(0): 1 with the opponents (profile, opponents), 0 without (progress).
void BM_InsightsAdd(benchmark::State& state) {
  if (Games().empty()) state.SkipWithError("no games");
  const InsightsDetail detail{state.range(0) == 0, false, state.range(0) == 1};
  for (auto _ : state) benchmark::DoNotOptimize(Accumulate(detail));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Games().size()));
}

// range(0): the format, text (0) or CSV (1); items are the player's games.
void BM_ProgressReport(benchmark::State& state) {
  const Insights insights = Accumulate(InsightsDetail{true, false, false});
  const auto format =
      state.range(0) == 0 ? fragtally::cli::Format::kText : fragtally::cli::Format::kCsv;
  std::size_t bytes = 0;
  const fragtally::cli::ReportSink sink = [&](std::string_view piece) { bytes += piece.size(); };
  for (auto _ : state) {
    fragtally::cli::WriteProgressReport(insights, format, false, sink);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(insights.games().size()));
}

BENCHMARK(BM_InsightsAdd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressReport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
