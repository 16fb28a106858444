// The whole log scan (ParseLogDirectory) on generated logs of several sizes,
// into an empty archive each time: every line read, classified and credited,
// every game stored, the log rotated. Restoring the log and the archive
// between runs is not timed.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

#include "bench_data.h"
#include "import/log_scan.h"

namespace {

namespace fs = std::filesystem;
using fragtally::bench::InDirectory;

void BM_ParseLogDirectory(benchmark::State& state) {
  const fs::path log = fragtally::bench::LogFile(state.range(0));
  const fs::path dir = fragtally::bench::DataDirectory() / "scan";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const InDirectory in(dir);
  // A hard link: the scan renames it away, and linking again restores it.
  const auto restore = [&] {
    fs::remove("qconsole000.log");
    fs::remove("games.dat");
    fs::remove("totals.dat");
    fs::create_hard_link(log, "qconsole.log");
  };
  restore();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const fragtally::Status status = fragtally::ParseLogDirectory(".");
    if (!status.ok()) state.SkipWithError(status.ToString().c_str());
    bytes += state.range(0);
    state.PauseTiming();
    restore();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes);
  fs::remove("qconsole.log");
}

BENCHMARK(BM_ParseLogDirectory)
    ->ArgName("bytes")
    ->Arg(10'000'000)
    ->Arg(50'000'000)
    ->Arg(200'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
