// fragtally-archgen: writes a games.dat of any number of realistic games into
// the current directory, the same bytes for the same seed, through the
// archive's own appender. Used by the benchmarks and the fault tests.
//
//   fragtally-archgen [--seed S] [--games N] [--player NAME]

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "files/archive.h"
#include "parse/roster.h"

// Builds each game as a roster in memory and hands it to a single appender, which is committed
// once after the last game. Within a game the order matters: players are added, random events are
// credited to them, and CompleteRoster then returns the number that Add takes with the roster. A
// failed status is printed and ends the run with code 2, so a failing Add returns before Commit.
int main(int argc, char** argv) {
  using namespace fragtally;
  CLI::App app{"Appends realistic games to games.dat in the current directory"};
  std::uint64_t seed = 1;
  std::int64_t games = 1000;
  std::string player = "Player";
  app.add_option("--seed", seed, "seed of the random choices");
  app.add_option("--games", games, "number of games to append");
  app.add_option("--player", player, "a name that plays in about half of the games");
  CLI11_PARSE(app, argc, argv);

  std::mt19937_64 rng(seed);
  // Uses the engine's raw output, which the C++ standard fixes for a given seed; the results of
  // library distributions may differ between implementations. n must not be zero.
  const auto pick = [&](std::uint64_t n) { return static_cast<std::size_t>(rng() % n); };
  std::vector<std::string> pool;
  for (int i = 0; i < 200; ++i) {
    std::string name = "^";
    // For i = 13 the name is "^5Bot13": the digit repeats every eight names, the number at the end
    // keeps all 200 distinct.
    name += static_cast<char>('0' + i % 8);
    name.append("Bot").append(std::to_string(i));
    pool.push_back(name);
  }

  Result<Store> store = Store::Open(".");
  if (!store.ok()) {
    std::cerr << store.status().ToString() << "\n";
    return 2;
  }
  auto appender = store->BeginAppend();
  if (!appender.ok()) {
    std::cerr << appender.status().ToString() << "\n";
    return 2;
  }
  for (std::int64_t g = 0; g < games; ++g) {
    GameRoster roster;
    const std::size_t players = 2 + pick(12);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < players; ++i) names.push_back(pool[pick(pool.size())]);
    // Must precede the AddPlayer loop, so that the roster and the events use the same names.
    if (pick(2) == 0) names[0] = player;
    for (const auto& name : names) AddPlayer(roster.root, name);
    const std::size_t events = 40 + pick(300);
    for (std::size_t e = 0; e < events; ++e) {
      const std::string& a = names[pick(names.size())];
      const std::string& b = names[pick(names.size())];
      // The second draw splits the remaining 20%: 18% of all events are deaths, 2% the self-kill
      // with 14, a value pick(14) cannot give.
      if (pick(10) < 8) {
        CreditKill(roster.root, static_cast<std::int32_t>(pick(14)), a, b);
      } else if (pick(10) < 9) {
        CreditDeath(roster.root, static_cast<std::int32_t>(pick(22)), a);
      } else {
        CreditKill(roster.root, 14, a, a);
      }
    }
    const std::int32_t n = CompleteRoster(roster.root);
    Status status = appender->Add(roster.root, n);
    if (!status.ok()) {
      std::cerr << status.ToString() << "\n";
      return 2;
    }
  }
  Status status = appender->Commit();
  if (!status.ok()) {
    std::cerr << status.ToString() << "\n";
    return 2;
  }
  return 0;
}
