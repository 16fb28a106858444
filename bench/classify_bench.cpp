// ClassifyLine on the lines a log holds most, and on lines that make it work hardest.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "parse/obituary.h"

namespace {

using fragtally::ClassifyLine;
using fragtally::ClassifyLineByTables;

const std::vector<std::string>& TypicalLines() {
  static const std::vector<std::string> lines = {
      "Visor^7 was railed by ^1Sarge^7",
      "xX_RailGod_Xx89^7 ate Bitterman^7's rocket",
      "Klesk^7 was machinegunned by Anarki^7",
      "^4Hunter^7 cratered.",
      "Daemia^7 captured the BLUE flag!",
      "Orbb^7: I was railed by a camper",
      "Grunt^7 entered the game",
  };
  return lines;
}

// Lines whose first text does not tell their answer (a name with a space or
// a message text behind it, a suffix that does not end the line, a line
// shorter than sixteen bytes): the whole search after the attempt.
const std::vector<std::string>& UntoldLines() {
  static const std::vector<std::string> lines = {
      "Visor^7 was railed by Mr. Nobody^7",
      "xX_RailGod_Xx89^7 ate Bitterman^7's rocket!",
      "Klesk^7 was machinegunned by Anarki cratered.^7",
      "Hunter^7 died.",
      "Orbb^7: gg",
  };
  return lines;
}

// No text occurs, so every entry is looked for to the end of the line.
const std::string& WorstLine() {
  static const std::string line = std::string(255, ' ') + std::string(255, '\'');
  return line;
}

template <typename Classify>
void Run(benchmark::State& state, Classify classify, const std::vector<std::string>& lines) {
  fragtally::FillCatalogue();
  std::int32_t index = 0;
  std::string_view name;
  std::string_view victim;
  std::size_t i = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ % lines.size()];
    benchmark::DoNotOptimize(classify(line, index, name, victim));
    bytes += static_cast<std::int64_t>(line.size());
  }
  state.SetBytesProcessed(bytes);
}

void BM_ClassifyTypical(benchmark::State& state) { Run(state, ClassifyLine, TypicalLines()); }
void BM_ClassifyTypicalByTables(benchmark::State& state) {
  Run(state, ClassifyLineByTables, TypicalLines());
}
void BM_ClassifyUntold(benchmark::State& state) { Run(state, ClassifyLine, UntoldLines()); }
void BM_ClassifyWorst(benchmark::State& state) { Run(state, ClassifyLine, {WorstLine()}); }
void BM_ClassifyWorstByTables(benchmark::State& state) {
  Run(state, ClassifyLineByTables, {WorstLine()});
}

BENCHMARK(BM_ClassifyTypical);
BENCHMARK(BM_ClassifyTypicalByTables);
BENCHMARK(BM_ClassifyUntold);
BENCHMARK(BM_ClassifyWorst);
BENCHMARK(BM_ClassifyWorstByTables);

}  // namespace
