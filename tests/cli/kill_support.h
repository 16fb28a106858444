#pragma once
// What the tests that end a parse at many moments share: how many more
// moments to try, the archive's bytes read as the program reads them, the
// stored games' listing, and two of the ways to end the parse (a SIGKILL
// before a chosen system call, a SIGKILL after a random delay).

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_program.h"

namespace fragtally::testing {

// The moments tried besides the few every run tries:
// FRAGTALLY_KILL_TEST_RUNS gives their number, or "all".
inline int ExtraRuns() {
  const char* runs = std::getenv("FRAGTALLY_KILL_TEST_RUNS");
  if (runs == nullptr) return 0;
  return std::string(runs) == "all" ? 200 : std::atoi(runs);
}

// The little-endian int32 at `at` of an archive's bytes (a count field).
inline std::int32_t CountField(const std::string& archive, std::size_t at = 0) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(archive[at + static_cast<std::size_t>(i)]);
  }
  return static_cast<std::int32_t>(v);
}

// The number of whole game blocks that the count field claims, or -1 when it
// claims a block that the file does not hold whole.
inline std::int32_t WholeGames(const std::string& archive) {
  if (archive.size() < 4) return -1;
  const std::int32_t count = CountField(archive);
  std::size_t at = 4;
  for (std::int32_t g = 0; g < count; ++g) {
    if (archive.size() < at + 4) return -1;
    const auto n = static_cast<std::size_t>(CountField(archive, at));
    at += 4 + n * (160 + 52 * n);
    if (archive.size() < at) return -1;
  }
  return count;
}

// The stored games' facts as `cli games` lists them, without the time each
// parse stored them at, which differs between runs.
inline std::string Listing(const std::string& cli) {
  const ProgramRun run = RunProgram(cli, {"games", "--format", "csv"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  static const std::regex kStoredAt("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z");
  return std::regex_replace(run.out, kStoredAt, "STORED");
}

// The system calls of a parse of `calls` calls before which it is killed:
// the first and the last, every one from `from` up to `to` (the calls around
// the steps that matter), and a sample of the others; every call with
// FRAGTALLY_KILL_TEST_RUNS=all.
inline std::set<long> KillMoments(long calls, long from, long to) {
  const char* runs = std::getenv("FRAGTALLY_KILL_TEST_RUNS");
  const bool all = runs != nullptr && std::string(runs) == "all";
  std::set<long> moments = {0, calls - 1};
  for (long k = std::max(0L, from); k < std::min(calls, to); ++k) moments.insert(k);
  std::mt19937_64 random(5);
  for (int i = 0; i < 3 + ExtraRuns(); ++i) {
    moments.insert(static_cast<long>(random() % static_cast<std::uint64_t>(calls)));
  }
  for (long k = 0; all && k < calls; ++k) moments.insert(k);
  return moments;
}

// Runs cli with args after reset, and kills it just before each system call
// of KillMoments(calls, from, to); then check(moment) looks at what is left.
// Stops at the first fatal failure.
inline void KillBeforeSystemCalls(const std::string& cli, const std::vector<std::string>& args,
                                  long calls, long from, long to,
                                  const std::function<void()>& reset,
                                  const std::function<void(const std::string& moment)>& check) {
  for (long k : KillMoments(calls, from, to)) {
    reset();
    RunUntilSystemCall(cli, args, k, ".trace.out", ".trace.err");
    check("killed before system call " + std::to_string(k) + " of " + std::to_string(calls));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Runs cli with args after reset, and kills it after a random delay of up to
// 1.2 times parseTime (a clean run's); then check(moment) looks at what is
// left. Stops at the first fatal failure.
inline void KillAfterRandomDelays(const std::string& cli, const std::vector<std::string>& args,
                                  std::chrono::steady_clock::duration parseTime,
                                  const std::function<void()>& reset,
                                  const std::function<void(const std::string& moment)>& check) {
  std::mt19937_64 random(99);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(parseTime * 12 / 10);
  const int runs = 4 + ExtraRuns();
  for (int i = 0; i < runs; ++i) {
    reset();
    const auto delay = std::chrono::microseconds(
        static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span.count() + 1)));
    const pid_t pid = StartProgram(cli, args, ".kill.out", ".kill.err");
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    static_cast<void>(WaitForProgram(pid, ".kill.out", ".kill.err"));
    check("killed after " + std::to_string(delay.count()) + " us");
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace fragtally::testing
